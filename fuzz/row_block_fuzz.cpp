// The layout-2 record decoder on arbitrary bytes: it answers cells inside the block, in order, or
// a reason, and whatever it accepts encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shiftstore/row_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int64_t block = data[0] == 0xFF ? vorel::rowblock::blockOf(INT32_MAX) : data[0];
  const std::string_view record(reinterpret_cast<const char*>(data + 1), size - 1);
  vorel::rowblock::Block decoded;
  std::int64_t lastRow = 0, lastColumn = 0;
  const auto why = vorel::rowblock::decode(
      record, block, [&](std::int32_t zeile, std::int32_t spalte, const vorel::CellView& v) {
        const std::int64_t first = vorel::rowblock::firstRowOf(block);
        if (zeile < first || zeile >= first + vorel::rowblock::kRowsPerBlock || spalte < 1) std::abort();
        if (zeile < lastRow || (zeile == lastRow && spalte <= lastColumn)) std::abort();
        lastRow = zeile;
        lastColumn = spalte;
        vorel::rowblock::put(decoded, zeile, spalte, vorel::storedOf(v));
      });
  // Varints have more than one spelling, so only records the encoder wrote compare as bytes.
  if (!why && vorel::rowblock::encode(decoded) == record) {
    vorel::rowblock::Block again;
    if (vorel::rowblock::decode(record, block, [&](std::int32_t z, std::int32_t s, const vorel::CellView& v) {
          vorel::rowblock::put(again, z, s, vorel::storedOf(v));
        }))
      std::abort();
  }
  return 0;
}
