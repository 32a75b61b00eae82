#include "control/sample_store.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

#include "platform/checked.h"

namespace vorel {

namespace {
static_assert(std::is_trivially_copyable_v<SampleStore::Chunk>);
static_assert(SampleStore::kChunksPerSlab >= 1);
constexpr std::uint64_t kGenerationBlock = std::uint64_t{1} << 20;
std::atomic<std::uint64_t> generationCounter{0};
constexpr std::size_t kSlab = SampleStore::kSlabBytes;
// Chunks of a slab lie a few cache lines more than a chunk apart: at a stride of whole pages the
// same fields of every chunk would share cache sets, and the reload's writes to many chunks at
// once would evict each other.
constexpr std::size_t kSlabStride = sizeof(SampleStore::Chunk) + 7 * 64;
static_assert(kSlabStride * (SampleStore::kChunksPerSlab - 1) + sizeof(SampleStore::Chunk) <= kSlab);
static_assert(kSlabStride % alignof(SampleStore::Chunk) == 0);

// Mapped apart from the heap: an aligned block from malloc would keep up to another slab's worth of
// address space beside it.
std::byte* allocateSlab() {
  void* p = mmap(nullptr, 2 * kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t slab = (base + kSlab - 1) & ~(std::uintptr_t{kSlab} - 1);
  if (slab > base) munmap(p, slab - base);
  if (base + kSlab > slab) munmap(reinterpret_cast<void*>(slab + kSlab), base + kSlab - slab);
#ifdef MADV_HUGEPAGE
  // Where huge pages are off or refused, the slab is ordinary memory.
  (void)madvise(reinterpret_cast<void*>(slab), kSlab, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<std::byte*>(slab);
}

void freeSlab(std::byte* slab) noexcept {
  munmap(slab, kSlab);
}
}  // namespace

void SampleStore::takeGenerations() {
  generation_ = generationCounter.fetch_add(kGenerationBlock, std::memory_order_relaxed) + 1;
  generationsEnd_ = generation_ + kGenerationBlock - 1;
}

bool SampleStore::inSlab(const Chunk* c) const noexcept {
  const auto* p = reinterpret_cast<const std::byte*>(c);
  auto s = std::upper_bound(slabs_.begin(), slabs_.end(), p, std::less<>());
  return s != slabs_.begin() && p < *(s - 1) + kSlabBytes;
}

void SampleStore::freeChunks() noexcept {
  auto freeSingle = [&](Chunk* c) {
    if (c != nullptr && !inSlab(c)) delete c;
  };
  for (auto& chunks : chunks_)
    for (Chunk* c : chunks) freeSingle(c);
  for (Chunk* c : spares_) freeSingle(c);
  for (std::byte* slab : slabs_) freeSlab(slab);
  for (auto& chunks : chunks_) chunks.clear();
  spares_.clear();
  slabs_.clear();
  openSlab_ = nullptr;
  openNext_ = 0;
  allocatedChunks_ = singles_ = 0;
}

void SampleStore::reset() noexcept {
  beforeChange();
  freeChunks();
  std::vector<Chunk*>().swap(spares_);
  std::vector<std::byte*>().swap(slabs_);
  clearBounds();
}

// Room for every chunk is kept in spares_ (see newChunk), so that moving them there allocates
// nothing: a reset that failed half way would leave samples of the replaced data behind.
void SampleStore::resetKeepingChunks() noexcept {
  beforeChange();
  assert(spares_.capacity() >= allocatedChunks_);
  for (auto& chunks : chunks_) {
    for (Chunk* c : chunks)
      if (c != nullptr) spares_.push_back(c);
    chunks.clear();
  }
  std::sort(spares_.begin(), spares_.end(), std::greater<>());  // taken from the back
  clearBounds();
}

void SampleStore::clearBounds() noexcept {
  kapazitaet_ = 0;
  for (auto& generations : chunkGenerations_) generations.clear();
  nextGeneration();
  resetGeneration_ = generation_;
}

// Frees the spare singles and every slab that holds only spares and chunks never handed out.
// The rooms stay: they are one pointer per chunk or slab still held.
void SampleStore::releaseSpares() noexcept {
  beforeChange();
  if (spares_.empty()) return;
  std::sort(spares_.begin(), spares_.end(), std::less<>());
  auto spare = spares_.begin();
  auto address = [](const Chunk* c) { return reinterpret_cast<const std::byte*>(c); };
  auto freeSingle = [&](Chunk*& c) {
    delete c;
    c = nullptr;
    --singles_;
    --allocatedChunks_;
  };
  for (std::byte*& slab : slabs_) {
    for (; spare != spares_.end() && address(*spare) < slab; ++spare) freeSingle(*spare);  // below the slab
    auto end = spare;
    while (end != spares_.end() && address(*end) < slab + kSlabBytes) ++end;
    const std::size_t neverHanded = slab == openSlab_ ? kChunksPerSlab - openNext_ : 0;
    const auto spares = static_cast<std::size_t>(end - spare);
    if (spares + neverHanded == kChunksPerSlab) {
      std::fill(spare, end, nullptr);
      allocatedChunks_ -= spares;
      if (slab == openSlab_) openSlab_ = nullptr;
      freeSlab(slab);
      slab = nullptr;
    }
    spare = end;
  }
  for (; spare != spares_.end(); ++spare) freeSingle(*spare);
  spares_.erase(std::remove(spares_.begin(), spares_.end(), nullptr), spares_.end());
  std::reverse(spares_.begin(), spares_.end());  // taken from the back, lowest first
  slabs_.erase(std::remove(slabs_.begin(), slabs_.end(), nullptr), slabs_.end());
}

void SampleStore::grow() {
  beforeChange();
  kapazitaet_ = add32(kapazitaet_, kGrowth);
}

// A chunk never handed out, all zero.
SampleStore::Chunk* SampleStore::freshChunk() {
  if (allocatedChunks_ < kSingleChunks) {
    auto* c = new Chunk();
    ++singles_;
    return c;
  }
  if (openSlab_ == nullptr || openNext_ == kChunksPerSlab) {
    if (slabs_.size() == slabs_.capacity()) slabs_.reserve(2 * slabs_.size() + 8);
    std::byte* slab = allocateSlab();
    slabs_.insert(std::upper_bound(slabs_.begin(), slabs_.end(), slab, std::less<>()), slab);
    openSlab_ = slab;
    openNext_ = 0;
  }
  return new (openSlab_ + kSlabStride * openNext_++) Chunk();
}

SampleStore::Chunk& SampleStore::newChunk(std::size_t trend, std::size_t index) {
  auto& chunks = chunks_[trend];
  if (index >= chunks.size()) chunks.resize(index + 1, nullptr);
  auto& generations = chunkGenerations_[trend];
  if (index >= generations.size()) generations.resize(index + 1, 0);
  if (chunks[index] == nullptr) {
    if (spares_.empty()) {
      if (spares_.capacity() <= allocatedChunks_) spares_.reserve(2 * allocatedChunks_ + 8);
      chunks[index] = freshChunk();
      ++allocatedChunks_;
    } else {
      chunks[index] = spares_.back();
      spares_.pop_back();
      // Every field is a number, for which all bits zero is 0.
      std::memset(static_cast<void*>(chunks[index]), 0, sizeof(Chunk));
    }
  }
  generations[index] = generation_;
  return *chunks[index];
}

std::size_t SampleStore::allocatedBytes() const {
  std::size_t bytes = 0;
  for (const auto& chunks : chunks_) bytes += chunks.capacity() * sizeof(Chunk*);
  bytes += spares_.capacity() * sizeof(Chunk*) + slabs_.capacity() * sizeof(std::byte*);
  return bytes + singles_ * sizeof(Chunk) + slabs_.size() * kSlabBytes;
}

}  // namespace vorel
