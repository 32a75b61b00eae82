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

SampleStore::Chunk& SampleStore::newChunk(std::size_t trend, std::size_t index) {
  auto& chunks = chunks_[trend];
  if (index >= chunks.size()) chunks.resize(index + 1);
  if (!chunks[index]) {
    if (spares_.empty()) {
      if (spares_.capacity() <= allocatedChunks_) spares_.reserve(2 * allocatedChunks_ + 8);
      chunks[index] = std::make_unique<Chunk>();
      ++allocatedChunks_;
    } else {
      chunks[index] = std::move(spares_.back());
      spares_.pop_back();
      // Every field is a number, for which all bits zero is 0.
      std::memset(static_cast<void*>(chunks[index].get()), 0, sizeof(Chunk));
    }
  }
  auto& generations = chunkGenerations_[trend];
  if (index >= generations.size()) generations.resize(index + 1, 0);
  generations[index] = generation_;
  return *chunks[index];
}

std::size_t SampleStore::allocatedBytes() const {
  std::size_t bytes = 0;
  for (const auto& chunks : chunks_) {
    bytes += chunks.capacity() * sizeof(std::unique_ptr<Chunk>);
    for (const auto& c : chunks)
      if (c) bytes += sizeof(Chunk);
  }
  bytes += spares_.capacity() * sizeof(std::unique_ptr<Chunk>) + spares_.size() * sizeof(Chunk);
  return bytes;
}

}  // namespace vorel
