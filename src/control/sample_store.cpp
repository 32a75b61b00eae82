#include "control/sample_store.h"

#include <atomic>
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

void SampleStore::reset() {
  resetKeepingChunks();
  releaseSpares();
}

void SampleStore::resetKeepingChunks() {
  for (auto& chunks : chunks_) {
    spares_.reserve(spares_.size() + chunks.size());
    for (auto& c : chunks)
      if (c) spares_.push_back(std::move(c));
    chunks.clear();
  }
  kapazitaet_ = 0;
  for (auto& generations : chunkGenerations_) generations.clear();
  nextGeneration();
  resetGeneration_ = generation_;
}

void SampleStore::releaseSpares() {
  spares_.clear();
  spares_.shrink_to_fit();
}

void SampleStore::grow() {
  kapazitaet_ = add32(kapazitaet_, kGrowth);
}

SampleStore::Chunk& SampleStore::newChunk(std::size_t trend, std::size_t index) {
  auto& chunks = chunks_[trend];
  if (index >= chunks.size()) chunks.resize(index + 1);
  if (!chunks[index]) {
    if (spares_.empty()) {
      chunks[index] = std::make_unique<Chunk>();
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
