#pragma once
// A min/max index over one chunk of a trend's values: the extremes of each block of kValueBlock
// entries, so that the range of a long run of values costs one step per block instead of one per
// value.
//
// Contract: widenRangeIndexed gives what widenRange gives for the same values (the same extremes
// up to the sign of a zero, and false wherever one of them is NaN), as long as the blocks were
// taken from the values as they are now. A block's extremes include every entry of the block,
// ordinary or not, so a caller may only ask for runs whose every entry it would pass to
// widenRange itself.
#include <cstdint>
#include <vector>

#include "control/sample_store.h"

namespace vorel::chart {

inline constexpr std::int32_t kValueBlockShift = 6;
inline constexpr std::int32_t kValueBlock = 1 << kValueBlockShift;
inline constexpr std::int32_t kValueBlocks = SampleStore::kChunkSize / kValueBlock;

// The extremes of the chunk's blocks of values, lowest then highest for each block in turn; both
// NaN for a block that holds a NaN.
void indexValues(const double* values, std::vector<double>& blocks);

// widenRange over values[from, end), through `blocks` (indexValues of the same values) wherever
// whole blocks lie inside; without blocks (null) it reads every value.
bool widenRangeIndexed(const double* values, const double* blocks, std::int32_t from, std::int32_t end,
                       double& vmin, double& vmax);

}  // namespace vorel::chart
