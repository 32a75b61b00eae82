// The CSV import as a round trip: the bytes are one sheet's file, imported into a store and
// exported again. An import either refuses and leaves the sheet as it was, or every field it took
// exports as the same value of the same type, and nothing else appears.
//
// The bytes 0xF8 to 0xFF, which UTF-8 never uses, stand for number spellings at the edges of what
// a cell holds: the number parser is not instrumented, so the fuzzer would hardly find them.
#include <stdlib.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "csv_sheets.h"
#include "pgstore/store_choice.h"
#include "shiftstore/shift_store.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir, in, out;
  std::unique_ptr<vorel::StoreWriter> store;
  std::int64_t sheet = 0;

  Scratch() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "csv-import-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    in = dir / "in";
    out = dir / "out";
    fs::create_directories(in);
    store = vorel::openStoreWriter((dir / "store.db").string());
    sheet = store->workbook("L1", 1);
  }
  ~Scratch() {
    store.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

std::string expanded(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kTokens[8] = {"nan",  "inf",  "1e308",       "e-3", "9223372036854775807",
                                             "-0.0", "\r\n", "\xEF\xBB\xBF"};
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] >= 0xF8)
      text += kTokens[data[i] - 0xF8];
    else
      text += static_cast<char>(data[i]);
  }
  return text;
}

[[noreturn]] void finding(const char* what, std::size_t row, std::size_t column) {
  std::fprintf(stderr, "csv round trip: %s at row %zu, column %zu\n", what, row + 1, column + 1);
  std::abort();
}

vorel::StoredValue at(const std::vector<trendrecorder::CsvRow>& rows, std::size_t r, std::size_t c) {
  if (r >= rows.size() || c >= rows[r].size()) return std::monostate{};
  return trendrecorder::storedFromField(rows[r][c]);
}

// Doubles bit for bit, so that -0.0 and 0.0 differ too.
bool same(const vorel::StoredValue& a, const vorel::StoredValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a))
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const std::string content = expanded(data, size);
  scratch.store->clearSheet(scratch.sheet, 't');
  std::ofstream(scratch.in / "L1_1t.csv", std::ios::binary | std::ios::trunc) << content;

  try {
    trendrecorder::importSheets(*scratch.store, scratch.in);
  } catch (const std::exception&) {
    if (!scratch.store->cells(scratch.sheet, 't').empty()) finding("a refused import left cells", 0, 0);
    return 0;
  }
  const auto imported = trendrecorder::parseCsv(content, "input");

  std::error_code ignored;
  fs::remove_all(scratch.out, ignored);
  trendrecorder::exportSheets(*vorel::openStoreReader((scratch.dir / "store.db").string()), scratch.out);
  std::ifstream file(scratch.out / "L1_1t.csv", std::ios::binary);
  const std::string exportedText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto exported = trendrecorder::parseCsv(exportedText, "exported");

  const std::size_t rows = std::max(imported.size(), exported.size());
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t columns =
        std::max(r < imported.size() ? imported[r].size() : 0, r < exported.size() ? exported[r].size() : 0);
    for (std::size_t c = 0; c < columns; ++c)
      if (!same(at(imported, r, c), at(exported, r, c))) finding("a field exported changed", r, c);
  }
  return 0;
}
