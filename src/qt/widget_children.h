#pragma once
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace vorel {

class Trend;
class ChildControl;
struct Picture;
enum class ButtonId;

// Twips to a pixel coordinate, as the surfaces map them; wild values stay on a coordinate range
// that Qt can handle.
int toPixel(double twips, float twipsPerPixel);
// Where a child control of the control is, in pixels of its widget.
QRect pixelRect(const ChildControl& c, float twipsPerPixelX, float twipsPerPixelY);

// The Qt widgets that show the control's child models: the five buttons and the ten scale labels.
// A sync sets only what changed since the last one.
class WidgetChildren {
 public:
  // Children of `parent`; a click on a button calls `clicked` with its id.
  WidgetChildren(QWidget* parent, Trend& trend, std::function<void(ButtonId)> clicked);

  void syncButtons(Trend& trend, float twipsPerPixelX, float twipsPerPixelY);
  void syncLabels(Trend& trend, float twipsPerPixelX, float twipsPerPixelY);

  QPushButton* button(ButtonId id) const;
  QLabel* scalaLinks(int i) const { return i >= 0 && i < 5 ? scalaLinks_[i] : nullptr; }
  QLabel* scalaUnten(int i) const { return i >= 0 && i < 5 ? scalaUnten_[i] : nullptr; }

 private:
  QWidget* parent_;
  std::array<QPushButton*, 5> buttons_{};
  std::array<QLabel*, 5> scalaLinks_{};
  std::array<QLabel*, 5> scalaUnten_{};
  std::array<const Picture*, 5> shownPictures_{};
  std::array<std::uint32_t, 5> shownButtonColors_{};
  struct ShownLabel {
    std::uint32_t foreColor = ~0u;
    std::uint32_t backColor = ~0u;
    std::string fontKey;
    std::int16_t alignment = -1;
  };
  std::array<ShownLabel, 10> shownLabels_{};
};

}  // namespace vorel
