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
  EXPECT_LT(store.allocatedBytes(), 1024u);
}

}  // namespace
}  // namespace vorel
