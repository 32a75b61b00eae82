#include "control/trend.h"
#include "services/handler.h"
#include "services/module_state.h"
#include "services/resolution.h"

namespace vorel {

// Lays the children out around Grafik. Each step reads Grafik's geometry afresh, so that a step
// sees what the steps before it set; all arithmetic is single precision.
void Trend::UserControl_Resize() {
  Handler h("UserControl_Resize");
  const ModuleState& m = moduleState();
  const float W = width_, H = height_;
  auto GL = [&] { return Grafik.left(); };
  auto GT = [&] { return Grafik.top(); };
  auto GW = [&] { return Grafik.width(); };
  auto GH = [&] { return Grafik.height(); };

  h([&] { HoleAufloesung(host_, kDesignAufloesung); });
  h([&] { Grafik.setWidth(W - GL() - 150.0f * m.FaktorX); });
  h([&] { Grafik.setHeight(H - GT() - 1500.0f * m.FaktorY); });
  for (int i = 0; i <= 4; ++i) {
    h([&] {
      ScalaLinks(i).setTop(GT() + GH() / 4.0f * static_cast<float>(i) - ScalaLinks(i).height() / 2.0f);
    });
    h([&] { ScalaUnten(i).setTop(GT() + GH() + 210.0f * m.FaktorY); });
  }
  h([&] { Links.setTop(GT() + GH() + 600.0f * m.FaktorY); });
  h([&] { Links.setLeft(GL() - 2.0f * m.TwipsProPixelY); });
  h([&] { Rechts.setLeft(GL() + GW() - Rechts.width() + 2.0f * m.TwipsProPixelY); });
  h([&] { Rechts.setTop(GT() + GH() + 600.0f * m.FaktorY); });
  // The three middle buttons share the space left by the five button widths equally.
  auto middle = [&](CommandButton& button, float k) {
    h([&] { button.setTop(GT() + GH() + 600.0f * m.FaktorY); });
    h([&] {
      const float LW = Links.width();
      button.setLeft(GL() + k * LW + k * (GW() - 5.0f * LW) / 4.0f);
    });
  };
  middle(ZoomPlus, 1.0f);
  middle(Aktualisieren, 2.0f);
  middle(ZoomMinus, 3.0f);
  h([&] { ScalaUnten(0).setLeft(GL() - 2.0f * m.TwipsProPixelX); });
  for (int i = 1; i <= 3; ++i)
    h([&] {
      ScalaUnten(i).setLeft(GL() + GW() / 4.0f * static_cast<float>(i) - ScalaUnten(i).width() / 2.0f);
    });
  h([&] { ScalaUnten(4).setLeft(GL() + GW() - ScalaUnten(4).width() + 2.0f * m.TwipsProPixelX); });
}

}  // namespace vorel
