/*
 * Turns the edited cells of one block into the byte record that decodeCells reads back, and words
 * the damage decodeCells finds. A writer changes cells through put, which keeps each row sorted by
 * column and free of empty values; encode relies on both, since it stores columns as steps from
 * the previous one. No state is kept between calls.
 */
#include "shiftstore/row_block.h"

#include <algorithm>

namespace vorel::rowblock {
namespace {

// Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02.
void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

}  // namespace

std::string describe(const Damage& damage) {
  using Rule = Damage::Rule;
  const std::string row = std::to_string(damage.row);
  switch (damage.rule) {
    case Rule::None:
      break;
    case Rule::OffsetBeyondBlock:
      return "row offset " + std::to_string(damage.value) + " beyond the block";
    case Rule::RowOutOfOrder:
      return "row " + row + " out of order";
    case Rule::RowBeyondSheet:
      return "row " + row + " beyond the sheet";
    case Rule::TruncatedCount:
      return "truncated cell count";
    case Rule::CountDoesNotFit:
      return "cell count " + std::to_string(damage.value) + " does not fit the record";
    case Rule::BadColumn:
      return "bad column in row " + row;
    case Rule::TruncatedCell:
      return "truncated cell in row " + row;
    case Rule::TruncatedInteger:
      return "truncated integer in row " + row;
    case Rule::TruncatedReal:
      return "truncated real in row " + row;
    case Rule::TextBeyondRecord:
      return "text beyond the record in row " + row;
    case Rule::UnknownType:
      return "unknown cell type " + std::to_string(damage.value) + " in row " + row;
  }
  return "no damage";
}

std::string encode(const Block& block) {
  std::string out;
  for (int offset = 0; offset < kRowsPerBlock; ++offset) {
    const auto& row = block.rows[static_cast<std::size_t>(offset)];
    // The decoder rejects a cell count of 0, so a row without cells must leave no trace.
    if (row.empty()) continue;
    out += static_cast<char>(offset);
    putVarint(out, row.size());
    std::int32_t previous = 0;
    for (const auto& [column, value] : row) {
      // Columns 1, 2, 5 are stored as 1, 1, 3; a step of 0 would be read as damage.
      putVarint(out, static_cast<std::uint64_t>(column - previous));
      previous = column;
      if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out += static_cast<char>(kInteger);
        // Zigzag keeps small negatives short: -3 becomes 5, 3 becomes 6.
        putVarint(out, (static_cast<std::uint64_t>(*i) << 1) ^ static_cast<std::uint64_t>(*i >> 63));
      } else if (const auto* r = std::get_if<double>(&value)) {
        out += static_cast<char>(kReal);
        std::uint64_t bits = 0;
        std::memcpy(&bits, r, sizeof bits);
        // Lowest byte first whatever the machine's byte order, as littleEndianReal expects.
        for (int k = 0; k < 8; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
      } else if (const auto* t = std::get_if<std::string>(&value)) {
        out += static_cast<char>(kText);
        putVarint(out, t->size());
        out += *t;
      }
    }
  }
  return out;
}

void put(Block& block, std::int32_t row, std::int32_t column, StoredValue value) {
  // Row 130 lands at index 1 of block 2; the caller must pass the block that blockOf names.
  auto& cells = block.rows[static_cast<std::size_t>((row - 1) % kRowsPerBlock)];
  // Rows are mostly written left to right: the common case appends.
  auto it = cells.end();
  if (!cells.empty() && cells.back().first >= column)
    it = std::lower_bound(cells.begin(), cells.end(), column,
                          [](const auto& c, std::int32_t s) { return c.first < s; });
  const bool remove = std::holds_alternative<std::monostate>(value);
  if (it != cells.end() && it->first == column) {
    if (remove)
      cells.erase(it);
    else
      it->second = std::move(value);
  } else if (!remove) {
    // Inserting at the lower bound keeps the columns ascending; removing an absent cell changes
    // nothing.
    cells.insert(it, {column, std::move(value)});
  }
}

}  // namespace vorel::rowblock
