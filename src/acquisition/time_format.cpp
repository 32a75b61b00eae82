#include <cassert>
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
  // Whatever the format, one of the two branches ran: a failing test takes the first.
  assert(JahrLaenge == 2 || JahrLaenge == 4);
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

// The time part: hours, minutes and seconds from characters 1-2, 4-5 and 7-8. The common
// "hh:mm:ss" is read digit by digit, which is what Val gives for two ASCII digits.
double timeOfDayFraction(std::string_view Zeit) {
  const auto digit = [&](std::size_t i) { return Zeit[i] >= '0' && Zeit[i] <= '9'; };
  std::int32_t hours, minutes, seconds;
  if (Zeit.size() >= 8 && digit(0) && digit(1) && digit(3) && digit(4) && digit(6) && digit(7) &&
      static_cast<unsigned char>(Zeit[2]) < 0x80 && static_cast<unsigned char>(Zeit[5]) < 0x80) {
    const auto two = [&](std::size_t i) { return (Zeit[i] - '0') * 10 + (Zeit[i + 1] - '0'); };
    hours = two(0);
    minutes = two(3);
    seconds = two(6);
  } else {
    const bool ascii = isAscii(Zeit);
    hours = midValue(Zeit, ascii, 1, 2);
    minutes = midValue(Zeit, ascii, 4, 2);
    seconds = midValue(Zeit, ascii, 7, 2);
  }
  return static_cast<double>(hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

// The date part, with the date format last analysed.
double dayNumber(const Trend& T, std::string_view Datum) {
  const bool ascii = isAscii(Datum);
  std::int16_t year = midValue(Datum, ascii, T.PosJahr, T.JahrLaenge);
  std::int16_t month = midValue(Datum, ascii, T.PosMonat, 2);
  std::int16_t day = midValue(Datum, ascii, T.PosTag, 2);
  return DateSerial(year, month, day);
}

}  // namespace

double zeitpunktBilden(const Trend& T, std::string_view Zeit, std::string_view Datum) {
  const double fraction = timeOfDayFraction(Zeit);
  return checkedDate(dayNumber(T, Datum) + fraction);
}

double ZeitpunktRechner::operator()(std::string_view Zeit, std::string_view Datum) {
  const double fraction = timeOfDayFraction(Zeit);
  if (!cached_ || Datum != date_ || T_.PosJahr != posJahr_ || T_.JahrLaenge != jahrLaenge_ ||
      T_.PosMonat != posMonat_ || T_.PosTag != posTag_) {
    const double days = dayNumber(T_, Datum);
    date_.assign(Datum);
    posJahr_ = T_.PosJahr;
    jahrLaenge_ = T_.JahrLaenge;
    posMonat_ = T_.PosMonat;
    posTag_ = T_.PosTag;
    days_ = days;
    cached_ = true;
  }
  return checkedDate(days_ + fraction);
}

}  // namespace acquisition
}  // namespace vorel
