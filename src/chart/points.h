#pragma once
// Building the points of one trend, step by step: the reference that every faster way of
// building them must match point for point.
#include <cstdint>
#include <vector>

#include "chart/geometry.h"
#include "services/handler.h"

namespace vorel::chart {

// The working buffer of one trend: slots 0 to PunktMax, n points in use (n is the index of the
// last point once building is done, -1 for none). Slots beyond the points keep what they held.
struct Punkte {
  Punkte() = default;
  // Fresh slots in the buffer that a trend drawn before has left (taken, so `pool` is empty).
  explicit Punkte(std::vector<Punkt>& pool) : slots() {
    slots.swap(pool);
    slots.assign(501, Punkt{});
  }
  std::vector<Punkt> slots = std::vector<Punkt>(501);
  std::int32_t PunktMax = 500;
  std::int32_t n = 0;
};

// What to build: entries a..b of trend t, mapped by the call's geometry and the trend's range.
struct PointRequest {
  int t = 0;
  const PlotGeometry* g = nullptr;
  double ScalaMin = 0.0;
  double Spanne = 0.0;
  std::int32_t a = 0;
  std::int32_t b = 0;
  // Error samples (57, 66) stay out of an ordinary sample's column instead of lending it their
  // value: the explained marks show them, and the column keeps the values that were measured.
  bool errorsApart = false;
};

// Builds the points of entries a..b step by step, each step under the handler; a point carried
// in slot 0 (n = 1) takes part in merging like any other.
void buildPointsStepwise(const Trend& tr, Handler& h, const PointRequest& request, Punkte& P);

}  // namespace vorel::chart
