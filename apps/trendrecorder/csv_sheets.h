#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "pgstore/store_choice.h"
#include "shiftstore/shift_store.h"

// Sheets as CSV files named <N>_<number><sheet>.csv: texts are always quoted, numbers never,
// and a REAL always shows a decimal point or exponent, so that the types survive a round trip.
namespace trendrecorder {

struct CsvField {
  std::string text;
  bool quoted = false;
};
using CsvRow = std::vector<CsvField>;

// Where a field stands: the line it begins on, and its cell (row and column from 1).
struct CsvPlace {
  std::int64_t line = 1;
  std::int32_t row = 1;
  std::int32_t column = 1;
};

// The most a sheet's CSV file may hold; the reader refuses more as soon as it meets it.
inline constexpr std::int32_t kMaxCsvRows = 1048576;
inline constexpr std::int32_t kMaxCsvColumns = 16384;
inline constexpr std::size_t kMaxCsvFieldBytes = 1 << 20;

// Hands every field to `onField` as soon as it is read, so that memory holds one field at a
// time. A malformed file or a limit passed raises std::runtime_error naming the file, line and
// column.
void readCsv(std::istream& in, const std::string& fileName,
             const std::function<void(const CsvPlace&, CsvField&)>& onField);
// The whole content at once, as rows of fields.
std::vector<CsvRow> parseCsv(const std::string& content, const std::string& fileName);
std::string csvValue(const vorel::StoredValue& value);
// Quoted fields are texts; unquoted ones numbers where they read as one, else texts. A number the
// store cannot hold as it stands (nan, infinities, beyond the range of its type) raises
// std::invalid_argument with the reason rather than being changed.
vorel::StoredValue storedFromField(const CsvField& field);
// "file, line L, column C"
std::string csvPlaceText(const std::string& fileName, const CsvPlace& place);

// Answers the number of files written. Every cell that a CSV file cannot hold is named on the
// standard error, the rest written, and then a std::runtime_error says how many were left out.
int exportSheets(vorel::StoreReader& store, const std::filesystem::path& dir);
// All files in one transaction; each replaces its sheet. Answers the number of files read.
int importSheets(vorel::StoreWriter& store, const std::filesystem::path& dir);

}  // namespace trendrecorder
