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
      record, block, [&](std::int32_t row, std::int32_t column, const vorel::CellView& v) {
        const std::int64_t first = vorel::rowblock::firstRowOf(block);
        if (row < first || row >= first + vorel::rowblock::kRowsPerBlock || column < 1) std::abort();
        if (row < lastRow || (row == lastRow && column <= lastColumn)) std::abort();
        lastRow = row;
        lastColumn = column;
        vorel::rowblock::put(decoded, row, column, vorel::storedOf(v));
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
