#include <cassert>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/live_handover.h"
#include "acquisition/reload_steps.h"
#include "platform/registry.h"
#include "services/handler.h"

namespace vorel {

namespace acquisition {

void schichtwechselAbmelden(Trend& T, Handler& h) {
  if (h.when([&] { return T.Angemeldet != 0; })) {
    h([&] {
      std::shared_ptr<Datenquelle> q = T.DCSSchichtwechsel;  // held: Abmelden may drop the member
      if (!q) raiseError(err::kObjectNotSet);
      q->Abmelden();
    });
    h([&] { T.Angemeldet = kFalse; });
  }
  // The sink refers to the control; an instance kept alive elsewhere must not call back into it.
  h([&] {
    if (T.DCSSchichtwechsel) T.DCSSchichtwechsel->setOnNewData(nullptr);
    T.DCSSchichtwechsel.reset();
  });
}

}  // namespace acquisition

Trend::StatePtr<Trend::AcquisitionState> Trend::makeAcquisitionState() {
  return StatePtr<AcquisitionState>(new AcquisitionState);
}

void Trend::StateDeleter::operator()(AcquisitionState* state) const {
  delete state;
}

void Trend::endDataSources(Handler& h) {
  acquisition::schichtwechselAbmelden(*this, h);
  live::endFollowing(*this);
}

namespace {

// False when a failed request ended it.
bool reloadCycle(Trend& T) {
  // Every subsystem's bookkeeping is made with the control and lives as long as it.
  assert(T.acquisition_ && T.chart_ && T.live_);
  // The trailing blank is part of the name reports carry for the reload; hosts and logs that
  // match on it see it so.
  Handler h("NeuEinlesen ");
  tproperty& P = T.Eigenschaften;
  Bereich bereich;

  h([&] {
    Boolean besetzt = kTrue;
    T.host().neuEinlesen(besetzt);
  });
  h([&] { T.Daten.resetKeepingChunks(); });
  h([&] { T.ZoomPlusAktiv = kFalse; });
  h([&] { T.ZoomMinusAktiv = kFalse; });
  if (h.when([&] { return T.AktualisierenGedrueckt == 0; })) {
    h([&] { P.ScalaXAnfang = 0; });
    h([&] { P.ScalaXBreite = 100; });
  }
  h([&] { T.AktualisierenGedrueckt = kFalse; });
  h([&] { T.TastenSperren(); });
  h([&] { T.BildAnzeigen(); });

  acquisition::schichtwechselAbmelden(T, h);
  if (h.when([&] { return P.SchichtwechselVonAussen == 0; })) {
    h([&] {
      std::shared_ptr<Datenquelle> q = ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
      q->setOnNewData([&T] { T.DCSSchichtwechsel_OnNewData(); });
      T.DCSSchichtwechsel = std::move(q);
    });
  }

  acquisition::resetPositions(T, h, bereich);
  h([&] { T.ItemPraefix = acquisition::item(T, P.SchichtNummer, "t!"); });

  if (h.when([&] { return P.SchichtwechselVonAussen == 0; })) {
    h([&] { T.Angemeldet = kTrue; });
    h([&] { T.Abbruch = kFalse; });
    h([&] { T.EreignisIgnorieren = kTrue; });
    h([&] {
      std::shared_ptr<Datenquelle> q = T.DCSSchichtwechsel;
      if (!q) raiseError(err::kObjectNotSet);
      q->Anmelden(T.ItemPraefix + "B6-C8", 0, 1000);
    });
  }

  std::int16_t mode = P.AufnahmeArt;
  if (mode == 1 || mode == 2) {
    if (!acquisition::loadSingleShift(T, h, bereich)) {
      // A failed request ends the reload here: the buttons stay disabled, no "not busy" event.
      // The text, trailing blank included, is the one operators and hosts know the failure by.
      h([&] { T.messageBox("fehler "); });
      return false;
    }
  } else if (mode == 3 || mode == 4) {
    acquisition::loadShiftSpan(T, h, bereich);
  }

  h([&] { T.TastenErlauben(); });
  if (h.when([&] { return T.Abbruch != 0; })) h([&] { T.Abbruch = kFalse; });
  h([&] {
    Boolean besetzt = kFalse;
    T.host().neuEinlesen(besetzt);
  });
  return true;
}

}  // namespace

// A shift change that arrives while a reload runs beneath it is remembered instead of waited for;
// the outermost reload runs it once when it returns.
void Trend::NeuEinlesen() {
  BusyScope busy(*this);
  AcquisitionState& a = *acquisition_;
  struct Running {
    AcquisitionState& a;
    explicit Running(AcquisitionState& s) : a(s) { ++a.runningReloads; }
    ~Running() { --a.runningReloads; }
  };
  auto cycle = [&] {
    Running running(a);
    live::Handover following = live::handover(*this);
    following.reloadStarts();
    following.reloadEnds(reloadCycle(*this));
    Daten.releaseSpares();
  };
  cycle();
  while (a.runningReloads == 0 && a.reloadPending) {
    a.reloadPending = false;
    cycle();
  }
}

}  // namespace vorel
