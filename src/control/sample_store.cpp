#include "control/sample_store.h"

#include <atomic>

#include "platform/checked.h"

namespace vorel {

namespace {
// Unique across stores, so that a store assigned afresh never repeats a generation seen before.
std::uint64_t nextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

void SampleStore::reset() {
  kapazitaet_ = 0;
  for (auto& chunks : chunks_) chunks.clear();
  for (auto& generations : chunkGenerations_) generations.clear();
  generation_ = nextGeneration();
  resetGeneration_ = generation_;
}

void SampleStore::grow() {
  kapazitaet_ = add32(kapazitaet_, kGrowth);
}

Datensatz SampleStore::get(int trend, std::int32_t entry) const {
  check(trend, entry);
  const Chunk* c = chunk(trend, entry >> kChunkShift);
  if (c == nullptr) return {};
  std::size_t i = static_cast<std::size_t>(entry & (kChunkSize - 1));
  return Datensatz{c->Zeitpunkt[i], c->Zaehler[i], c->Wert[i], c->Sekunden[i], c->Takte[i], c->Status[i]};
}

SampleStore::Chunk& SampleStore::writable(int trend, std::int32_t entry) {
  generation_ = nextGeneration();
  auto& chunks = chunks_[static_cast<std::size_t>(trend)];
  std::size_t index = static_cast<std::size_t>(entry >> kChunkShift);
  if (index >= chunks.size()) chunks.resize(index + 1);
  if (!chunks[index]) chunks[index] = std::make_unique<Chunk>();
  auto& generations = chunkGenerations_[static_cast<std::size_t>(trend)];
  if (index >= generations.size()) generations.resize(index + 1, 0);
  generations[index] = generation_;
  return *chunks[index];
}

void SampleStore::put(int trend, std::int32_t entry, const Datensatz& r) {
  check(trend, entry);
  Chunk& c = writable(trend, entry);
  std::size_t i = static_cast<std::size_t>(entry & (kChunkSize - 1));
  c.Zeitpunkt[i] = r.Zeitpunkt;
  c.Zaehler[i] = r.Zaehler;
  c.Wert[i] = r.Wert;
  c.Sekunden[i] = r.Sekunden;
  c.Takte[i] = r.Takte;
  c.Status[i] = r.Status;
}

std::size_t SampleStore::allocatedBytes() const {
  std::size_t bytes = 0;
  for (const auto& chunks : chunks_) {
    bytes += chunks.capacity() * sizeof(std::unique_ptr<Chunk>);
    for (const auto& c : chunks)
      if (c) bytes += sizeof(Chunk);
  }
  return bytes;
}

}  // namespace vorel
