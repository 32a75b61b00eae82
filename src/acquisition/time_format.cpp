#include <string>
#include <string_view>

#include "acquisition/reload_steps.h"
#include "acquisition/reply_cells.h"
#include "platform/checked.h"
#include "platform/date.h"
#include "platform/number_reading.h"
#include "platform/text.h"
#include "services/handler.h"

namespace vorel {

void Trend::ZeitFormat(const std::string& Format) {
  Handler h("ZeitFormat");
  std::string U;
  h([&] { U = UCase(Format); });
  h([&] { PosTag = checked16(InStr(U, "D")); });
  h([&] { PosMonat = checked16(InStr(U, "M")); });
  h([&] { PosJahr = checked16(InStr(U, "Y")); });
  if (h.when([&] { return InStr(U, "YYYY") > 0; })) {
    h([&] { JahrLaenge = 4; });
  } else {
    h([&] { JahrLaenge = 2; });
  }
}

double Trend::ZeitpunktBilden(const std::string& Zeit, const std::string& Datum) {
  return acquisition::zeitpunktBilden(*this, Zeit, Datum);
}

namespace acquisition {

namespace {

// The numeric value of Mid(s, start, length), as a 16-bit integer. ASCII texts are cut in place;
// others go through Mid, which counts characters.
std::int16_t midValue(std::string_view s, bool ascii, std::int32_t start, std::int32_t length) {
  if (start < 1 || length < 0) raiseError(err::kInvalidCall);
  if (ascii) {
    std::size_t from = static_cast<std::size_t>(start - 1);
    std::string_view piece =
        from < s.size() ? s.substr(from, static_cast<std::size_t>(length)) : std::string_view{};
    return toInt16(fastVal(piece));
  }
  return toInt16(Val(Mid(s, start, length)));
}

}  // namespace

double zeitpunktBilden(const Trend& T, std::string_view Zeit, std::string_view Datum) {
  bool zeitAscii = isAscii(Zeit), datumAscii = isAscii(Datum);
  std::int32_t stunden = midValue(Zeit, zeitAscii, 1, 2);
  std::int32_t minuten = midValue(Zeit, zeitAscii, 4, 2);
  std::int32_t sekunden = midValue(Zeit, zeitAscii, 7, 2);
  double zeitAnteil = static_cast<double>(stunden * 3600 + minuten * 60 + sekunden) / 86400.0;
  std::int16_t jahr = midValue(Datum, datumAscii, T.PosJahr, T.JahrLaenge);
  std::int16_t monat = midValue(Datum, datumAscii, T.PosMonat, 2);
  std::int16_t tag = midValue(Datum, datumAscii, T.PosTag, 2);
  return checkedDate(DateSerial(jahr, monat, tag) + zeitAnteil);
}

}  // namespace acquisition
}  // namespace vorel
