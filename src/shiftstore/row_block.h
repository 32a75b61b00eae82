#pragma once
// Layout 2 of the store: the cells of up to 64 consecutive sheet rows packed into one record.
// docs/store-layouts.md describes the bytes for programs that write a store of their own.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shiftstore/reader_connection.h"
#include "shiftstore/shift_store.h"

namespace vorel::rowblock {

inline constexpr std::int32_t kRowsPerBlock = 64;
// A rowid table: its leaves hold a record of up to ~4 KB whole even on 4 KB pages, where a
// WITHOUT ROWID table keeps only ~1 KB of it and spills the rest to an overflow page.
inline constexpr const char* kTable =
    "CREATE TABLE row_block ("
    " mappe INTEGER NOT NULL REFERENCES mappe(id), blatt TEXT NOT NULL, block INTEGER NOT NULL,"
    " cells BLOB NOT NULL, PRIMARY KEY (mappe, blatt, block));";
// Records in key order and a record in place when it changes (an upsert keeps its rowid, where
// INSERT OR REPLACE would move it to the end of the table).
inline constexpr const char* kPutRecord =
    "INSERT INTO row_block VALUES (?1, ?2, ?3, ?4)"
    " ON CONFLICT (mappe, blatt, block) DO UPDATE SET cells = excluded.cells";
// The page size of a store the writers create: a range read of a shift walks ~2,300 records of
// ~2 KB, and larger pages take fewer reads and less B-tree overhead for them.
inline constexpr int kNewStorePageSize = 32768;
inline constexpr std::uint8_t kInteger = 1, kReal = 2, kText = 3;

// The block that holds a 1-based row, and the first row of a block.
inline std::int64_t blockOf(std::int64_t row) {
  return (row - 1) / kRowsPerBlock;
}
inline std::int64_t firstRowOf(std::int64_t block) {
  return block * kRowsPerBlock + 1;
}

// One block as the writer edits it: per row, its cells ordered by column.
struct Block {
  std::array<std::vector<std::pair<std::int32_t, StoredValue>>, kRowsPerBlock> rows;
  bool empty() const {
    for (const auto& r : rows)
      if (!r.empty()) return false;
    return true;
  }
};

std::string encode(const Block& block);

// Sets or (with an empty value) removes one cell of the block.
void put(Block& block, std::int32_t row, std::int32_t column, StoredValue value);

// Why a record cannot be read: the rule it breaks and where. `value` is the row offset, the cell
// count or the type byte the rule names.
struct Damage {
  enum class Rule : std::uint8_t {
    None,
    OffsetBeyondBlock,
    RowOutOfOrder,
    RowBeyondSheet,
    TruncatedCount,
    CountDoesNotFit,
    BadColumn,
    TruncatedCell,
    TruncatedInteger,
    TruncatedReal,
    TextBeyondRecord,
    UnknownType,
  };
  Rule rule = Rule::None;
  std::int64_t row = 0;
  std::uint64_t value = 0;
  explicit operator bool() const { return rule != Rule::None; }
};

// The reason as a read reports it.
std::string describe(const Damage& damage);

namespace detail {

using Byte = unsigned char;

// A varint of two bytes or more: at most 10 bytes, and the tenth no more than the 64th bit.
[[gnu::always_inline]] inline bool longVarint(const Byte*& p, const Byte* end, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    const Byte b = *p++;
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return shift < 63 || b <= 1;
  }
  return false;
}

// Column steps, counts, short texts and small integers take one byte.
[[gnu::always_inline]] inline bool varint(const Byte*& p, const Byte* end, std::uint64_t& v) {
  if (p != end && *p < 0x80) [[likely]] {
    v = *p++;
    return true;
  }
  return longVarint(p, end, v);
}

[[gnu::always_inline]] inline double littleEndianReal(const Byte* p) {
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, p, sizeof bits);
  } else {
    for (int k = 7; k >= 0; --k) bits = (bits << 8) | p[k];
  }
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

[[gnu::always_inline]] inline std::int64_t zigzag(std::uint64_t z) {
  return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

}  // namespace detail

// The longest row of the shape ordinaryRow() reads: a time text in column A (11 bytes), a counter
// of up to 10 bytes in B (12), a small integer in C (3) and a real in D (10).
inline constexpr std::ptrdiff_t kLongestOrdinaryRow = 36;

// The row a recorder writes for nearly every sample: columns 1 to 4 in order, a text of 8 bytes,
// an integer, an integer below 64 in magnitude and a real. Checked whole before any cell is handed
// on, so that a row of another shape is read by the general steps from its start; `p` must have
// kLongestOrdinaryRow bytes behind it. Moves `p` past the row when it has the shape.
template <class Visitor>
[[gnu::always_inline]] inline bool ordinaryRow(const detail::Byte*& p, std::int32_t row, Visitor& out) {
  const detail::Byte* q = p;
  if (q[0] != 1 || q[1] != kText || q[2] != 8 || q[11] != 1 || q[12] != kInteger) return false;
  const detail::Byte* time = q + 3;
  q += 13;
  // The varint rule of the general steps, in a register of its own.
  std::uint64_t counter = 0;
  for (int shift = 0;; shift += 7) {
    if (shift > 63) return false;
    const detail::Byte b = *q++;
    counter |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      if (shift == 63 && b > 1) return false;
      break;
    }
  }
  if (q[0] != 1 || q[1] != kInteger || q[2] >= 0x80 || q[3] != 1 || q[4] != kReal) return false;
  const std::string_view timeText(reinterpret_cast<const char*>(time), 8);
  // A visitor may take the four cells at once.
  if constexpr (requires { out.ordinary(row, timeText, std::int64_t{}, std::int64_t{}, 0.0); }) {
    out.ordinary(row, timeText, detail::zigzag(counter), detail::zigzag(q[2]),
                 detail::littleEndianReal(q + 5));
  } else {
    out.text(row, 1, timeText);
    out.integer(row, 2, detail::zigzag(counter));
    out.integer(row, 3, detail::zigzag(q[2]));
    out.real(row, 4, detail::littleEndianReal(q + 5));
  }
  p = q + 13;
  return true;
}

