#pragma once
#include <cstdint>
#include <string>

#include "platform/boolean.h"
#include "platform/picture.h"
#include "platform/surface.h"
#include "platform/variant.h"

// Models of the control's child controls: geometry in twips (single precision), visibility,
// colours, enabled state, picture and text. PosObjekt reaches their members by name; an unknown
// member raises 438.
namespace vorel {

namespace err {
inline constexpr std::int32_t kInvalidPropertyValue = 380;
}

class ChildControl {
 public:
  explicit ChildControl(std::string name) : name_(std::move(name)) {}
  virtual ~ChildControl() = default;

  const std::string& name() const { return name_; }
  virtual std::string typeName() const = 0;

  float left() const { return left_; }
  float top() const { return top_; }
  float width() const { return width_; }
  float height() const { return height_; }
  Boolean visible() const { return visible_; }
  void setLeft(float v) { left_ = v; }
  void setTop(float v) { top_ = v; }
  // A negative size raises 380 "Invalid property value" and keeps the old size.
  virtual void setWidth(float v);
  virtual void setHeight(float v);
  void setVisible(Boolean v) { visible_ = v; }
  void setGeometry(float left, float top, float width, float height);

  float fontSize() const { return fontSize_; }
  void setFontSize(float v) { fontSize_ = v; }

  // Members by name, as late binding reaches them: "Left", "Top", "Width", "Height", "Visible",
  // "Font.Size", and the members that a subclass adds.
  virtual Variant member(const std::string& memberName) const;
  virtual void setMember(const std::string& memberName, const Variant& value);

 private:
  std::string name_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Boolean visible_ = kFalse;
  float fontSize_ = 8.25f;
};

// The picture box: its raster follows its size in pixels.
class PictureBox : public ChildControl {
 public:
  using ChildControl::ChildControl;
  std::string typeName() const override { return "PictureBox"; }
  void setWidth(float v) override;
  void setHeight(float v) override;

  Surface& surface() { return surface_; }
  const Surface& surface() const { return surface_; }
  void setTwipsPerPixel(float x, float y);  // and resizes the raster
  std::uint32_t backColor() const { return surface_.backColor(); }
  void setBackColor(std::uint32_t c) { surface_.setBackColor(c); }
  std::uint32_t foreColor() const { return foreColor_; }
  void setForeColor(std::uint32_t c) { foreColor_ = c; }
  std::int16_t drawWidth() const { return drawWidth_; }
  void setDrawWidth(std::int16_t w);  // below 1 raises 380
  Boolean autoRedraw() const { return autoRedraw_; }
  void setAutoRedraw(Boolean v) { autoRedraw_ = v; }

 private:
  void syncRaster();
  Surface surface_;
  std::uint32_t foreColor_ = 0;
  std::int16_t drawWidth_ = 1;
  Boolean autoRedraw_ = kTrue;
};

// A graphical command button: a picture, no caption.
class CommandButton : public ChildControl {
 public:
  using ChildControl::ChildControl;
  std::string typeName() const override { return "CommandButton"; }

  Boolean enabled() const { return enabled_; }
  void setEnabled(Boolean v) { enabled_ = v; }
  std::uint32_t backColor() const { return backColor_; }
  void setBackColor(std::uint32_t c) { backColor_ = c; }
  const PicturePtr& picture() const { return picture_; }
  void setPicture(PicturePtr p) { picture_ = std::move(p); }
  std::int16_t tabIndex() const { return tabIndex_; }
  void setTabIndex(std::int16_t i) { tabIndex_ = i; }

  Variant member(const std::string& memberName) const override;
  void setMember(const std::string& memberName, const Variant& value) override;

 private:
  Boolean enabled_ = kFalse;
  std::uint32_t backColor_ = 0xC0C0C0;
  PicturePtr picture_;
  std::int16_t tabIndex_ = 0;
};

// The panel runtime's label control (type name "VWSIndex"): text, colours and font class are set
// through its dispatch identifiers.
class ScaleLabel : public ChildControl {
 public:
  static constexpr std::int32_t kDispidText = 0x1C;
  static constexpr std::int32_t kDispidForeColor = 0x13;
  static constexpr std::int32_t kDispidBackColor = 0x11;
  static constexpr std::int16_t kAlignLeft = 1;
  static constexpr std::int16_t kAlignRight = 4;
  static constexpr std::int16_t kAlignCenter = 7;

  using ChildControl::ChildControl;
  ScaleLabel() : ChildControl("ScaleLabel") {}
  std::string typeName() const override { return "VWSIndex"; }

  void setByDispid(std::int32_t dispid, const Variant& value);  // unknown raises 438
  const std::string& text() const { return text_; }
  void setText(std::string t) { text_ = std::move(t); }
  std::uint32_t foreColor() const { return foreColor_; }
  std::uint32_t backColor() const { return backColor_; }
  const std::string& fontClass() const { return fontClass_; }
  const std::string& fontName() const { return fontName_; }
  bool fontBold() const { return fontBold_; }
  std::int16_t alignment() const { return alignment_; }
  void setAlignment(std::int16_t a) { alignment_ = a; }
  void setFont(std::string name, float size, bool bold);

  Variant member(const std::string& memberName) const override;
  void setMember(const std::string& memberName, const Variant& value) override;

 private:
  std::string text_;
  std::uint32_t foreColor_ = 0;
  std::uint32_t backColor_ = 0xC0C0C0;
  std::string fontClass_;
  std::string fontName_ = "Lucida Sans Unicode";
  bool fontBold_ = true;
  std::int16_t alignment_ = kAlignLeft;
};

}  // namespace vorel
