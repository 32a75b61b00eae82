#pragma once
// The reload's one way into live following. The reload tells the hand-over where it stands; live
// following keeps from it what an update needs to continue the reload's work and picture. Every
// call does nothing unless the running reload records for following (Mitlaufen on, the running
// shift shown), so a reload without following pays one test per call. Nothing else of the reload
// knows live following, and following asks for a reload only through refresh().
#include <cstdint>

#include "control/trend.h"
#include "services/handler.h"

namespace vorel::live {

class Handover {
 public:
  explicit Handover(Trend& T) : T_(T) {}

  // A reload cycle starts, and ends (normal: not by the failure exit).
  void reloadStarts();
  void reloadEnds(bool normal);
  // Modes 3 and 4: the header of shift n loaded in the collection.
  void shiftCollected(std::int32_t n);
  // The parsing of shift j starts, one block from row m of shift n was parsed, shift j was parsed.
  void shiftStarts(std::int32_t j);
  void blockParsed(std::int32_t n, std::int64_t m);
  void shiftParsed(std::int32_t j);
  // Around the closing plotting call: the picture before it is what an update continues.
  void beforeClosing();
  void afterClosing();
  // Reply parsing wrote a row-error entry of trend t at entry e.
  void rowError(int t, std::int32_t e);

 private:
  Trend& T_;
};

inline Handover handover(Trend& T) {
  return Handover(T);
}

// Termination: the watch ends with the shift-change subscription.
void endFollowing(Trend& T);

// Live following asks for a reload as a click on Aktualisieren does: held data that no longer match
// the store, or spans that take in other shifts, are only brought back by one.
void refresh(Trend& T, Handler& h);

}  // namespace vorel::live
