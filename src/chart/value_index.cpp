#include "chart/value_index.h"

#include <cassert>
#include <limits>

#include "chart/value_range.h"

namespace vorel::chart {

namespace {
// Shorter runs read their values: the blocks save little there and cost a branch.
constexpr std::int32_t kIndexedRun = 4 * kValueBlock;
}  // namespace

void indexValues(const double* values, std::vector<double>& blocks) {
  blocks.resize(2 * kValueBlocks);
  for (std::int32_t b = 0; b < kValueBlocks; ++b) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    if (!widenRange(values + b * kValueBlock, kValueBlock, lo, hi))
      lo = hi = std::numeric_limits<double>::quiet_NaN();
    blocks[static_cast<std::size_t>(2 * b)] = lo;
    blocks[static_cast<std::size_t>(2 * b + 1)] = hi;
  }
}

bool widenRangeIndexed(const double* values, const double* blocks, std::int32_t from, std::int32_t end,
                       double& vmin, double& vmax) {
  assert(0 <= from && from <= end && end <= SampleStore::kChunkSize);
  if (blocks == nullptr || end - from < kIndexedRun) return widenRange(values + from, end - from, vmin, vmax);
  const std::int32_t first = (from + kValueBlock - 1) >> kValueBlockShift;  // whole blocks first..last-1
  const std::int32_t last = end >> kValueBlockShift;
  if (!widenRange(values + from, first * kValueBlock - from, vmin, vmax)) return false;
  double lo = vmin, hi = vmax;
  bool nan = false;
  for (std::int32_t b = first; b < last; ++b) {
    const double bl = blocks[2 * b], bh = blocks[2 * b + 1];
    nan |= bl != bl;
    lo = bl < lo ? bl : lo;
    hi = bh > hi ? bh : hi;
  }
  if (nan) return false;
  vmin = lo;
  vmax = hi;
  return widenRange(values + last * kValueBlock, end - last * kValueBlock, vmin, vmax);
}

}  // namespace vorel::chart
