#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/variant.h"
#include "shiftstore/shift_store.h"

// The packed form of one sheet row on the server: its cells from column A, each a tag byte and
// its value, so that a row travels as one record and the types survive exactly.
namespace vorel::pgstore {

// Encodes cells for columns 1..cells.size(); trailing empty cells are left out.
std::string encodeRow(const std::vector<StoredValue>& cells);

// The row's cells from column 1 up to the last stored one. Raises kStoreCallFailed on a damaged
// record.
std::vector<StoredValue> decodeRow(std::string_view record);

enum class CellTag : unsigned char { Empty = 0, Integer = 1, Real = 2, Text = 3 };

[[noreturn]] void damagedRecord();

class RecordReader {
 public:
  explicit RecordReader(std::string_view record) : p_(record.data()), end_(record.data() + record.size()) {}
  bool atEnd() const { return p_ == end_; }
  CellTag tag() {
    need(1);
    const auto t = static_cast<unsigned char>(*p_++);
    if (t > static_cast<unsigned char>(CellTag::Text)) damagedRecord();
    return static_cast<CellTag>(t);
  }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      need(1);
      const auto byte = static_cast<unsigned char>(*p_++);
      v |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80u) == 0) return v;
    }
    damagedRecord();
  }
  std::int64_t integer() {
    const std::uint64_t z = varint();
    return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  double real() {
    need(8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{static_cast<unsigned char>(p_[i])} << (8 * i);
    p_ += 8;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string_view text() {
    const std::uint64_t n = varint();
    if (n > static_cast<std::uint64_t>(end_ - p_)) damagedRecord();
    std::string_view t(p_, static_cast<std::size_t>(n));
    p_ += n;
    return t;
  }
  // Passes over the value of a cell with the given tag.
  void skip(CellTag t) {
    switch (t) {
      case CellTag::Empty:
        break;
      case CellTag::Integer:
        varint();
        break;
      case CellTag::Real:
        need(8);
        p_ += 8;
        break;
      case CellTag::Text:
        text();
        break;
    }
  }

 private:
  void need(std::size_t n) const {
    if (static_cast<std::size_t>(end_ - p_) < n) damagedRecord();
  }
  const char* p_;
  const char* end_;
};

// The reply value of a cell: integers as 32-bit where they fit, as the SQLite store answers.
inline Variant replyValue(RecordReader& in, CellTag t) {
  switch (t) {
    case CellTag::Integer: {
      const std::int64_t v = in.integer();
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
      return Variant(static_cast<double>(v));
    }
    case CellTag::Real:
      return Variant(in.real());
    case CellTag::Text:
      return Variant(std::string(in.text()));
    case CellTag::Empty:
      break;
  }
  return Variant();
}

// Calls cell(column, reader, tag) for each non-empty cell of the record in [firstColumn,
// lastColumn]; the callee reads the value (replyValue) and nothing else is built. Raises
// kStoreCallFailed on a damaged record.
template <class OnCell>
void forEachCell(std::string_view record, std::int32_t firstColumn, std::int32_t lastColumn, OnCell&& cell) {
  RecordReader in(record);
  for (std::int32_t column = 1; column <= lastColumn && !in.atEnd(); ++column) {
    const CellTag t = in.tag();
    if (column < firstColumn || t == CellTag::Empty) {
      in.skip(t);
      continue;
    }
    cell(column, in, t);
  }
}

}  // namespace vorel::pgstore
