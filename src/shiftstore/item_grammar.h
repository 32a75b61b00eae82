#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Item names of the data-acquisition component: N_<number><sheet>!<range>, for example
// "L1_3t!A1-F12" or "Linie_2_1d!b19". N may itself contain "_"; the number is the one before
// the sheet letter.
namespace vorel {

struct ParsedItem {
  std::string network;      // network name
  std::int32_t number = 0;  // shift number, 1 = the running shift
  char sheet = 't';         // sheet, lower case: 't' or 'd'
  // 1-based cell bounds as written; first may lie after last (a reversed range).
  std::int32_t firstRow = 0, firstColumn = 0;
  std::int32_t lastRow = 0, lastColumn = 0;

  bool reversed() const { return lastRow < firstRow || lastColumn < firstColumn; }
  std::int64_t columns() const { return std::int64_t{lastColumn} - firstColumn + 1; }
  std::int64_t rows() const { return std::int64_t{lastRow} - firstRow + 1; }
  std::int64_t cellCount() const { return reversed() ? 0 : columns() * rows(); }

  bool operator==(const ParsedItem&) const = default;
};

// Column letters are limited to three (up to ZZZ) and rows to 1..2147483647.
inline constexpr std::int32_t kMaxColumn = 18278;

// Reads an item name; nullopt when it does not follow the grammar.
std::optional<ParsedItem> parseItem(std::string_view item);

// Column letters of a 1-based column ("A", "Z", "AA"), upper case.
std::string columnLetters(std::int32_t column);

}  // namespace vorel
