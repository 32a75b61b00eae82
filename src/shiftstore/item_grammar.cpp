/*
 * Parses an item name from its last "!" outwards: the sheet letter and shift number are read
 * backwards from it, the network name is what remains in front, and the cell range follows it. Any
 * mismatch ends the parse with nullopt, so no partly filled result gets out. columnLetters is the
 * inverse of the column half of parseCell.
 */
#include "shiftstore/item_grammar.h"

#include <limits>

namespace vorel {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int letterValue(char c) {
  return (c >= 'a' ? c - 'a' : c - 'A') + 1;
}

// A decimal number of at least one digit that fits a positive 32-bit integer.
std::optional<std::int32_t> parsePositive(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the input is.
    // Leading zeros pass: "007" gives 7.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

struct Cell {
  std::int32_t row, column;
};

std::optional<Cell> parseCell(std::string_view text) {
  std::size_t letters = 0;
  while (letters < text.size() && isLetter(text[letters])) ++letters;
  if (letters == 0 || letters > 3) return std::nullopt;
  std::int32_t column = 0;
  // Base 26 with digits 1 to 26 and no zero: "AB" gives 1 * 26 + 2 = 28.
  for (std::size_t i = 0; i < letters; ++i) column = column * 26 + letterValue(text[i]);
  auto row = parsePositive(text.substr(letters));
  if (!row) return std::nullopt;
  return Cell{*row, column};
}

}  // namespace

std::optional<ParsedItem> parseItem(std::string_view item) {
  // The range holds no "!", so the last one ends the sheet part.
  const std::size_t bang = item.rfind('!');
  // The shortest name before the "!" takes four characters, as in "L_1t"; this also keeps the
  // index bang - 1 valid.
  if (bang == std::string_view::npos || bang < 4) return std::nullopt;
  const std::string_view range = item.substr(bang + 1);
  const char sheet = item[bang - 1];
  ParsedItem parsed;
  if (sheet == 't' || sheet == 'T') {
    parsed.sheet = 't';
  } else if (sheet == 'd' || sheet == 'D') {
    parsed.sheet = 'd';
  } else {
    return std::nullopt;
  }
  std::size_t digitsBegin = bang - 1;
  while (digitsBegin > 0 && isDigit(item[digitsBegin - 1])) --digitsBegin;
  // Needs at least one digit, a "_" before it and a non-empty network: "Linie_2_1d" splits into
  // "Linie_2" and 1.
  if (digitsBegin == bang - 1 || digitsBegin < 2 || item[digitsBegin - 1] != '_') return std::nullopt;
  auto number = parsePositive(item.substr(digitsBegin, bang - 1 - digitsBegin));
  if (!number) return std::nullopt;
  parsed.number = *number;
  parsed.network = std::string(item.substr(0, digitsBegin - 1));

  const std::size_t dash = range.find('-');
  auto first = parseCell(range.substr(0, dash));
  if (!first) return std::nullopt;
  Cell last = *first;
  // Without a dash the range is one cell, first and last alike. A reversed range is accepted as
  // written.
  if (dash != std::string_view::npos) {
    auto second = parseCell(range.substr(dash + 1));
    if (!second) return std::nullopt;
    last = *second;
  }
  parsed.firstRow = first->row;
  parsed.firstColumn = first->column;
  parsed.lastRow = last.row;
  parsed.lastColumn = last.column;
  return parsed;
}

std::string columnLetters(std::int32_t column) {
  std::string letters;
  while (column > 0) {
    // Subtracting 1 makes Z come out as 25 instead of 0 with a carry: 28 gives "B", then 1 gives
    // "A", so "AB".
    const int rest = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rest));
    column = (column - 1) / 26;
  }
  return letters;
}

}  // namespace vorel
