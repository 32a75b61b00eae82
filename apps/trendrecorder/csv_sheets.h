#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "shiftstore/shift_store.h"

// Sheets as CSV files named <N>_<number><sheet>.csv: texts are always quoted, numbers never,
// and a REAL always shows a decimal point or exponent, so that the types survive a round trip.
namespace trendrecorder {

struct CsvField {
  std::string text;
  bool quoted = false;
};
using CsvRow = std::vector<CsvField>;

// Raises std::runtime_error naming the line of a malformed file.
std::vector<CsvRow> parseCsv(const std::string& content, const std::string& fileName);
std::string csvValue(const vorel::StoredValue& value);
vorel::StoredValue storedFromField(const CsvField& field);

// Answers the number of files written. Every cell that a CSV file cannot hold is named on the
// standard error, the rest written, and then a std::runtime_error says how many were left out.
int exportSheets(vorel::ShiftStoreReader& store, const std::filesystem::path& dir);
// All files in one transaction; each replaces its sheet. Answers the number of files read.
int importSheets(vorel::ShiftStoreWriter& store, const std::filesystem::path& dir);

}  // namespace trendrecorder
