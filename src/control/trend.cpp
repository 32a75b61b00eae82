/*
 * Builds the chart control at its design size, resizes its surface, and lets on-screen clicks and
 * mouse releases through to the handlers. The constructor places buttons and scale labels in
 * twips; setSize later stores a new size, resizes the pixel surface and runs the layout. click and
 * mouseUp drop input to hidden or disabled controls, then hold a BusyScope while the handler runs.
 * Nested handlers share that busy count, and live updates that arrived meanwhile are caught up
 * when it falls to zero.
 */
#include "control/trend.h"

#include <algorithm>

#include "platform/error.h"

namespace vorel {

namespace {
constexpr std::uint32_t kControlBackColor = 0x00C0C0C0;

struct DesignGeometry {
  float left, top, width, height;
};
constexpr DesignGeometry kScalaLinks[5] = {{510, 210, 960, 390},
                                           {510, 840, 960, 390},
                                           {510, 1485, 960, 390},
                                           {510, 2055, 960, 390},
                                           {510, 2595, 960, 390}};
constexpr DesignGeometry kScalaUnten[5] = {{1035, 3870, 1500, 300},
                                           {2910, 3870, 1500, 300},
                                           {4785, 3870, 1500, 300},
                                           {6420, 3870, 1500, 300},
                                           {7875, 3870, 1500, 300}};
}  // namespace

Trend::Trend(Host& host)
    : acquisition_(makeAcquisitionState()), chart_(makeChartState()), live_(makeLiveState()), host_(host) {
  // The design-time form: everything hidden, the buttons disabled, until the first drawing.
  float tppX = host_.twipsPerPixelX(), tppY = host_.twipsPerPixelY();
  surface_.setTwipsPerPixel(tppX, tppY);
  surface_.setBackColor(kControlBackColor);
  // Adding 0.5 before the cast rounds to the nearest pixel: at 15 twips per pixel the design size
  // of 11835 by 7260 becomes 789 by 484.
  surface_.resizePixels(static_cast<int>(width_ / tppX + 0.5f), static_cast<int>(height_ / tppY + 0.5f));
  Grafik.setTwipsPerPixel(tppX, tppY);
  Grafik.setGeometry(1635, 225, 10605, 3480);
  struct ButtonDesign {
    CommandButton* button;
    DesignGeometry g;
    std::int16_t tab;
  };
  const ButtonDesign buttons[] = {{&ZoomPlus, {3300, 4425, 1500, 900}, 1},
                                  {&ZoomMinus, {7095, 4410, 1500, 900}, 2},
                                  {&Links, {1665, 4425, 1500, 900}, 3},
                                  {&Rechts, {8745, 4395, 1500, 900}, 4},
                                  {&Aktualisieren, {5205, 4425, 1500, 900}, 5}};
  for (const auto& b : buttons) {
    b.button->setGeometry(b.g.left, b.g.top, b.g.width, b.g.height);
    b.button->setTabIndex(b.tab);
    b.button->setBackColor(kControlBackColor);
  }
  for (int i = 0; i <= 4; ++i) {
    ScaleLabel& left = ScalaLinks(i);
    // This assignment replaces the whole label, so it has to precede the geometry, font and text.
    left = ScaleLabel("ScalaLinks(" + std::to_string(i) + ")");
    left.setGeometry(kScalaLinks[i].left, kScalaLinks[i].top, kScalaLinks[i].width, kScalaLinks[i].height);
    left.setFont("Lucida Sans Unicode", 12.0f, true);
    left.setText("00000");
    left.setAlignment(ScaleLabel::kAlignRight);
    ScaleLabel& bottom = ScalaUnten(i);
    bottom = ScaleLabel("ScalaUnten(" + std::to_string(i) + ")");
    bottom.setGeometry(kScalaUnten[i].left, kScalaUnten[i].top, kScalaUnten[i].width, kScalaUnten[i].height);
    bottom.setFont("Lucida Sans Unicode", 12.0f, true);
    bottom.setText("00.00.00");
    bottom.setAlignment(i == 0   ? ScaleLabel::kAlignLeft
                        : i == 4 ? ScaleLabel::kAlignRight
                                 : ScaleLabel::kAlignCenter);
  }
  for (int t = 1; t <= 5; ++t) LetzterPunkt(t).X = -9999;
}

Trend::~Trend() {
  // Event sinks refer to this instance; drop them before the components outlive it.
  if (DCSSchichtwechsel) DCSSchichtwechsel->setOnNewData(nullptr);
  if (DCSMitlaufen) DCSMitlaufen->setOnNewData(nullptr);
}

// Stores the size as given but limits the surface to 0..16384 pixels a side: 300000 twips at 15
// per pixel would be 20000, so the surface gets 16384 while width() still returns 300000. The
// limit is applied in double because casting an out-of-range value to int is undefined; negative
// sizes and NaN give 0.
void Trend::setSize(float width, float height) {
  width_ = width;
  height_ = height;
  float tppX = surface_.twipsPerPixelX(), tppY = surface_.twipsPerPixelY();
  double w = width_ / tppX + 0.5, h = height_ / tppY + 0.5;
  surface_.resizePixels(w > 0 ? static_cast<int>(std::min(w, 16384.0)) : 0,
                        h > 0 ? static_cast<int>(std::min(h, 16384.0)) : 0);
  UserControl_Resize();
}

// Maps the pair onto one flat array, 28 entries per trend: (1, 1) is 0, (2, 1) is 28 and (5, 28)
// is 139, the last. Each index is checked by itself, since (1, 29) would otherwise land on trend
// 2's first entry.
CounterPair& Trend::TaktStand(int t, int n) {
  if (t < 1 || t > 5 || n < 1 || n > 28) raiseError(err::kSubscriptOutOfRange);
  return taktStand_((t - 1) * 28 + (n - 1));
}

const CounterPair& Trend::TaktStand(int t, int n) const {
  return const_cast<Trend*>(this)->TaktStand(t, n);
}

CommandButton& Trend::button(ButtonId id) {
  switch (id) {
    case ButtonId::ZoomPlus:
      return ZoomPlus;
    case ButtonId::ZoomMinus:
      return ZoomMinus;
    case ButtonId::Links:
      return Links;
    case ButtonId::Rechts:
      return Rechts;
    case ButtonId::Aktualisieren:
      return Aktualisieren;
  }
  return Aktualisieren;
}

void Trend::DoEvents() {
  host_.processPendingMessages();
}

void Trend::click(ButtonId id) {
  CommandButton& b = button(id);
  if (b.enabled() == 0 || b.visible() == 0) return;
  // Lives until the handler has returned. For a click delivered from inside DoEvents the depth
  // goes from 2 back to 1, and the outermost scope does the catching up.
  BusyScope busy(*this);
  switch (id) {
    case ButtonId::ZoomPlus:
      return ZoomPlus_Click();
    case ButtonId::ZoomMinus:
      return ZoomMinus_Click();
    case ButtonId::Links:
      return Links_Click();
    case ButtonId::Rechts:
      return Rechts_Click();
    case ButtonId::Aktualisieren:
      return Aktualisieren_Click();
  }
}

void Trend::mouseUp(float x, float y) {
  if (Grafik.visible() == 0) return;
  BusyScope busy(*this);
  Grafik_MouseUp(1, 0, x, y);
}

}  // namespace vorel
