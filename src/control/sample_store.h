#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/error.h"

namespace vorel {

// One sample of one trend.
struct Datensatz {
  double Zeitpunkt = 0.0;     // OLE date
  std::int32_t Zaehler = 0;   // cycle counter
  double Wert = 0.0;          // measured value
  std::int32_t Sekunden = 0;  // position on the time axis
  std::int32_t Takte = 0;     // position on the cycle axis
  std::int16_t Status = 0;    // 0 sample, 68 shift start, else an error code
  friend bool operator==(const Datensatz&, const Datensatz&) = default;
};

// The sample store `Daten`: trends 0 to 5 by entries 0 to Kapazitaet. Kapazitaet, the observable
// upper bound, grows in steps of 1000 as before, but the storage behind it grows in fixed chunks
// allocated on first write, so that growing never copies what is stored (amortised constant time
// per entry) and entries never written cost no memory. Fields are kept column by column so that
// the plotting loop reads only what it needs. A large store takes its chunks from slabs of huge
// pages: a whole-span redraw reads a little of every chunk, which in small pages costs a TLB miss
// each.
class SampleStore {
 public:
  static constexpr int kTrends = 6;
  static constexpr std::int32_t kChunkShift = 12;
  static constexpr std::int32_t kChunkSize = 1 << kChunkShift;
  static constexpr std::int32_t kGrowth = 1000;

  struct Chunk {
    std::array<double, kChunkSize> Zeitpunkt{};
    std::array<double, kChunkSize> Wert{};
    std::array<std::int32_t, kChunkSize> Zaehler{};
    std::array<std::int32_t, kChunkSize> Sekunden{};
    std::array<std::int32_t, kChunkSize> Takte{};
    std::array<std::int16_t, kChunkSize> Status{};
  };

  SampleStore() { reset(); }
  ~SampleStore() {
    beforeChange();
    freeChunks();
  }
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;

  // Bounds (0 to 5, 0 to 0), every entry zero.
  void reset() noexcept;
  // The same, but the chunks stay allocated as spares that the next writes reuse, cleared: a reload
  // that refills the store then touches no fresh pages. releaseSpares() frees those left unused.
  // Neither allocates, so neither can fail half way.
  // The spares are reused lowest address first, so that those left over fill whole slabs, which
  // releaseSpares() frees; spares sharing a slab with stored chunks stay for the next writes.
  void resetKeepingChunks() noexcept;
  void releaseSpares() noexcept;
  std::int32_t Kapazitaet() const { return kapazitaet_; }
  // Kapazitaet grows by 1000; raises 6 when it would pass the 32-bit range.
  void grow();

  // Bounds-checked access: trend 0 to 5, entry 0 to Kapazitaet, else error 9. Inline: the reload
  // reads and writes every entry through them.
  Datensatz get(int trend, std::int32_t entry) const {
    check(trend, entry);
    const Chunk* c = chunk(trend, entry >> kChunkShift);
    if (c == nullptr) return {};
    const std::size_t i = static_cast<std::size_t>(entry & (kChunkSize - 1));
    return Datensatz{c->Zeitpunkt[i], c->Zaehler[i], c->Wert[i], c->Sekunden[i], c->Takte[i], c->Status[i]};
  }
  void put(int trend, std::int32_t entry, const Datensatz& r) {
    check(trend, entry);
    Chunk& c = writable(trend, entry);
    const std::size_t i = static_cast<std::size_t>(entry & (kChunkSize - 1));
    c.Zeitpunkt[i] = r.Zeitpunkt;
    c.Zaehler[i] = r.Zaehler;
    c.Wert[i] = r.Wert;
    c.Sekunden[i] = r.Sekunden;
    c.Takte[i] = r.Takte;
    c.Status[i] = r.Status;
  }
  // The chunk holding `entry` of `trend`, made writable, for a writer of many entries: one
  // change of the generations stands for all its writes to the chunk until the store is read.
  Chunk& chunkForWriting(int trend, std::int32_t entry) {
    check(trend, entry);
    return writable(trend, entry);
  }
  void check(int trend, std::int32_t entry) const {
    if (trend < 0 || trend >= kTrends || entry < 0 || entry > kapazitaet_)
      raiseError(err::kSubscriptOutOfRange);
  }

