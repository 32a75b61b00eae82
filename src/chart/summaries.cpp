/*
 * Condenses each requested chunk of samples into facts that spare a reader its single entries, and
 * answers from them whether positions ever step back. Data runs from the store through describe
 * into a PositionSummaries list, which chunkSummary fills on demand and renews once a chunk's
 * generation differs. The described end and the last answer are remembered without a generation of
 * their own, so the list has to come from summaries(), which runs dropStale first.
 */
#include "chart/summaries.h"

#include <algorithm>
#include <cassert>

#include <limits>

#include "chart/value_index.h"
#include "chart/value_range.h"

namespace vorel::chart {

namespace {
constexpr std::int32_t kChunk = SampleStore::kChunkSize;
constexpr std::size_t kMaxListedSpecial = 256;

ChunkSummary describe(const SampleStore::Chunk* c, bool cycles) {
  ChunkSummary s;
  if (c == nullptr) {  // never written: all zero, all empty
    s.sortedPrefix = kChunk;
    return s;
  }
  const std::int32_t* pos = cycles ? c->Takte.data() : c->Sekunden.data();
  std::int32_t i = 1;
  while (i < kChunk && pos[i] >= pos[i - 1]) ++i;
  // Equal neighbours count as sorted: positions 5, 7, 7, 6 give a prefix of 3, with first 5 and
  // lastSorted 7.
  s.sortedPrefix = i;
  s.first = pos[0];
  s.lastSorted = pos[i - 1];
  auto empty = [&](std::int32_t k) {
    return c->Status[static_cast<std::size_t>(k)] == 0 && c->Zeitpunkt[static_cast<std::size_t>(k)] == 0.0;
  };
  s.occupiedEnd = kChunk;
  while (s.occupiedEnd > 0 && empty(s.occupiedEnd - 1)) --s.occupiedEnd;
  // Trailing empties are already cut off, so an empty entry met here is a gap before a used one.
  // The 257th hit ends the walk; the partial list is then dropped and no value index is built.
  for (std::int32_t k = 0; k < s.occupiedEnd && !s.tooManySpecial; ++k) {
    if (c->Status[static_cast<std::size_t>(k)] != 0 || empty(k))
      s.special.push_back(static_cast<std::uint16_t>(k));
    s.tooManySpecial = s.special.size() > kMaxListedSpecial;
  }
  if (s.tooManySpecial)
    s.special.clear();
  else
    indexValues(c->Wert.data(), s.valueIndex);
  s.valueMin = std::numeric_limits<double>::infinity();
  s.valueMax = -s.valueMin;
  // widenRange stands last, so values are read only when every entry is ordinary. It fails on a
  // NaN, so valueMin and valueMax describe the chunk only where plain is true.
  s.plain = s.sortedPrefix == kChunk && s.occupiedEnd == kChunk && !s.tooManySpecial && s.special.empty() &&
            widenRange(c->Wert.data(), kChunk, s.valueMin, s.valueMax);
  s.lastValue = c->Wert[kChunk - 1];
  assert(std::is_sorted(pos, pos + s.sortedPrefix));
  return s;
}

bool checkNonDecreasing(const SampleStore& store, PositionSummaries& s, int t, bool cycles, std::int32_t from,
                        std::int32_t last) {
  const std::int32_t firstChunk = from / kChunk, lastChunk = last / kChunk;
  std::int32_t before = 0;
  for (std::int32_t c = firstChunk; c <= lastChunk; ++c) {
    const ChunkSummary& cs = chunkSummary(store, s, t, cycles, c);
    const std::int32_t end = c == lastChunk ? last % kChunk : kChunk - 1;
    // A sorted prefix from the chunk's start covers any part of it that ends inside the prefix.
    if (end >= cs.sortedPrefix) return false;
    if (c > firstChunk && cs.first < before) return false;
    // Before a further chunk follows, the test above has shown this one sorted to its end, so
    // lastSorted is its final position.
    before = cs.lastSorted;
  }
  return true;
}
}  // namespace

PositionSummaries& summaries(RedrawCaches& caches, const SampleStore& store, int t, bool cycles) {
  caches.dropStale(store);
  return caches.summaries[t][cycles ? 1 : 0];
}

const ChunkSummary& chunkSummary(const SampleStore& store, PositionSummaries& s, int t, bool cycles,
                                 std::int32_t chunk) {
  std::size_t index = static_cast<std::size_t>(chunk);
  if (index >= s.chunks.size()) s.chunks.resize(index + 1);
  ChunkSummary& cs = s.chunks[index];
  if (!describesNow(cs, store, t, chunk)) {
    cs = describe(store.chunk(t, chunk), cycles);
    // The assignment replaced the whole summary, so the stamp must come after it.
    cs.generation = store.chunkGeneration(t, chunk);
  }
  return cs;
}

void describeChunks(const SampleStore& store, PositionSummaries& s, int t, bool cycles, std::int32_t last) {
  if (s.describedLast == last) return;
  for (std::int32_t c = 0; c <= last / kChunk; ++c) chunkSummary(store, s, t, cycles, c);
  s.describedLast = last;
}

bool nonDecreasing(RedrawCaches& caches, const SampleStore& store, int t, bool cycles, std::int32_t from,
                   std::int32_t last) {
  if (from < 0 || last < from) return false;
  PositionSummaries& s = summaries(caches, store, t, cycles);
  if (from == s.askedFrom && last == s.askedLast) return s.askedNonDecreasing;
  const bool answer = checkNonDecreasing(store, s, t, cycles, from, last);
  s.askedFrom = from;
  s.askedLast = last;
  s.askedNonDecreasing = answer;
  return answer;
}

}  // namespace vorel::chart
