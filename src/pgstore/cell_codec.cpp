/*
 * Packs a sheet row into a byte string and unpacks it again. encodeRow writes a tag byte per cell
 * followed by its value, and decodeRow walks the same layout with RecordReader, whose checks end
 * in damagedRecord. No column number is stored: a cell's position in the record is its column.
 */
#include "pgstore/cell_codec.h"

#include <cmath>

namespace vorel::pgstore {

void damagedRecord() {
  throw RuntimeError(kStoreCallFailed, "shift store: damaged row record", kDatenquelleClass);
}

namespace {

// Seven bits per byte, lowest first, the high bit set on each byte but the last: 300 becomes AC
// 02.
void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

bool isEmpty(const StoredValue& v) {
  return std::holds_alternative<std::monostate>(v) ||
         (std::holds_alternative<double>(v) && std::isnan(std::get<double>(v)));
}

}  // namespace

std::string encodeRow(const std::vector<StoredValue>& cells) {
  std::size_t used = cells.size();
  while (used > 0 && isEmpty(cells[used - 1])) --used;
  std::string out;
  out.reserve(used * 4);
  for (std::size_t c = 0; c < used; ++c) {
    const StoredValue& v = cells[c];
    if (isEmpty(v)) {
      // A gap inside the row still takes its byte, or the cells after it would move to the left.
      out.push_back(static_cast<char>(CellTag::Empty));
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
      out.push_back(static_cast<char>(CellTag::Integer));
      // Zigzag, so that small negative numbers stay short.
      putVarint(out, (static_cast<std::uint64_t>(*i) << 1) ^ static_cast<std::uint64_t>(*i >> 63));
    } else if (const auto* r = std::get_if<double>(&v)) {
      out.push_back(static_cast<char>(CellTag::Real));
      std::uint64_t bits;
      std::memcpy(&bits, r, sizeof bits);
      // Lowest byte first whatever the host's byte order, as RecordReader::real reads it.
      for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
    } else {
      const auto& t = std::get<std::string>(v);
      out.push_back(static_cast<char>(CellTag::Text));
      putVarint(out, t.size());
      out += t;
    }
  }
  return out;
}

std::vector<StoredValue> decodeRow(std::string_view record) {
  std::vector<StoredValue> cells;
  RecordReader in(record);
  while (!in.atEnd()) {
    switch (in.tag()) {
      case CellTag::Empty:
        cells.emplace_back();
        break;
      case CellTag::Integer:
        cells.emplace_back(in.integer());
        break;
      case CellTag::Real:
        cells.emplace_back(in.real());
        break;
      case CellTag::Text:
        // text() is a view into the record, so the cell takes a copy.
        cells.emplace_back(std::string(in.text()));
        break;
    }
  }
  return cells;
}

}  // namespace vorel::pgstore
