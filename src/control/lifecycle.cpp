/*
 * Sets up a new instance's children and, at the end, lets go of its data sources and error
 * component. UserControl_Initialize first gets the name and the resolution, then places the
 * children, loads the button pictures and asks for a redraw, each action as its own step of a
 * Handler. UserControl_Terminate is also called by put_Beenden, so it can run on an instance that
 * the host still holds.
 */
#include "control/trend.h"
#include "services/error_reporting.h"
#include "services/handler.h"
#include "services/module_state.h"
#include "services/picture_loading.h"
#include "services/resolution.h"
#include "services/version_info.h"

// Creation and termination of an instance.
namespace vorel {

namespace {
constexpr std::int16_t kDesignTwip = 15;
constexpr std::int16_t kMinSchrift = 8;
}  // namespace

void Trend::UserControl_Initialize() {
  BusyScope busy(*this);
  Handler h("UserControl_Initialize");
  h([&] { OCXName = HoleOCXNamen(); });
  h([&] { HoleAufloesung(host_, kDesignAufloesung); });
  for (ChildControl* c : std::initializer_list<ChildControl*>{&Grafik, &ZoomPlus, &ZoomMinus, &Links, &Rechts,
                                                              &Aktualisieren}) {
    h([&] {
      ChildControl* Objekt = c;
      PosObjekt(Objekt, 0, 0, 0, 0, kFalse, kMinSchrift, kDesignAufloesung, kDesignTwip, kDesignTwip, kFalse);
    });
  }
  // The scale labels scale their font too, and never mirror their alignment.
  for (int i = 0; i <= 4; ++i) {
    h([&] {
      ChildControl* Objekt = &ScalaLinks(i);
      PosObjekt(Objekt, 0, 0, 0, 0, kTrue, kMinSchrift, kDesignAufloesung, kDesignTwip, kDesignTwip, kTrue);
    });
    h([&] {
      ChildControl* Objekt = &ScalaUnten(i);
      PosObjekt(Objekt, 0, 0, 0, 0, kTrue, kMinSchrift, kDesignAufloesung, kDesignTwip, kDesignTwip, kTrue);
    });
  }
  const std::pair<CommandButton*, const char*> buttonPictures[] = {{&ZoomPlus, "_ZoomPlus_"},
                                                                   {&ZoomMinus, "_ZoomMinus_"},
                                                                   {&Links, "_Left_"},
                                                                   {&Rechts, "_Right_"},
                                                                   {&Aktualisieren, "_Actual_"}};
  for (const auto& picture : buttonPictures) {
    CommandButton* button = picture.first;
    const char* Schluessel = picture.second;
    // Declared outside the steps, since one builds it and the next reads it.
    std::string Pfad;
    h([&] {
      // With OCXName A and AufloesungText B, the Links button gets Standard\A\A_Left_B.gif, so
      // OCXName must be set by now.
      Pfad = "Standard\\" + OCXName + "\\" + OCXName + Schluessel + moduleState().AufloesungText + ".gif";
    });
    h([&] { button->setPicture(LadeBild(host_, Pfad)); });
  }
  host_.invalidate();
}

void Trend::UserControl_Terminate() {
  BusyScope busy(*this);
  Handler h("UserControl_Terminate");
  // Order matters: the error component goes last, once no step is left that could report through
  // it.
  endDataSources(h);
  h([&] { Abfrage.reset(); });
  // Closing the error component makes no reports: there is nowhere left to send them.
  closeErrorComponentSilently();
}

}  // namespace vorel