// Reads a record in one pass and hands each cell, in order, to the visitor's integer(row,
// column, std::int64_t), real(row, column, double) or text(row, column, std::string_view):
// the caller's dispatch on the type is the decoder's own. Every length is checked against the
// bytes that are there before it is used. Answers the damage, if any; the cells before it have
// been delivered then. With kOrdinaryRows, rows of the shape ordinaryRow() reads skip the general
// steps, with the same cells and the same damage.
template <bool kOrdinaryRows = false, class Visitor>
[[gnu::always_inline]] inline Damage decodeCells(std::string_view bytes, std::int64_t block, Visitor& out) {
  using detail::Byte;
  using Rule = Damage::Rule;
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const auto* const end = p + bytes.size();
  const std::int64_t base = firstRowOf(block);
  int previousRow = -1;
  while (p != end) {
    const int offset = *p++;
    if (offset >= kRowsPerBlock) [[unlikely]]
      return {Rule::OffsetBeyondBlock, base + offset, static_cast<std::uint64_t>(offset)};
    if (offset <= previousRow) [[unlikely]]
      return {Rule::RowOutOfOrder, base + offset, 0};
    previousRow = offset;
    if (base + offset > INT32_MAX) [[unlikely]]
      return {Rule::RowBeyondSheet, base + offset, 0};
    const auto row = static_cast<std::int32_t>(base + offset);
    std::uint64_t count = 0;
    if (!detail::varint(p, end, count)) [[unlikely]]
      return {Rule::TruncatedCount, row, 0};
    // Each cell takes at least two bytes: a count beyond that is a damaged record, not a size.
    if (count == 0 || count > static_cast<std::uint64_t>(end - p) / 2) [[unlikely]]
      return {Rule::CountDoesNotFit, row, count};
    if constexpr (kOrdinaryRows)
      if (count == 4 && end - p >= kLongestOrdinaryRow && ordinaryRow(p, row, out)) continue;
    std::uint64_t reached = 0;
    do {
      std::uint64_t delta = 0;
      if (!detail::varint(p, end, delta) || delta == 0 || delta > INT32_MAX - reached) [[unlikely]]
        return {Rule::BadColumn, row, 0};
      reached += delta;
      if (p == end) [[unlikely]]
        return {Rule::TruncatedCell, row, 0};
      const auto column = static_cast<std::int32_t>(reached);
      switch (*p++) {
        case kInteger: {
          std::uint64_t z = 0;
          if (!detail::varint(p, end, z)) [[unlikely]]
            return {Rule::TruncatedInteger, row, 0};
          out.integer(row, column, static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1));
          break;
        }
        case kReal:
          if (end - p < 8) [[unlikely]]
            return {Rule::TruncatedReal, row, 0};
          out.real(row, column, detail::littleEndianReal(p));
          p += 8;
          break;
        case kText: {
          std::uint64_t length = 0;
          if (!detail::varint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) [[unlikely]]
            return {Rule::TextBeyondRecord, row, 0};
          out.text(row, column,
                   std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length)));
          p += length;
          break;
        }
        default:
          return {Rule::UnknownType, row, p[-1]};
      }
    } while (--count != 0);
  }
  return {};
}

// A visitor for decodeCells that hands each cell on as a CellView: cell(row, column, CellView).
template <class OnCell>
struct CellViews {
  OnCell& cell;
  void integer(std::int32_t row, std::int32_t column, std::int64_t v) {
    CellView view;
    view.kind = CellView::Kind::Integer;
    view.integer = v;
    cell(row, column, view);
  }
  void real(std::int32_t row, std::int32_t column, double v) {
    CellView view;
    view.kind = CellView::Kind::Real;
    view.real = v;
    cell(row, column, view);
  }
  void text(std::int32_t row, std::int32_t column, std::string_view v) {
    CellView view;
    view.kind = CellView::Kind::Text;
    view.text = v;
    cell(row, column, view);
  }
};

// The same for a caller that takes each cell as a CellView. Answers the reason when the record is
// damaged.
template <class OnCell>
std::optional<std::string> decode(std::string_view bytes, std::int64_t block, OnCell&& cell) {
  CellViews<std::remove_reference_t<OnCell>> views{cell};
  if (const Damage damage = decodeCells(bytes, block, views)) return describe(damage);
  return std::nullopt;
}

}  // namespace vorel::rowblock
