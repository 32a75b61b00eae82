/*
 * Checks what is written to the child controls and gives late-bound callers access by member name.
 * A named read or write is compared with the subclass's own names first and then handed down to
 * ChildControl, which raises 438 when nothing matches. Named geometry writes end in the virtual
 * setters, so the size checks hold on both routes and a picture box resizes its raster either way.
 */
#include "platform/controls.h"

#include <cmath>

#include "platform/checked.h"
#include "platform/error.h"

namespace vorel {

void ChildControl::setWidth(float v) {
  // The negated comparison refuses NaN as well as negative sizes.
  if (!(v >= 0)) raiseError(err::kInvalidPropertyValue, "Invalid property value");
  width_ = v;
}

void ChildControl::setHeight(float v) {
  if (!(v >= 0)) raiseError(err::kInvalidPropertyValue, "Invalid property value");
  height_ = v;
}

// The setters run in turn without rollback: a negative height raises when left, top and width are
// already stored. On a picture box the raster is resized after the width and again after the
// height.
void ChildControl::setGeometry(float left, float top, float width, float height) {
  setLeft(left);
  setTop(top);
  setWidth(width);
  setHeight(height);
}

Variant ChildControl::member(const std::string& memberName) const {
  if (memberName == "Left") return Variant(left_);
  if (memberName == "Top") return Variant(top_);
  if (memberName == "Width") return Variant(width_);
  if (memberName == "Height") return Variant(height_);
  if (memberName == "Visible") return Variant::fromBoolean(visible_);
  if (memberName == "Font.Size") return Variant(fontSize_);
  raiseError(err::kMemberNotSupported);
}

void ChildControl::setMember(const std::string& memberName, const Variant& value) {
  if (memberName == "Left") return setLeft(value.toSingle());
  if (memberName == "Top") return setTop(value.toSingle());
  if (memberName == "Width") return setWidth(value.toSingle());
  if (memberName == "Height") return setHeight(value.toSingle());
  if (memberName == "Visible") return setVisible(value.toBoolean());
  if (memberName == "Font.Size") {
    float size = value.toSingle();
    // This is the only range check on a font size, since setFontSize stores what it is given; NaN
    // fails it too.
    if (!(size > 0 && size < 2048)) raiseError(err::kInvalidPropertyValue, "Invalid property value");
    return setFontSize(size);
  }
  raiseError(err::kMemberNotSupported);
}

void PictureBox::setWidth(float v) {
  // The base setter goes first: it raises before the raster is touched, and syncRaster reads the
  // size it stored.
  ChildControl::setWidth(v);
  syncRaster();
}

void PictureBox::setHeight(float v) {
  ChildControl::setHeight(v);
  syncRaster();
}

void PictureBox::setTwipsPerPixel(float x, float y) {
  // The surface needs the new scale first, because syncRaster divides by it.
  surface_.setTwipsPerPixel(x, y);
  syncRaster();
}

void PictureBox::syncRaster() {
  // Rounds to the nearest pixel: 1510 twips at 15 per pixel give 100.67, hence 101. The size stays
  // a double until it is capped, so a huge width cannot overflow the conversion to int.
  double w = std::floor(width() / surface_.twipsPerPixelX() + 0.5);
  double h = std::floor(height() / surface_.twipsPerPixelY() + 0.5);
  // A picture box beyond any screen keeps a bounded raster.
  surface_.resizePixels(static_cast<int>(std::fmin(w, 16384)), static_cast<int>(std::fmin(h, 16384)));
}

void PictureBox::setDrawWidth(std::int16_t w) {
  if (w < 1) raiseError(err::kInvalidPropertyValue, "Invalid property value");
  drawWidth_ = w;
}

Variant CommandButton::member(const std::string& memberName) const {
  if (memberName == "Enabled") return Variant::fromBoolean(enabled_);
  // The colour travels as a signed number with the same bits, so 0x80000005 reads as -2147483643
  // and setMember turns it back.
  if (memberName == "BackColor") return Variant(static_cast<std::int32_t>(backColor_));
  return ChildControl::member(memberName);
}

void CommandButton::setMember(const std::string& memberName, const Variant& value) {
  if (memberName == "Enabled") return setEnabled(value.toBoolean());
  if (memberName == "BackColor") return setBackColor(static_cast<std::uint32_t>(value.toInt32()));
  ChildControl::setMember(memberName, value);
}

void ScaleLabel::setByDispid(std::int32_t dispid, const Variant& value) {
  switch (dispid) {
    case kDispidText:
      text_ = value.toString();
      return;
    case kDispidForeColor:
      foreColor_ = static_cast<std::uint32_t>(value.toInt32());
      return;
    case kDispidBackColor:
      backColor_ = static_cast<std::uint32_t>(value.toInt32());
      return;
    default:
      raiseError(err::kMemberNotSupported);
  }
}

void ScaleLabel::setFont(std::string name, float size, bool bold) {
  fontName_ = std::move(name);
  setFontSize(size);
  fontBold_ = bold;
}

Variant ScaleLabel::member(const std::string& memberName) const {
  if (memberName == "FontClass") return Variant(fontClass_);
  if (memberName == "Alignment") return Variant(alignment_);
  if (memberName == "Caption") return Variant(text_);
  // The label's colours have no name here, so asking for "BackColor" ends in 438; they are written
  // through setByDispid.
  return ChildControl::member(memberName);
}

void ScaleLabel::setMember(const std::string& memberName, const Variant& value) {
  if (memberName == "FontClass") {
    fontClass_ = value.toString();
    return;
  }
  if (memberName == "Alignment") {
    alignment_ = value.toInt16();
    return;
  }
  if (memberName == "Caption") {
    text_ = value.toString();
    return;
  }
  ChildControl::setMember(memberName, value);
}

}  // namespace vorel
