#include "chart/summaries.h"

namespace vorel::chart {

namespace {
constexpr std::int32_t kChunk = SampleStore::kChunkSize;

bool pruefe(Trend& tr, PositionSummaries& s, int t, bool takte, std::int32_t Von, std::int32_t Last);

ChunkSummary describe(const SampleStore::Chunk* c, bool takte) {
  ChunkSummary s;
  if (c == nullptr) {  // never written: all zero, all empty
    s.sortedPrefix = kChunk;
    return s;
  }
  const std::int32_t* pos = takte ? c->Takte.data() : c->Sekunden.data();
  std::int32_t i = 1;
  while (i < kChunk && pos[i] >= pos[i - 1]) ++i;
  s.sortedPrefix = i;
  s.first = pos[0];
  s.lastSorted = pos[i - 1];
  auto leer = [&](std::int32_t k) {
    return c->Status[static_cast<std::size_t>(k)] == 0 && c->Zeitpunkt[static_cast<std::size_t>(k)] == 0.0;
  };
  s.belegt = kChunk;
  while (s.belegt > 0 && leer(s.belegt - 1)) --s.belegt;
  for (std::int32_t k = 0; k < s.belegt && !s.allgemein; ++k) {
    if (c->Status[static_cast<std::size_t>(k)] != 0 || leer(k))
      s.besondere.push_back(static_cast<std::uint16_t>(k));
    s.allgemein = s.besondere.size() > 256;
  }
  if (s.allgemein) s.besondere.clear();
  return s;
}
}  // namespace

PositionSummaries& summaries(Trend& tr, int t, bool takte) {
  PositionSummaries& s = tr.chart_->summaries[t][takte ? 1 : 0];
  // Appends touch only the chunks they write: the others keep their summaries.
  if (s.resetGeneration != tr.Daten.resetGeneration()) {
    s.resetGeneration = tr.Daten.resetGeneration();
    s.chunks.clear();
  }
  if (s.generation != tr.Daten.generation()) {
    s.generation = tr.Daten.generation();
    s.gefragtVon = s.gefragtBis = -1;
  }
  return s;
}

const ChunkSummary& chunkSummary(Trend& tr, PositionSummaries& s, int t, bool takte, std::int32_t chunk) {
  std::size_t index = static_cast<std::size_t>(chunk);
  if (index >= s.chunks.size()) s.chunks.resize(index + 1);
  ChunkSummary& cs = s.chunks[index];
  const std::uint64_t written = tr.Daten.chunkGeneration(t, chunk);
  if (cs.sortedPrefix < 0 || cs.generation != written) {
    cs = describe(tr.Daten.chunk(t, chunk), takte);
    cs.generation = written;
  }
  return cs;
}

bool nichtFallend(Trend& tr, int t, bool takte, std::int32_t Von, std::int32_t Last) {
  if (Von < 0 || Last < Von) return false;
  PositionSummaries& s = summaries(tr, t, takte);
  if (Von == s.gefragtVon && Last == s.gefragtBis) return s.nichtFallend;
  const bool antwort = pruefe(tr, s, t, takte, Von, Last);
  s.gefragtVon = Von;
  s.gefragtBis = Last;
  s.nichtFallend = antwort;
  return antwort;
}

namespace {
bool pruefe(Trend& tr, PositionSummaries& s, int t, bool takte, std::int32_t Von, std::int32_t Last) {
  const std::int32_t erster = Von / kChunk, letzter = Last / kChunk;
  std::int32_t vorher = 0;
  for (std::int32_t c = erster; c <= letzter; ++c) {
    const ChunkSummary& cs = chunkSummary(tr, s, t, takte, c);
    const std::int32_t ende = c == letzter ? Last % kChunk : kChunk - 1;
    // A sorted prefix from the chunk's start covers any part of it that ends inside the prefix.
    if (ende >= cs.sortedPrefix) return false;
    if (c > erster && cs.first < vorher) return false;
    vorher = cs.lastSorted;
  }
  return true;
}

}  // namespace

}  // namespace vorel::chart
