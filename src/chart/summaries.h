#pragma once
// Chunk summaries: for each chunk of a trend's entries, how far its positions never decrease and
// which of its entries are not ordinary samples.
//
// Contract: a summary describes its chunk as the store holds it now. It is used only while its
// generation equals the chunk's generation in the store and the caches have been brought to the
// store's generations (RedrawCaches::dropStale); both accessors below see to that.
#include <cstdint>

#include "chart/redraw_caches.h"

namespace vorel::chart {

// Ranges this long are worth describing chunk by chunk; shorter ones (the blocks of a reload) are
// read directly.
inline constexpr std::int32_t kSummaryMinRange = 2 * SampleStore::kChunkSize;

// The summaries of trend t's chunks for the store as it is now.
PositionSummaries& summaries(RedrawCaches& caches, const SampleStore& store, int t, bool cycles);
// Whether `cs` describes chunk `chunk` of trend t as the store holds it now.
inline bool describesNow(const ChunkSummary& cs, const SampleStore& store, int t, std::int32_t chunk) {
  return cs.sortedPrefix >= 0 && cs.generation == store.chunkGeneration(t, chunk);
}
// The summary of one chunk where one describes it now, else null: computes nothing, so that
// builds side by side may read the same summaries.
inline const ChunkSummary* currentSummary(const SampleStore& store, const PositionSummaries& s, int t,
                                          std::int32_t chunk) {
  const auto k = static_cast<std::size_t>(chunk);
  return k < s.chunks.size() && describesNow(s.chunks[k], store, t, chunk) ? &s.chunks[k] : nullptr;
}
// The summary of one chunk, computed on first use and again after the chunk was written.
const ChunkSummary& chunkSummary(const SampleStore& store, PositionSummaries& s, int t, bool cycles,
                                 std::int32_t chunk);

// Brings the summaries of every chunk up to the one of entry `last` up to date, unless they were
// all described for the store as it is now.
void describeChunks(const SampleStore& store, PositionSummaries& s, int t, bool cycles, std::int32_t last);

// True when the positions of entries from..last never decrease.
bool nonDecreasing(RedrawCaches& caches, const SampleStore& store, int t, bool cycles, std::int32_t from,
                   std::int32_t last);

}  // namespace vorel::chart
