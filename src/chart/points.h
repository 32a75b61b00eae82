#pragma once
#include <cstdint>
#include <vector>

#include "chart/geometry.h"
#include "services/handler.h"

namespace vorel::chart {

// The working buffer of one trend: slots 0 to PunktMax, n points in use (n is the index of the
// last point once building is done, -1 for none). Slots beyond the points keep what they held.
struct Punkte {
  Punkte() = default;
  // Fresh slots in the buffer that a trend drawn before has left (taken, so `vorrat` is empty).
  explicit Punkte(std::vector<Punkt>& vorrat) : slots() {
    slots.swap(vorrat);
    slots.assign(501, Punkt{});
  }
  std::vector<Punkt> slots = std::vector<Punkt>(501);
  std::int32_t PunktMax = 500;
  std::int32_t n = 0;
};

struct Bauauftrag {
  int t = 0;
  const Geometrie* g = nullptr;
  double ScalaMin = 0.0;
  double Spanne = 0.0;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// Builds the points of entries a..b step by step, each step under the handler.
void bauePunkteSchrittweise(const Trend& tr, Handler& h, const Bauauftrag& auftrag, Punkte& punkte);

// The same points without a single failure possible, reading only what each entry needs; false
// (and the buffer unusable) when some step would fail, so that the caller builds step by step.
bool bauePunkteSchnell(Trend& tr, const Bauauftrag& auftrag, Punkte& punkte);

}  // namespace vorel::chart
