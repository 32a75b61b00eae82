#pragma once
// The writers that decode stored records straight into packed replies, shared by the reader's own
// reads and its read-ahead thread.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/variant.h"
#include "shiftstore/item_grammar.h"
#include "shiftstore/reader_connection.h"
#include "shiftstore/row_block.h"

namespace vorel::replies {

// The layout-2 records of a workbook's sheet between two blocks; the workbook's row alone
// (a NULL block) where it holds none of them.
inline constexpr const char* kBlockRangeQuery =
    "SELECT m.id, b.block, b.cells FROM mappe AS m"
    " LEFT JOIN row_block AS b ON b.mappe = m.id AND b.blatt = ?3"
    " AND b.block BETWEEN ?4 AND ?5 WHERE m.netz = ?1 AND m.nummer = ?2";

inline std::string_view blobOf(sqlite3_stmt* s, int column) {
  const void* bytes = sqlite3_column_blob(s, column);
  return std::string_view(static_cast<const char*>(bytes != nullptr ? bytes : ""),
                          static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// Passes on the cells inside the item's range, each to the visitor's method of its type. The
// bounds are kept here, so that the visitor's writes cannot make them be read again.
template <class Visitor>
struct InRange {
  Visitor& visitor;
  const std::int32_t firstRow, lastRow, firstColumn, lastColumn;
  const bool allFour;  // columns A to D inside
  InRange(Visitor& v, const ParsedItem& item)
      : visitor(v),
        firstRow(item.firstRow),
        lastRow(item.lastRow),
        firstColumn(item.firstColumn),
        lastColumn(item.lastColumn),
        allFour(item.firstColumn <= 1 && item.lastColumn >= 4) {}
  bool inside(std::int64_t row, std::int64_t column) const {
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
  }
  [[gnu::always_inline]] void integer(std::int32_t row, std::int32_t column, std::int64_t v) {
    if (inside(row, column)) visitor.integer(row, column, v);
  }
  [[gnu::always_inline]] void real(std::int32_t row, std::int32_t column, double v) {
    if (inside(row, column)) visitor.real(row, column, v);
  }
  [[gnu::always_inline]] void text(std::int32_t row, std::int32_t column, std::string_view v) {
    if (inside(row, column)) visitor.text(row, column, v);
  }
  // Cells A to D of one row, as the decoder reads the common row.
  [[gnu::always_inline]] void ordinary(std::int32_t row, std::string_view time, std::int64_t counter,
                                       std::int64_t trend, double value) {
    if constexpr (requires { visitor.ordinary(row, time, counter, trend, value); }) {
      if (allFour && row >= firstRow && row <= lastRow)
        return visitor.ordinary(row, time, counter, trend, value);
    }
    text(row, 1, time);
    integer(row, 2, counter);
    integer(row, 3, trend);
    real(row, 4, value);
  }
  void cell(std::int32_t row, std::int32_t column, const CellView& v) {
    switch (v.kind) {
      case CellView::Kind::Integer:
        return integer(row, column, v.integer);
      case CellView::Kind::Real:
        return real(row, column, v.real);
      case CellView::Kind::Text:
        return text(row, column, v.text);
      case CellView::Kind::Empty:
        break;
    }
  }
};

// A stored integer as a reply holds it: a 32-bit integer, or a double where it does not fit.
template <class Put32, class PutDouble>
[[gnu::always_inline]] inline void putInteger(std::int64_t v, Put32&& put32, PutDouble&& putDouble) {
  if (v >= INT32_MIN && v <= INT32_MAX)
    put32(static_cast<std::int32_t>(v));
  else
    putDouble(static_cast<double>(v));
}

// The cells of a packed reply that spans exactly the item's range, each written straight to its slot.
struct PackedReply {
  CellArray::PackedWriter cells;
  const std::int32_t firstRow, firstColumn;
  const std::size_t rows;
  PackedReply(CellArray& reply, const ParsedItem& item)
      : cells(reply),
        firstRow(item.firstRow),
        firstColumn(item.firstColumn),
        rows(static_cast<std::size_t>(reply.rows())) {}
  std::size_t at(std::int32_t row, std::int32_t column) const {
    return static_cast<std::size_t>(column - firstColumn) * rows + static_cast<std::size_t>(row - firstRow);
  }
  [[gnu::always_inline]] void integer(std::int32_t row, std::int32_t column, std::int64_t v) {
    const std::size_t i = at(row, column);
    putInteger(
        v, [&](std::int32_t n) { cells.int32(i, n); }, [&](double d) { cells.number(i, d); });
  }
  [[gnu::always_inline]] void real(std::int32_t row, std::int32_t column, double v) {
    cells.number(at(row, column), v);
  }
  [[gnu::always_inline]] void text(std::int32_t row, std::int32_t column, std::string_view v) {
    cells.text(at(row, column), v);
  }
  // Columns A to D of one row, all inside the reply: one record for the four where the counter
  // fits 32 bits (the trend always does), else one index for the four cells.
  [[gnu::always_inline]] void ordinary(std::int32_t row, std::string_view time, std::int64_t counter,
                                       std::int64_t trend, double value) {
    const std::size_t i = at(row, 1);
    if (counter >= INT32_MIN && counter <= INT32_MAX) [[likely]] {
      cells.sampleRow(i, time.data(), static_cast<std::int32_t>(counter), static_cast<std::int32_t>(trend),
                      value);
      return;
    }
    cells.text(i, time);
    putInteger(
        counter, [&](std::int32_t n) { cells.int32(i + rows, n); },
        [&](double d) { cells.number(i + rows, d); });
    putInteger(
        trend, [&](std::int32_t n) { cells.int32(i + 2 * rows, n); },
        [&](double d) { cells.number(i + 2 * rows, d); });
    cells.number(i + 3 * rows, value);
  }
};

// The rows before `split` to one reply, the rest to the next.
struct TwoReplies {
  InRange<PackedReply>& first;
  InRange<PackedReply>& second;
  const std::int32_t split;
  [[gnu::always_inline]] void integer(std::int32_t row, std::int32_t column, std::int64_t v) {
    row < split ? first.integer(row, column, v) : second.integer(row, column, v);
  }
  [[gnu::always_inline]] void real(std::int32_t row, std::int32_t column, double v) {
    row < split ? first.real(row, column, v) : second.real(row, column, v);
  }
  [[gnu::always_inline]] void text(std::int32_t row, std::int32_t column, std::string_view v) {
    row < split ? first.text(row, column, v) : second.text(row, column, v);
  }
  [[gnu::always_inline]] void ordinary(std::int32_t row, std::string_view time, std::int64_t counter,
                                       std::int64_t trend, double value) {
    row < split ? first.ordinary(row, time, counter, trend, value)
                : second.ordinary(row, time, counter, trend, value);
  }
};

// Which of the consecutive replies of `rows` rows each from `firstRow` on the record of `block`
// holds rows of: the first and the last, at most `lastReply`. A block is shorter than a reply, so
// they are one reply or two neighbours.
struct RepliesReached {
  int first, last;
};
inline RepliesReached repliesReached(std::int64_t block, std::int32_t firstRow, std::int32_t rows,
                                     int lastReply) {
  const std::int64_t from = std::max<std::int64_t>(rowblock::firstRowOf(block), firstRow);
  const std::int64_t to = rowblock::firstRowOf(block) + rowblock::kRowsPerBlock - 1;
  return {static_cast<int>((from - firstRow) / rows),
          static_cast<int>(std::min<std::int64_t>((to - firstRow) / rows, lastReply))};
}

// A record decoded once into the reply it reaches first and, where it holds rows of the next one
// too (`nextRange` not null), each of those rows into that one.
[[gnu::always_inline]] inline rowblock::Damage decodeRecord(std::string_view bytes, std::int64_t block,
                                                            const ParsedItem& range, CellArray& cells,
                                                            const ParsedItem* nextRange,
                                                            CellArray* nextCells) {
  PackedReply packed(cells, range);
  InRange<PackedReply> inRange(packed, range);
  if (nextRange == nullptr) return rowblock::decodeCells<true>(bytes, block, inRange);
  PackedReply nextPacked(*nextCells, *nextRange);
  InRange<PackedReply> nextInRange(nextPacked, *nextRange);
  TwoReplies both{inRange, nextInRange, nextRange->firstRow};
  return rowblock::decodeCells<true>(bytes, block, both);
}

}  // namespace vorel::replies
