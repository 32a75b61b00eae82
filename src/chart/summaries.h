#pragma once
#include <cstdint>

#include "chart/chart_state.h"

namespace vorel::chart {

// Ranges this long are worth describing chunk by chunk; shorter ones (the blocks of a reload) are
// read directly.
inline constexpr std::int32_t kSummaryMinRange = 2 * SampleStore::kChunkSize;

// The summaries of trend t's chunks for the store as it is now, recomputed after any change.
PositionSummaries& summaries(Trend& tr, int t, bool takte);
// The summary of one chunk, computed on first use.
const ChunkSummary& chunkSummary(Trend& tr, PositionSummaries& s, int t, bool takte, std::int32_t chunk);

// True when the positions of entries Von..Last never decrease.
bool nichtFallend(Trend& tr, int t, bool takte, std::int32_t Von, std::int32_t Last);

}  // namespace vorel::chart
