#include <cassert>

#include "acquisition/acquisition_state.h"
#include "services/handler.h"

namespace vorel {

// A shift change stops a running reload at its next check and then reloads. Nothing can clear
// Abbruch while the reload it is meant for is suspended beneath this handler, so instead of
// waiting for that, the new reload is left to the reload that is running (see NeuEinlesen).
void Trend::DCSSchichtwechsel_OnNewData() {
  BusyScope busy(*this);
  Handler h("DCSSchichtwechsel_OnNewData");
  if (h.when([&] { return Eigenschaften.SchichtwechselVonAussen != 0; })) return;
  if (h.when([&] { return EreignisIgnorieren != 0; })) {
    h([&] { EreignisIgnorieren = kFalse; });
    return;
  }
  h([&] { Abbruch = kTrue; });
  assert(acquisition_->runningReloads >= 0);
  if (acquisition_->runningReloads > 0) {
    acquisition_->reloadPending = true;
    return;
  }
  h([&] { NeuEinlesen(); });
}

}  // namespace vorel
