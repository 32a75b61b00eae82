#pragma once
// The steps of the reload cycle that live in their own files; all of them run under the reload's
// handler, so their failures are reported as failures of NeuEinlesen.
#include <cstdint>
#include <string>
#include <string_view>

#include "control/trend.h"
#include "services/handler.h"

namespace vorel::acquisition {

inline constexpr std::int16_t kLeseParameter = 2000;
inline constexpr std::int32_t kFirstDataRow = 13;
inline constexpr std::int32_t kBlockRows = 500;
// Up to this many rows B9 is trusted as it stands. Beyond it a block that comes back without a
// single row ends the shift, so that a damaged B9 cannot send millions of empty requests.
inline constexpr std::int64_t kReliableRows = 10'000'000;

// Cells of a shift sheet are (column, row) offsets from A1: columns by their letter, rows by the
// number the sheet shows (B7 is column::B, sheetRow(7)).
namespace column {
inline constexpr std::int32_t A = 0, B = 1, C = 2, D = 3, E = 4, F = 5;
}
constexpr std::int32_t sheetRow(std::int32_t shown) {
  return shown - 1;
}

// The name of an item of shift `shift` of the network, `rest` being sheet and cells.
inline std::string item(const Trend& T, std::int32_t shift, const std::string& rest) {
  return T.Eigenschaften.NetzwerkBezeichnung + "_" + std::to_string(shift) + rest;
}

inline const Variant& headerCell(Trend& T, std::int32_t e, std::int32_t col, std::int32_t row) {
  return T.Kopfdaten(e).array().at(col, row);
}

// Signs the shift-change subscription off (when signed on) and lets the instance go.
void schichtwechselAbmelden(Trend& T, Handler& h);

// The positions, as every reload starts them.
void resetPositions(Trend& T, Handler& h, Bereich& bereich);

// Header steps of shift s into entry e; false when a request failed.
bool loadShiftHeader(Trend& T, Handler& h, std::int32_t s, std::int32_t e, bool singleShift);
// Recording modes 1 and 2; false when a request failed (the caller takes the failure exit).
bool loadSingleShift(Trend& T, Handler& h, Bereich& bereich);
// Recording modes 3 and 4.
void loadShiftSpan(Trend& T, Handler& h, Bereich& bereich);

// ZeitpunktBilden on views of the texts, with the date format last analysed.
double zeitpunktBilden(const Trend& T, std::string_view Zeit, std::string_view Datum);

// ZeitpunktBilden for the rows of a block: the date part is worked out again only when its text
// or the date format changes, which within a block it rarely does.
class ZeitpunktRechner {
 public:
  explicit ZeitpunktRechner(const Trend& T) : T_(T) {}
  double operator()(std::string_view Zeit, std::string_view Datum);

 private:
  const Trend& T_;
  bool cached_ = false;
  std::string date_;
  std::int16_t posJahr_ = 0, jahrLaenge_ = 0, posMonat_ = 0, posTag_ = 0;
  double days_ = 0.0;
};

// A number as it is written into an item name: decimal digits, "." before decimals.
std::string itemNumber(double v);
// The control's own copy of a reply that it is going to write into.
Variant privateCopy(const Variant& v);
// True when the reply holds no data row: not an array, no rows, or column A of row 0 empty.
bool replyHoldsNoRows(const Variant& reply);

}  // namespace vorel::acquisition
