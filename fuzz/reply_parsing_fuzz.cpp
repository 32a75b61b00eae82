// Reply parsing on arbitrary replies: the bytes become the cells of a block (tab between columns,
// line feed between rows); a cell starting with '#' is a number, '~' empty, '@' a nested array.
// The first bytes choose the shift entry, the first-block flag and the date format.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "control/trend.h"
#include "fuzz_support.h"
#include "platform/host.h"
#include "platform/number_reading.h"
#include "platform/registry.h"
#include "services/error_journal.h"
#include "services/module_state.h"

namespace {

using vorel::fuzzing::QuietHost;

// The first character picks the cell's type: "#12.5" goes to Val without its marker and becomes a
// number, "~" drops whatever follows it. An empty text stays an empty string, which is a different
// cell from the empty one of "~".
vorel::Variant cellOf(std::string_view text) {
  if (!text.empty() && text[0] == '~') return {};
  if (!text.empty() && text[0] == '@') return vorel::Variant(vorel::makeCellArray(1, 1));
  if (!text.empty() && text[0] == '#') return vorel::Variant(vorel::Val(text.substr(1)));
  return vorel::Variant(std::string(text));
}

const char* const kFormats[] = {"DD.MM.YYYY", "DD.MM.YY", "YYYY-MM-DD", "MM/DD/YY", "DD.MM", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHost host;
  // One control serves every input of the process, so the state a run depends on is set again
  // below before DatenInFeld is called.
  static vorel::Trend* trend = [] {
    vorel::resetModuleState();
    return new vorel::Trend(host);
  }();
  if (size < 3) return 0;
  auto journal = std::make_shared<vorel::ErrorJournal>();
  journal->setQuiet(true);
  vorel::registerErrorJournal(journal);
  vorel::resetModuleState();

  vorel::Trend& T = *trend;
  // 0 to 30, wider than the 1 to 28 that get a header below, so 0, 29 and 30 reach DatenInFeld
  // too.
  std::int16_t schicht = static_cast<std::int16_t>(data[0] % 31);
  vorel::Boolean ersterBlock = (data[1] & 1) ? vorel::kTrue : vorel::kFalse;
  T.ZeitFormat(kFormats[data[2] % (sizeof kFormats / sizeof kFormats[0])]);
  T.Abbruch = (data[1] & 2) ? vorel::kTrue : vorel::kFalse;
  // 2147483000 lies 647 below the 32-bit maximum: an offset added to more than 647 seconds passes
  // it.
  T.SekundenVersatz = (data[1] & 4) ? 2147483000 : 0;
  T.Daten.reset();
  for (int t = 1; t <= 5; ++t) T.Zeiger(t) = 0;
  if (schicht >= 1 && schicht <= 28) {
    auto header = vorel::makeCellArray(6, 12);
    header->at(1, 6) = "01.03.2024";
    T.Kopfdaten(schicht) = header;
    // 45352.25 is 1 March 2024, 06:00, the same day as the header's date text.
    T.SchichtBeginn(schicht) = 45352.25;
  }

  std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);
  std::int32_t rows = 1;
  for (char c : input) rows += c == '\n';
  if (rows > 600) rows = 600;
  auto block = vorel::makeCellArray(5, rows);
  std::int32_t row = 0, column = 0;
  std::size_t start = 0;
  // Runs one step past the end so that a last cell without a separator is stored too. "a\tb\nc"
  // gives a at (0, 0), b at (1, 0) and c at (0, 1).
  for (std::size_t i = 0; i <= input.size() && row < rows; ++i) {
    if (i == input.size() || input[i] == '\t' || input[i] == '\n') {
      try {
        // Cells after the fifth column are dropped, but the column goes on counting until a line
        // feed starts the next row.
        if (column < 5) block->at(column, row) = cellOf(input.substr(start, i - start));
      } catch (const vorel::RuntimeError&) {
      }
      if (i < input.size() && input[i] == '\n') {
        ++row;
        column = 0;
      } else {
        ++column;
      }
      start = i + 1;
    }
  }
  T.DatenInFeld(vorel::Variant(block), schicht, ersterBlock);
  return 0;
}
