#include "control/sample_store.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <type_traits>

#include "platform/checked.h"

namespace vorel {

namespace {
static_assert(std::is_trivially_copyable_v<SampleStore::Chunk>);
constexpr std::uint64_t kGenerationBlock = std::uint64_t{1} << 20;
std::atomic<std::uint64_t> generationCounter{0};
}  // namespace

void SampleStore::takeGenerations() {
  generation_ = generationCounter.fetch_add(kGenerationBlock, std::memory_order_relaxed) + 1;
  generationsEnd_ = generation_ + kGenerationBlock - 1;
}

void SampleStore::reset() noexcept {
  for (auto& chunks : chunks_) chunks.clear();
  std::vector<std::unique_ptr<Chunk>>().swap(spares_);
  std::vector<Place>().swap(uncleared_);
  allocatedChunks_ = 0;
  clearBounds();
}

// Room for every chunk is kept in spares_ (see newChunk), so that moving them there allocates
// nothing: a reset that failed half way would leave samples of the replaced data behind.
void SampleStore::resetKeepingChunks() noexcept {
  assert(spares_.capacity() >= allocatedChunks_);
  for (auto& chunks : chunks_) {
    for (auto& c : chunks)
      if (c) spares_.push_back(std::move(c));
    chunks.clear();
  }
  clearBounds();
}

void SampleStore::clearBounds() noexcept {
  kapazitaet_ = 0;
  for (auto& generations : chunkGenerations_) generations.clear();
  for (auto& cleared : cleared_) cleared.clear();
  uncleared_.clear();
  nextGeneration();
  resetGeneration_ = generation_;
}

// The room stays: it is one pointer per chunk still held.
void SampleStore::releaseSpares() noexcept {
  allocatedChunks_ -= spares_.size();
  spares_.clear();
}

void SampleStore::grow() {
  kapazitaet_ = add32(kapazitaet_, kGrowth);
}

// A chunk, fresh or reused, is left as it comes: it is cleared above the entries written once a
// reader takes it whole, and get() reads zeros there until then.
void SampleStore::newChunk(std::size_t trend, std::size_t index) {
  auto& chunks = chunks_[trend];
  if (index >= chunks.size()) chunks.resize(index + 1);
  auto& generations = chunkGenerations_[trend];
  if (index >= generations.size()) generations.resize(index + 1, 0);
  auto& cleared = cleared_[trend];
  if (index >= cleared.size()) cleared.resize(index + 1, 0);
  if (chunks[index]) return;
  if (spares_.empty()) {
    if (spares_.capacity() <= allocatedChunks_ || uncleared_.capacity() <= allocatedChunks_) {
      spares_.reserve(2 * allocatedChunks_ + 8);
      uncleared_.reserve(2 * allocatedChunks_ + 8);
    }
    chunks[index] = std::make_unique_for_overwrite<Chunk>();
    ++allocatedChunks_;
  } else {
    chunks[index] = std::move(spares_.back());
    spares_.pop_back();
  }
  cleared[index] = 0;
  // Each chunk is listed at most once between two resets, and room for all of them is kept.
  assert(uncleared_.size() < uncleared_.capacity());
  uncleared_.push_back(Place{static_cast<std::uint32_t>(trend), static_cast<std::uint32_t>(index)});
}

// Every field is a number, for which all bits zero is 0.
void SampleStore::clearEntries(Chunk& c, std::size_t from, std::size_t to) noexcept {
  const auto clear = [&](auto& field) {
    std::memset(static_cast<void*>(field.data() + from), 0, (to - from) * sizeof(field[0]));
  };
  clear(c.Zeitpunkt);
  clear(c.Wert);
  clear(c.Zaehler);
  clear(c.Sekunden);
  clear(c.Takte);
  clear(c.Status);
}

void SampleStore::clearUnwritten() const noexcept {
  for (const Place& p : uncleared_) {
    std::uint32_t& end = cleared_[p.trend][p.index];
    Chunk* c = chunks_[p.trend][p.index].get();
    if (c != nullptr && end < static_cast<std::uint32_t>(kChunkSize)) clearEntries(*c, end, kChunkSize);
    end = kChunkSize;
  }
  uncleared_.clear();
}

std::size_t SampleStore::allocatedBytes() const {
  std::size_t bytes = 0;
  for (const auto& chunks : chunks_) {
    bytes += chunks.capacity() * sizeof(std::unique_ptr<Chunk>);
    for (const auto& c : chunks)
      if (c) bytes += sizeof(Chunk);
  }
  bytes += spares_.capacity() * sizeof(std::unique_ptr<Chunk>) + spares_.size() * sizeof(Chunk);
  for (const auto& cleared : cleared_) bytes += cleared.capacity() * sizeof(cleared[0]);
  bytes += uncleared_.capacity() * sizeof(Place);
  return bytes;
}

}  // namespace vorel
