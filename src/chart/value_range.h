#pragma once
#include <cstdint>
#include <vector>

namespace vorel::chart {

// Lowers vmin and raises vmax to the lowest and highest of the n values at w; false when one of
// them is NaN (vmin and vmax are then unusable). Uses the widest vector unit the processor has.
bool widenRange(const double* w, std::int32_t n, double& vmin, double& vmax);

// Each way of reducing that this processor can run (the scalar one first), to compare them.
using RangeWidener = bool (*)(const double*, std::int32_t, double&, double&);
std::vector<RangeWidener> rangeWideners();

}  // namespace vorel::chart
