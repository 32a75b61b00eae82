#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "control/sample_store.h"

// Allocation that a test can make fail: while `failAllocations` is set, operator new throws.
namespace {
bool failAllocations = false;
void* allocate(std::size_t n) {
  if (failAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return failAllocations ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return failAllocations ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace vorel {
namespace {

struct AllocationsFail {
  AllocationsFail() { failAllocations = true; }
  ~AllocationsFail() { failAllocations = false; }
};

TEST(SampleStoreTest, BoundsFollowKapazitaetAndGrowthKeepsEntries) {
  SampleStore store;
  EXPECT_EQ(store.Kapazitaet(), 0);
  EXPECT_EQ(store.get(5, 0), Datensatz{});
  EXPECT_THROW(store.get(1, 1), RuntimeError);
  EXPECT_THROW(store.get(6, 0), RuntimeError);
  EXPECT_THROW(store.put(1, -1, {}), RuntimeError);

  store.grow();
  Datensatz d{45000.25, 17, 3.5, 60, 2, 68};
  store.put(1, 999, d);
  store.grow();
  EXPECT_EQ(store.Kapazitaet(), 2000);
  EXPECT_EQ(store.get(1, 999), d);
  EXPECT_EQ(store.get(1, 2000), Datensatz{});
  EXPECT_EQ(store.get(2, 999), Datensatz{});  // unwritten entries read as zero

  store.reset();
  EXPECT_EQ(store.Kapazitaet(), 0);
  EXPECT_EQ(store.get(1, 0), Datensatz{});
  EXPECT_LT(store.allocatedBytes(), 1024u);  // the samples are released
}

TEST(SampleStoreTest, MemoryGrowsWithWrittenEntriesOnly) {
  SampleStore store;
  for (int i = 0; i < 600; ++i) store.grow();
  std::size_t empty = store.allocatedBytes();
  for (std::int32_t e = 0; e < 600000; ++e) store.put(3, e, Datensatz{1.0, e, 2.0, e, e, 0});
  double perEntry = static_cast<double>(store.allocatedBytes() - empty) / 600000.0;
  EXPECT_LT(perEntry, 32.0);
  EXPECT_EQ(store.get(3, 599999).Zaehler, 599999);
}

TEST(SampleStoreTest, ReusedChunksReadAsZeroAndSparesAreReleased) {
  SampleStore store;
  for (int i = 0; i < 20; ++i) store.grow();
  for (std::int32_t e = 0; e < 20000; ++e) store.put(2, e, Datensatz{1.5, e, 2.5, e, e, 68});
  const std::size_t filled = store.allocatedBytes();

  store.resetKeepingChunks();
  EXPECT_EQ(store.Kapazitaet(), 0);
  EXPECT_EQ(store.chunk(2, 0), nullptr);
  EXPECT_GE(store.allocatedBytes(), filled);  // kept as spares, and counted
  for (int i = 0; i < 20; ++i) store.grow();
  // A spare taken by another trend and at another position holds none of the old samples.
  store.put(4, 12345, Datensatz{9.0, 1, 0.0, 0, 0, 0});
  for (std::int32_t e : {0, 12344, 12346, 16383}) EXPECT_EQ(store.get(4, e), Datensatz{}) << e;
  EXPECT_EQ(store.get(2, 100), Datensatz{});
  EXPECT_EQ(store.get(4, 12345).Zeitpunkt, 9.0);

  store.releaseSpares();
  EXPECT_LT(store.allocatedBytes(), filled / 2);
  EXPECT_EQ(store.get(4, 12345).Zeitpunkt, 9.0);
  store.reset();
  EXPECT_LT(store.allocatedBytes(), 1024u);
}

constexpr std::int32_t kChunk = SampleStore::kChunkSize;

// Distinct in every field, so that chunks overlapping in a slab would show.
Datensatz marked(int trend, std::int32_t entry, int round) {
  const double d = trend * 1e7 + entry + round * 0.5;
  return Datensatz{
      d, entry ^ round, -d, entry + trend, entry - trend, static_cast<std::int16_t>(trend + round)};
}

// The first and last entry of each of `chunks` chunks of every trend, the trends in turn, so that
// each slab holds chunks of several trends.
void writeEdges(SampleStore& store, std::int32_t chunks, int round) {
  while (store.Kapazitaet() < chunks * kChunk) store.grow();
  for (std::int32_t c = 0; c < chunks; ++c)
    for (int t = 0; t < SampleStore::kTrends; ++t) {
      store.put(t, c * kChunk, marked(t, c * kChunk, round));
      store.put(t, c * kChunk + kChunk - 1, marked(t, c * kChunk + kChunk - 1, round));
    }
}

void expectEdges(const SampleStore& store, std::int32_t chunks, int round) {
  for (int t = 0; t < SampleStore::kTrends; ++t)
    for (std::int32_t c = 0; c < chunks; ++c)
      for (std::int32_t e : {c * kChunk, c * kChunk + 1, c * kChunk + kChunk - 1}) {
        const Datensatz want = e % kChunk == 1 ? Datensatz{} : marked(t, e, round);
        ASSERT_EQ(store.get(t, e), want) << "trend " << t << " entry " << e;
      }
}

// What a store of `chunks` chunks may hold at most: the chunks, the slab they partly fill, the
// room left at each slab's end, and the pointers.
std::size_t mostBytesFor(std::size_t chunks) {
  const std::size_t slabs = chunks / SampleStore::kChunksPerSlab + 1;
  return chunks * sizeof(SampleStore::Chunk) + SampleStore::kSlabBytes +
         slabs * (SampleStore::kSlabBytes % sizeof(SampleStore::Chunk)) + 64 * 1024;
}

// A large store's chunks share slabs: they must neither overlap nor leak old samples when reused,
// and the memory it reports must follow what it holds.
TEST(SampleStoreTest, LargeStoresKeepEveryChunkApartThroughReuseAndRelease) {
  SampleStore store;
  constexpr std::int32_t kLarge = 60;  // 360 chunks: past the singles, across several slabs
  writeEdges(store, kLarge, 0);
  expectEdges(store, kLarge, 0);
  const std::size_t chunks = static_cast<std::size_t>(kLarge) * SampleStore::kTrends;
  EXPECT_GE(store.allocatedBytes(), chunks * sizeof(SampleStore::Chunk));
  EXPECT_LE(store.allocatedBytes(), mostBytesFor(chunks));

  // Refilled with fewer chunks in another pattern: the spares read as zero where unwritten.
  store.resetKeepingChunks();
  EXPECT_GE(store.allocatedBytes(), chunks * sizeof(SampleStore::Chunk));
  constexpr std::int32_t kSmaller = 45;  // past the singles: a slab holds stored chunks and spares
  writeEdges(store, kSmaller, 1);
  expectEdges(store, kSmaller, 1);
  for (int t = 0; t < SampleStore::kTrends; ++t) EXPECT_EQ(store.chunk(t, kSmaller), nullptr);

  // The spares left are freed but for those sharing a slab with what is stored.
  store.releaseSpares();
  expectEdges(store, kSmaller, 1);
  const std::size_t kept = static_cast<std::size_t>(kSmaller) * SampleStore::kTrends;
  EXPECT_GE(store.allocatedBytes(), kept * sizeof(SampleStore::Chunk));
  EXPECT_LE(store.allocatedBytes(), mostBytesFor(kept) + SampleStore::kSlabBytes);

  // Growing again takes the kept spares and fresh slabs alike.
  writeEdges(store, kLarge, 2);
  expectEdges(store, kLarge, 2);
  EXPECT_LE(store.allocatedBytes(), mostBytesFor(chunks) + SampleStore::kSlabBytes);

  store.reset();
  EXPECT_LT(store.allocatedBytes(), 8192u);  // only the rooms of chunk pointers
  writeEdges(store, 3, 3);                   // small again: chunks one by one
  expectEdges(store, 3, 3);
}

// A reload's reset runs where memory may be short. Half done, it would leave samples of the data
// it replaces, and their Kapazitaet, behind for the reload to build on.
TEST(SampleStoreTest, ResetsCompleteWithoutAllocating) {
  SampleStore store;
  for (int i = 0; i < 20; ++i) store.grow();
  for (int t = 0; t < SampleStore::kTrends; ++t)
    for (std::int32_t e = 0; e < 20000; e += 7) store.put(t, e, Datensatz{1.5, e, 2.5, e, e, 0});
  const std::uint64_t before = store.resetGeneration();
  {
    AllocationsFail failing;
    store.resetKeepingChunks();
  }
  EXPECT_EQ(store.Kapazitaet(), 0);
  EXPECT_NE(store.resetGeneration(), before);
  for (int t = 0; t < SampleStore::kTrends; ++t) {
    EXPECT_EQ(store.chunk(t, 0), nullptr) << t;
    EXPECT_EQ(store.chunkGeneration(t, 0), 0u) << t;
  }

  // Refilled from the spares, then reset and released again, still without allocating.
  for (int i = 0; i < 20; ++i) store.grow();
  {
    AllocationsFail failing;
    for (std::int32_t e = 0; e < 20000; e += 5) store.put(1, e, Datensatz{3.0, e, 0.0, e, e, 0});
    store.resetKeepingChunks();
    store.releaseSpares();
    for (int i = 0; i < 5; ++i) store.grow();
    EXPECT_THROW(store.put(1, 0, Datensatz{}), std::bad_alloc);  // no spare left: a fresh chunk
    store.reset();
  }
  EXPECT_EQ(store.Kapazitaet(), 0);
  EXPECT_LT(store.allocatedBytes(), 8192u);  // only the rooms of chunk pointers
}

TEST(SampleStoreTest, LargeStoresResetAndReleaseWithoutAllocating) {
  SampleStore store;
  writeEdges(store, 50, 0);  // 300 chunks, past the singles into several slabs
  {
    AllocationsFail failing;
    store.resetKeepingChunks();
    writeEdges(store, 20, 1);  // from the spares only
    expectEdges(store, 20, 1);
    store.resetKeepingChunks();
    store.releaseSpares();  // nothing stored: every slab goes
    EXPECT_LT(store.allocatedBytes(), 8192u);
    EXPECT_THROW(store.put(0, 0, Datensatz{}), std::bad_alloc);
    store.reset();
  }
  EXPECT_EQ(store.Kapazitaet(), 0);
  EXPECT_LT(store.allocatedBytes(), 8192u);  // only the rooms of chunk pointers
}

}  // namespace
}  // namespace vorel