  // The chunk holding entries [index * kChunkSize, (index + 1) * kChunkSize), or null when none of
  // them was written (all zero).
  const Chunk* chunk(int trend, std::int32_t index) const {
    const auto& chunks = chunks_[static_cast<std::size_t>(trend)];
    return static_cast<std::size_t>(index) < chunks.size() ? chunks[static_cast<std::size_t>(index)]
                                                           : nullptr;
  }

  // The chunks one by one, and the slabs whole (where huge pages are on, a slab is resident as soon
  // as one of its chunks is written).
  std::size_t allocatedBytes() const;
  // The part of it in slabs, which are mapped apart from the heap.
  std::size_t slabBytes() const { return slabs_.size() * kSlabBytes; }

  // Beyond this many chunks (31 MB), chunks come from slabs of kSlabBytes, aligned to and advised
  // as a huge page: a small store's memory stays what it writes, and the slab a store fills only
  // in part (resident whole where huge pages are on) adds at most a sixteenth to a large one.
  static constexpr std::size_t kSingleChunks = 256;
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
  static constexpr std::size_t kChunksPerSlab = kSlabBytes / sizeof(Chunk);

  // Readers on other threads, told before every change: they stop reading before it, so that
  // the store's owner needs no lock to write. Set only while such readers may run.
  struct ConcurrentReaders {
    virtual void finishReading() noexcept = 0;

   protected:
    ~ConcurrentReaders() = default;
  };
  void setConcurrentReaders(ConcurrentReaders* readers) noexcept { readers_ = readers; }

  // Bumped by every change, so that readers may cache what they derived from the entries.
  std::uint64_t generation() const { return generation_; }
  // Bumped by every reset only, and the generation of a chunk's last write (0: never written), so
  // that a cache of chunks survives appends to other chunks.
  std::uint64_t resetGeneration() const { return resetGeneration_; }
  std::uint64_t chunkGeneration(int trend, std::int32_t index) const {
    const auto& g = chunkGenerations_[static_cast<std::size_t>(trend)];
    return static_cast<std::size_t>(index) < g.size() ? g[static_cast<std::size_t>(index)] : 0;
  }

 private:
  void beforeChange() noexcept {
    if (readers_ != nullptr) [[unlikely]] {
      ConcurrentReaders* r = readers_;
      readers_ = nullptr;
      r->finishReading();
    }
  }
  Chunk& writable(int trend, std::int32_t entry) {
    beforeChange();
    nextGeneration();
    const auto t = static_cast<std::size_t>(trend);
    const auto index = static_cast<std::size_t>(entry >> kChunkShift);
    auto& chunks = chunks_[t];
    if (index >= chunks.size() || chunks[index] == nullptr) return newChunk(t, index);
    chunkGenerations_[t][index] = generation_;
    return *chunks[index];
  }
  Chunk& newChunk(std::size_t trend, std::size_t index);
  Chunk* freshChunk();
  bool inSlab(const Chunk* c) const noexcept;
  void freeChunks() noexcept;
  void clearBounds() noexcept;
  // Generations are taken from a process-wide counter in blocks, so that a change costs no
  // atomic operation and a generation still never repeats across stores.
  void nextGeneration() {
    if (++generation_ == generationsEnd_) takeGenerations();
  }
  void takeGenerations();
  std::int32_t kapazitaet_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t generationsEnd_ = 1;  // the first change takes a block
  std::uint64_t resetGeneration_ = 0;
  // Chunks are owned by the store: one by one from the heap (singles_ of them) or inside slabs_.
  std::array<std::vector<Chunk*>, kTrends> chunks_;
  std::vector<Chunk*> spares_;       // written before, so cleared on reuse
  std::size_t allocatedChunks_ = 0;  // in chunks_ and spares_
  std::size_t singles_ = 0;
  std::vector<std::byte*> slabs_;  // by address
  std::byte* openSlab_ = nullptr;  // the slab whose chunks from openNext_ on were never handed out
  std::size_t openNext_ = 0;
  std::array<std::vector<std::uint64_t>, kTrends> chunkGenerations_;
  ConcurrentReaders* readers_ = nullptr;
};

}  // namespace vorel
