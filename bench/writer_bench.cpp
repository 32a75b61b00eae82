// The recorder's own writes: a shift's rows of sample cells, stored one cell at a time inside one
// transaction per block of rows, as the machine writes them. Once through the StoreWriter
// interface the recorder holds (openStoreWriter), once on the SQLite writer itself, where the
// compiler may call the methods directly: the two differ only by the interface's calls.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pgstore/store_choice.h"
#include "shiftstore/shift_store.h"

namespace {

using namespace vorel;

constexpr std::int32_t kRows = 2000;
constexpr std::int32_t kRowsPerTransaction = 50;  // the live recorder's steps hold a few rows each

class ScratchStore {
 public:
  ScratchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "writer-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    file_ = (dir_ / "store.db").string();
  }
  ~ScratchStore() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& file() const { return file_; }

 private:
  std::filesystem::path dir_;
  std::string file_;
};

template <class Writer>
void writeShift(Writer& w, std::int64_t workbook, std::int64_t pass) {
  for (std::int32_t first = 13; first < 13 + kRows; first += kRowsPerTransaction) {
    w.transaction([&] {
      for (std::int32_t row = first; row < first + kRowsPerTransaction; ++row) {
        w.setStored(workbook, 't', row, 1, StoredValue(std::string("01.03.2024 06:00:00")));
        w.setStored(workbook, 't', row, 2, StoredValue(std::int64_t{row + pass}));
        w.setStored(workbook, 't', row, 3, StoredValue(std::int64_t{1 + row % 5}));
        w.setStored(workbook, 't', row, 4, StoredValue(0.5 * row + static_cast<double>(pass)));
        w.setStored(workbook, 't', row, 5, StoredValue(std::int64_t{0}));
      }
    });
  }
}

void BM_WritesThroughTheInterface(benchmark::State& state) {
  ScratchStore store;
  const std::unique_ptr<StoreWriter> opened = openStoreWriter(store.file());
  StoreWriter& w = *opened;
  const std::int64_t workbook = w.workbook("L1", 1);
  std::int64_t pass = 0;
  for (auto _ : state) writeShift(w, workbook, ++pass);
  state.SetItemsProcessed(state.iterations() * kRows * 5);
}

void BM_WritesOnTheFileWriter(benchmark::State& state) {
  ScratchStore store;
  ShiftStoreWriter w(store.file());
  const std::int64_t workbook = w.workbook("L1", 1);
  std::int64_t pass = 0;
  for (auto _ : state) writeShift(w, workbook, ++pass);
  state.SetItemsProcessed(state.iterations() * kRows * 5);
}

BENCHMARK(BM_WritesThroughTheInterface)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WritesOnTheFileWriter)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
