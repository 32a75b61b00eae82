// Arbitrary bytes as item names: the parser answers or refuses, and what it answers is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shiftstore/item_grammar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto item = vorel::parseItem(text);
  if (!item) return 0;
  // The network name is cut from the text, and the sheet letter and positions need bytes too, so
  // it must come out shorter than the input. Rows are bounded only from below, columns also by
  // kMaxColumn. Nothing here requires first to precede last.
  const bool sane = !item->network.empty() && item->number >= 1 &&
                    (item->sheet == 't' || item->sheet == 'd') && item->firstRow >= 1 && item->lastRow >= 1 &&
                    item->firstColumn >= 1 && item->firstColumn <= vorel::kMaxColumn &&
                    item->lastColumn >= 1 && item->lastColumn <= vorel::kMaxColumn &&
                    item->cellCount() >= 0 && item->network.size() < size;
  if (!sane) std::abort();
  return 0;
}
