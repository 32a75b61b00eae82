#include "control/sample_store.h"

#include <atomic>

#include "platform/checked.h"

namespace vorel {

namespace {
constexpr std::uint64_t kGenerationBlock = std::uint64_t{1} << 20;
std::atomic<std::uint64_t> generationCounter{0};
}  // namespace

void SampleStore::takeGenerations() {
  generation_ = generationCounter.fetch_add(kGenerationBlock, std::memory_order_relaxed) + 1;
  generationsEnd_ = generation_ + kGenerationBlock - 1;
}

void SampleStore::reset() {
  kapazitaet_ = 0;
  for (auto& chunks : chunks_) chunks.clear();
  for (auto& generations : chunkGenerations_) generations.clear();
  nextGeneration();
  resetGeneration_ = generation_;
}

void SampleStore::grow() {
  kapazitaet_ = add32(kapazitaet_, kGrowth);
}

SampleStore::Chunk& SampleStore::newChunk(std::size_t trend, std::size_t index) {
  auto& chunks = chunks_[trend];
  if (index >= chunks.size()) chunks.resize(index + 1);
  if (!chunks[index]) chunks[index] = std::make_unique<Chunk>();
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
  return bytes;
}

}  // namespace vorel
