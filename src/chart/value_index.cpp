/*
 * Builds a table of extremes over one chunk's values and answers range queries from it.
 * indexValues works upwards: blocks from the values, groups from the blocks, then prefixes and
 * suffixes from the groups. A query takes its whole blocks from the table first and reads the
 * partial blocks at its ends afterwards, where the range found so far may make that unnecessary. A
 * NaN is carried up through the levels as a pair of NaNs.
 */
#include "chart/value_index.h"

#include <cassert>
#include <limits>

#include "chart/value_range.h"

namespace vorel::chart {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kGroupsAt = 2 * kValueBlocks;
constexpr std::size_t kPrefixesAt = kGroupsAt + 2 * kBlockGroups;    // pair g - 1: groups [0, g)
constexpr std::size_t kSuffixesAt = kPrefixesAt + 2 * kBlockGroups;  // pair g: groups [g, kBlockGroups)

// Widens by the extremes pairs[2 * first .. 2 * end); false on a NaN.
bool widenByPairs(const double* pairs, std::int32_t first, std::int32_t end, double& vmin, double& vmax) {
  double lo = vmin, hi = vmax;
  bool nan = false;
  for (std::int32_t b = first; b < end; ++b) {
    const double bl = pairs[2 * b], bh = pairs[2 * b + 1];
    // Testing the low value is enough, since indexValues writes NaN to both halves of a pair. The
    // comparisons below pass over a NaN, so this flag alone reports it.
    nan |= bl != bl;
    lo = bl < lo ? bl : lo;
    hi = bh > hi ? bh : hi;
  }
  vmin = lo;
  vmax = hi;
  return !nan;
}

ValueEdge edge(const double* values, const double* index, std::int32_t from, std::int32_t end) {
  const std::int32_t b = from >> kValueBlockShift;
  // For an empty tail at the chunk's end, b is kValueBlocks and the pair read is the first
  // group's. It lies inside the index but says nothing about the edge, so test from == end before
  // covered().
  return ValueEdge{values, from, end, index[2 * b], index[2 * b + 1]};
}
}  // namespace

void indexValues(const double* values, std::vector<double>& index) {
  index.resize(kValueIndexSize);
  for (std::int32_t b = 0; b < kValueBlocks; ++b) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    // A failed widenRange may leave partial extremes behind, so both are overwritten.
    if (!widenRange(values + b * kValueBlock, kValueBlock, lo, hi)) lo = hi = kNaN;
    index[static_cast<std::size_t>(2 * b)] = lo;
    index[static_cast<std::size_t>(2 * b + 1)] = hi;
  }
  double* groups = index.data() + kGroupsAt;
  for (std::int32_t k = 0; k < kBlockGroups; ++k) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    if (!widenByPairs(index.data(), k * kBlockGroup, (k + 1) * kBlockGroup, lo, hi)) lo = hi = kNaN;
    groups[2 * k] = lo;
    groups[2 * k + 1] = hi;
  }
  for (std::int32_t k = 0; k < kBlockGroups; ++k) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    if (!widenByPairs(groups, 0, k + 1, lo, hi)) lo = hi = kNaN;
    index[kPrefixesAt + static_cast<std::size_t>(2 * k)] = lo;
    index[kPrefixesAt + static_cast<std::size_t>(2 * k + 1)] = hi;
    lo = std::numeric_limits<double>::infinity(), hi = -lo;
    if (!widenByPairs(groups, k, kBlockGroups, lo, hi)) lo = hi = kNaN;
    index[kSuffixesAt + static_cast<std::size_t>(2 * k)] = lo;
    index[kSuffixesAt + static_cast<std::size_t>(2 * k + 1)] = hi;
  }
}

bool ValueEdge::widen(double& vmin, double& vmax) const {
  // A block holding a NaN is never covered, as comparisons with NaN are false. Its values are then
  // read, which tells whether the NaN lies inside the run.
  if (from == end || covered(vmin, vmax)) return true;
  return widenRange(values + from, end - from, vmin, vmax);
}

bool widenWholeBlocks(const double* values, const double* index, std::int32_t from, std::int32_t end,
                      double& vmin, double& vmax, ValueEdge& head, ValueEdge& tail) {
  assert(0 <= from && end - from >= kIndexedRun && end <= SampleStore::kChunkSize);
  // The minimum run length guarantees three whole blocks; a run such as 10..20 would put the
  // head's end at 64, past its own. In a long enough chunk, 100..1500 gives blocks 2..22, head
  // 100..128 and tail 1472..1500.
  const std::int32_t first = (from + kValueBlock - 1) >> kValueBlockShift;  // whole blocks first..last-1
  const std::int32_t last = end >> kValueBlockShift;
  head = edge(values, index, from, first * kValueBlock);
  tail = edge(values, index, last * kValueBlock, end);
  // Whole groups in the middle, single blocks beside them.
  const std::int32_t g0 = (first + kBlockGroup - 1) >> kBlockGroupShift, g1 = last >> kBlockGroupShift;
  if (g0 >= g1) return widenByPairs(index, first, last, vmin, vmax);
  // One pair answers when the groups reach the chunk's end or start; otherwise they are walked.
  // For 100..1500, g0 is 1 and g1 is 2, leaving blocks 2..7 and 16..22 for the return below.
  const bool groups = g1 == kBlockGroups ? widenByPairs(index + kSuffixesAt, g0, g0 + 1, vmin, vmax)
                      : g0 == 0          ? widenByPairs(index + kPrefixesAt, g1 - 1, g1, vmin, vmax)
                                         : widenByPairs(index + kGroupsAt, g0, g1, vmin, vmax);
  return groups && widenByPairs(index, first, g0 * kBlockGroup, vmin, vmax) &&
         widenByPairs(index, g1 * kBlockGroup, last, vmin, vmax);
}

bool widenRangeIndexed(const double* values, const double* index, std::int32_t from, std::int32_t end,
                       double& vmin, double& vmax) {
  assert(0 <= from && from <= end && end <= SampleStore::kChunkSize);
  if (index == nullptr || end - from < kIndexedRun) return widenRange(values + from, end - from, vmin, vmax);
  ValueEdge head, tail;
  // The edges come last because a range already widened by the whole blocks is more likely to
  // cover them.
  return widenWholeBlocks(values, index, from, end, vmin, vmax, head, tail) && head.widen(vmin, vmax) &&
         tail.widen(vmin, vmax);
}

}  // namespace vorel::chart
