#pragma once
// Layout 2 of the store: the cells of up to 64 consecutive sheet rows packed into one record.
// docs/store-layouts.md describes the bytes for programs that write a store of their own.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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
inline std::int64_t blockOf(std::int64_t zeile) {
  return (zeile - 1) / kRowsPerBlock;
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
void put(Block& block, std::int32_t zeile, std::int32_t spalte, StoredValue wert);

// Reads a record; calls cell(zeile, spalte, CellView) for each cell in order. Answers the reason
// when the record is damaged; cells before the damage have been delivered then.
template <class OnCell>
std::optional<std::string> decode(std::string_view bytes, std::int64_t block, OnCell&& cell) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  const auto varint = [&](std::uint64_t & v) __attribute__((always_inline)) {
    // Column steps, counts, short texts and most integers take one byte.
    if (p != end && *p < 0x80) {
      v = *p++;
      return true;
    }
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p == end) return false;
      const unsigned char b = *p++;
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return shift < 63 || b <= 1;
    }
    return false;
  };
  const std::int64_t base = firstRowOf(block);
  int previousRow = -1;
  while (p != end) {
    const int offset = *p++;
    if (offset >= kRowsPerBlock) return "row offset " + std::to_string(offset) + " beyond the block";
    if (offset <= previousRow) return "row " + std::to_string(base + offset) + " out of order";
    previousRow = offset;
    if (base + offset > INT32_MAX) return "row " + std::to_string(base + offset) + " beyond the sheet";
    std::uint64_t count = 0;
    if (!varint(count)) return "truncated cell count";
    // Each cell takes at least two bytes: a count beyond that is a damaged record, not a size.
    if (count == 0 || count > static_cast<std::uint64_t>(end - p) / 2)
      return "cell count " + std::to_string(count) + " does not fit the record";
    const auto zeile = static_cast<std::int32_t>(base + offset);
    std::uint64_t spalte = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t delta = 0;
      if (!varint(delta) || delta == 0 || delta > INT32_MAX - spalte)
        return "bad column in row " + std::to_string(zeile);
      spalte += delta;
      if (p == end) return "truncated cell in row " + std::to_string(zeile);
      CellView v;
      switch (*p++) {
        case kInteger: {
          std::uint64_t z = 0;
          if (!varint(z)) return "truncated integer in row " + std::to_string(zeile);
          v.kind = CellView::Kind::Integer;
          v.integer = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
          break;
        }
        case kReal:
          if (end - p < 8) return "truncated real in row " + std::to_string(zeile);
          v.kind = CellView::Kind::Real;
          {
            std::uint64_t bits = 0;
            for (int k = 7; k >= 0; --k) bits = (bits << 8) | p[k];
            std::memcpy(&v.real, &bits, sizeof bits);
          }
          p += 8;
          break;
        case kText: {
          std::uint64_t length = 0;
          if (!varint(length) || length > static_cast<std::uint64_t>(end - p))
            return "text beyond the record in row " + std::to_string(zeile);
          v.kind = CellView::Kind::Text;
          v.text = std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
          p += length;
          break;
        }
        default:
          return "unknown cell type " + std::to_string(p[-1]) + " in row " + std::to_string(zeile);
      }
      cell(zeile, static_cast<std::int32_t>(spalte), v);
    }
  }
  return std::nullopt;
}

}  // namespace vorel::rowblock
