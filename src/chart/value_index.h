#pragma once
// A min/max index over one chunk of a trend's values, in two levels: the extremes of each block of
// kValueBlock entries and of each group of kBlockGroup blocks, so that the range of a long run of
// values costs a few steps per level instead of one per value.
//
// Contract: widenRangeIndexed gives what widenRange gives for the same values (the same extremes
// up to the sign of a zero, and false wherever one of them is NaN), as long as the index was
// taken from the values as they are now. A block's extremes include every entry of the block,
// ordinary or not, so a caller may only ask for runs whose every entry it would pass to
// widenRange itself. The same holds for the whole blocks of widenWholeBlocks together with its
// two edges, each edge read or left out as ValueEdge::covered says.
#include <cstdint>
#include <vector>

#include "control/sample_store.h"

namespace vorel::chart {

inline constexpr std::int32_t kValueBlockShift = 6;
inline constexpr std::int32_t kValueBlock = 1 << kValueBlockShift;
inline constexpr std::int32_t kValueBlocks = SampleStore::kChunkSize / kValueBlock;
inline constexpr std::int32_t kBlockGroupShift = 3;
inline constexpr std::int32_t kBlockGroup = 1 << kBlockGroupShift;
inline constexpr std::int32_t kBlockGroups = kValueBlocks / kBlockGroup;
// Lowest then highest of each block in turn, then of each group, then of the groups before each
// group's end and of those from each group's start: a run from or to the chunk's end reads one
// pair for its whole groups. Both NaN where one value is NaN.
inline constexpr std::size_t kValueIndexSize = 2 * (kValueBlocks + 3 * kBlockGroups);

// Shorter runs read their values: the index saves little there and costs a branch.
inline constexpr std::int32_t kIndexedRun = 4 * kValueBlock;

void indexValues(const double* values, std::vector<double>& index);

// The part of a run that lies in a block the run does not cover whole, with that block's
// extremes: where they lie inside a range already found, the edge cannot widen it and its values
// need not be read.
struct ValueEdge {
  const double* values = nullptr;  // of the chunk
  std::int32_t from = 0, end = 0;  // empty when from == end
  double blockMin = 0, blockMax = 0;
  bool covered(double vmin, double vmax) const { return blockMin >= vmin && blockMax <= vmax; }
  // Widens the range by the edge's values unless it is covered; false on a NaN.
  bool widen(double& vmin, double& vmax) const;
};

// Widens the range by the whole blocks of values[from, end), a run of at least kIndexedRun
// entries, through the index; the partial blocks at either end are left as `head` and `tail`.
// False where a whole block holds a NaN.
bool widenWholeBlocks(const double* values, const double* index, std::int32_t from, std::int32_t end,
                      double& vmin, double& vmax, ValueEdge& head, ValueEdge& tail);

// widenRange over values[from, end), through `index` (indexValues of the same values) wherever
// whole blocks lie inside; without an index (null) it reads every value.
bool widenRangeIndexed(const double* values, const double* index, std::int32_t from, std::int32_t end,
                       double& vmin, double& vmax);

}  // namespace vorel::chart
