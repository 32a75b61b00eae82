/*
 * Turns numbers into text, either in general form or by a pattern with sections, placeholders and
 * literals. Both routes first reduce the value to a decimal digit string with toDecimal, so
 * rounding and layout work on digits and not on binary fractions. For a pattern, formatNumber
 * picks the section by sign, parsePattern turns it into tokens, and formatSection scales, rounds
 * and fills them. The separators are per-thread settings that are read when the output is written.
 */
#include "platform/number_formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace vorel {

namespace {

// Each thread starts with these defaults, and setting a separator changes it for the calling
// thread only.
thread_local char tlsDecimalSeparator = '.';
thread_local char tlsGroupingSeparator = ',';

// A finite non-negative value as decimal digits: `digits` without leading zeros ("" for zero),
// the decimal point standing after `point` digits (negative: zeros in between).
struct DecimalDigits {
  // 1234.5 is "12345" with point 4; 0.05 is "5" with point -1.
  std::string digits;
  std::int64_t point = 0;
};

// The value rounded to `significant` significant digits, trailing zeros removed.
DecimalDigits toDecimal(double magnitude, int significant) {
  DecimalDigits d;
  if (magnitude == 0.0) return d;
  char buffer[64];
  // Scientific form has one digit before the point, so a precision of significant - 1 yields
  // exactly the wanted count. The output does not depend on the locale.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                              significant - 1);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t ePos = text.find('e');
  for (char ch : text.substr(0, ePos))
    if (ch != '.') d.digits += ch;
  int exponent = 0;
  std::string_view expText = text.substr(ePos + 1);
  // from_chars accepts a minus sign but not a plus.
  if (!expText.empty() && expText[0] == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  d.point = exponent + 1;
  return d;
}

std::string generalText(double v, int significant) {
  if (std::isnan(v)) return "-1" + std::string(1, tlsDecimalSeparator) + "#IND";
  if (std::isinf(v)) return std::string(v < 0 ? "-" : "") + "1" + tlsDecimalSeparator + "#INF";
  if (v == 0.0) return "0";
  DecimalDigits d = toDecimal(std::fabs(v), significant);
  std::string out = v < 0 ? "-" : "";
  std::int64_t exponent = d.point - 1;
  const std::int64_t n = static_cast<std::int64_t>(d.digits.size());
  // Plain notation covers exponents from -5 up to significant - 1. With 15 digits, 0.00001 is
  // written out and 0.000001 becomes 1E-06; 1E+15 is the first power of ten with an exponent.
  if (exponent >= -5 && exponent < significant) {
    // Three layouts: zeros before the digits (0.05), zeros after them (1200 from "12" with point
    // 4), or the point among them (12.5).
    if (d.point <= 0) {
      out += '0';
      out += tlsDecimalSeparator;
      out.append(static_cast<std::size_t>(-d.point), '0');
      out += d.digits;
    } else if (d.point >= n) {
      out += d.digits;
      out.append(static_cast<std::size_t>(d.point - n), '0');
    } else {
      out.append(d.digits, 0, static_cast<std::size_t>(d.point));
      out += tlsDecimalSeparator;
      out.append(d.digits, static_cast<std::size_t>(d.point), std::string::npos);
    }
    return out;
  }
  out += d.digits[0];
  if (n > 1) {
    out += tlsDecimalSeparator;
    out.append(d.digits, 1, std::string::npos);
  }
  char expText[16];
  std::snprintf(expText, sizeof expText, "E%c%02d", exponent < 0 ? '-' : '+',
                static_cast<int>(exponent < 0 ? -exponent : exponent));
  return out + expText;
}

// Rounds to `decimals` places, halves away from zero, on the 15-digit decimal form of the value
// (so 1.005 rounds to 1.01, as the digits that are shown suggest).
DecimalDigits roundToDecimals(DecimalDigits d, std::int64_t decimals) {
  // The number of leading digits that survive. For 1.005 and two places, "1005" keeps 3 digits,
  // and the 5 that follows raises "100" to "101".
  std::int64_t keep = d.point + decimals;
  if (keep >= static_cast<std::int64_t>(d.digits.size())) return d;
  // The first digit lies beyond the place after the last kept one, so the value is less than half
  // a unit and becomes zero. With keep equal to 0 it may still round up: 0.05 to one place gives
  // 0.1.
  if (keep < 0) return DecimalDigits{};
  bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    // Every kept digit was a 9, or none was kept, so the carry adds a digit in front: 9.99 to one
    // place becomes "100" with point 2, which is 10.
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Zero has one form only, no digits and point 0, and formatSection relies on the empty string to
  // drop the minus.
  if (d.digits.empty()) d.point = 0;
  return d;
}

// One section of a number pattern, split into placeholders and literal text.
struct PatternToken {
  enum Kind { Zero, Hash, Point, Literal } kind;
  std::string text;  // Literal only
};

// scaleThousands counts divisions by 1000 and percent counts multiplications by 100; both apply
// before rounding.
struct Pattern {
  std::vector<PatternToken> tokens;
  bool grouping = false;
  int scaleThousands = 0;
  int percent = 0;
  bool hasPoint = false;
};

Pattern parsePattern(std::string_view section) {
  Pattern p;
  // Commas: between integer placeholders they ask for grouping, after the last one (before the
  // point or the end) each divides by 1000.
  std::vector<std::size_t> pendingCommas;  // commas seen since the last integer placeholder
  bool anyIntPlaceholder = false;
  // Neighbouring literal characters are joined into one token.
  auto literal = [&](std::string_view t) {
    if (!p.tokens.empty() && p.tokens.back().kind == PatternToken::Literal)
      p.tokens.back().text += t;
    else
      p.tokens.push_back({PatternToken::Literal, std::string(t)});
  };
  for (std::size_t i = 0; i < section.size(); ++i) {
    char ch = section[i];
    switch (ch) {
      case '0':
      case '#':
        p.tokens.push_back({ch == '0' ? PatternToken::Zero : PatternToken::Hash, {}});
        if (!p.hasPoint) {
          // In "#,##0" the comma stands between placeholders and turns grouping on; in ",0" it has
          // no effect.
          if (!pendingCommas.empty() && anyIntPlaceholder) p.grouping = true;
          pendingCommas.clear();
          anyIntPlaceholder = true;
        }
        break;
      case '.':
        if (p.hasPoint) {
          literal(".");
        } else {
          p.hasPoint = true;
          p.tokens.push_back({PatternToken::Point, {}});
          // With "0,.0" the value 1500 is divided once and shown as 1.5.
          if (anyIntPlaceholder) p.scaleThousands += static_cast<int>(pendingCommas.size());
          pendingCommas.clear();
        }
        break;
      case ',':
        // Commas after the point are dropped.
        if (!p.hasPoint) pendingCommas.push_back(i);
        break;
      case '%':
        ++p.percent;
        literal("%");
        break;
      case '\\':
        if (i + 1 < section.size()) literal(section.substr(++i, 1));
        break;
      case '"': {
        std::size_t end = section.find('"', i + 1);
        // An unclosed quote makes the rest of the section literal.
        if (end == std::string_view::npos) end = section.size();
        literal(section.substr(i + 1, end - i - 1));
        // Leaves i on the closing quote, which the loop then steps over.
        i = end;
        break;
      }
      default:
        literal(section.substr(i, 1));
        break;
    }
  }
  if (!p.hasPoint && anyIntPlaceholder) p.scaleThousands += static_cast<int>(pendingCommas.size());
  return p;
}

// The result has at least one section, so formatNumber may use the first unchecked. The views
// point into the caller's pattern. Quotes and backslashes must be read as in parsePattern, or a
// quoted semicolon would split a literal.
std::vector<std::string_view> splitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char ch = pattern[i];
    if (ch == '"') {
      quoted = !quoted;
    } else if (!quoted && ch == '\\') {
      ++i;
    } else if (!quoted && ch == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

std::string formatSection(double magnitude, const Pattern& p, bool withMinus) {
  double scaled = magnitude;
  for (int i = 0; i < p.percent; ++i) scaled *= 100.0;
  for (int i = 0; i < p.scaleThousands; ++i) scaled /= 1000.0;
  // Percent scaling can overflow a large finite value to infinity.
  if (!std::isfinite(scaled)) return generalText(withMinus ? -scaled : scaled, 15);

  // minInt counts the integer placeholders from the leftmost 0 onward, so "#0#" needs two digits
  // and shows 5 as "05". lastZeroFrac is the position of the last 0 after the point; the places up
  // to it are shown even when they are zero.
  std::int64_t intPlaceholders = 0, fracPlaceholders = 0, minInt = 0, lastZeroFrac = 0;
  bool afterPoint = false;
  for (const auto& t : p.tokens) {
    if (t.kind == PatternToken::Point) afterPoint = true;
    if (t.kind != PatternToken::Zero && t.kind != PatternToken::Hash) continue;
    if (afterPoint) {
      ++fracPlaceholders;
      if (t.kind == PatternToken::Zero) lastZeroFrac = fracPlaceholders;
    } else {
      ++intPlaceholders;
      if (t.kind == PatternToken::Zero && minInt == 0)
        minInt = 1;
      else if (minInt > 0)
        ++minInt;
    }
  }
  DecimalDigits d = roundToDecimals(toDecimal(scaled, 15), fracPlaceholders);
  const std::int64_t n = static_cast<std::int64_t>(d.digits.size());

  std::string intDigits;
  // Below 1 there are no integer digits, so "#.0" shows 0.5 as ".5".
  if (d.point > 0) {
    intDigits = d.digits.substr(0, static_cast<std::size_t>(std::min(d.point, n)));
    if (d.point > n) intDigits.append(static_cast<std::size_t>(d.point - n), '0');
  }
  if (static_cast<std::int64_t>(intDigits.size()) < minInt)
    intDigits.insert(0, static_cast<std::size_t>(minInt - static_cast<std::int64_t>(intDigits.size())), '0');
  std::string fracDigits;
  for (std::int64_t k = 0; k < fracPlaceholders; ++k) {
    // A negative index falls on the zeros between the point and the first digit, as in 0.05.
    std::int64_t index = d.point + k;
    fracDigits += index >= 0 && index < n ? d.digits[static_cast<std::size_t>(index)] : '0';
  }
  // Trailing zeros under # are cut: 1.5 in "0.0##" has the places "500" and shows only the first.
  std::int64_t shownFrac = lastZeroFrac;
  for (std::int64_t k = fracPlaceholders; k > shownFrac; --k)
    if (fracDigits[static_cast<std::size_t>(k - 1)] != '0') {
      shownFrac = k;
      break;
    }

  const std::int64_t digitCount = static_cast<std::int64_t>(intDigits.size());
  // A value that rounds to zero loses its minus: -0.001 in "0.00" gives "0.00".
  std::string out = withMinus && !d.digits.empty() ? "-" : "";
  auto emitIntDigits = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
      // A separator precedes a digit when the digits left are a multiple of three. Positions count
      // over the whole integer part, so grouping stays right when the digits are written in
      // several calls.
      if (p.grouping && i > 0 && (digitCount - i) % 3 == 0) out += tlsGroupingSeparator;
      out += intDigits[static_cast<std::size_t>(i)];
    }
  };
  std::int64_t intSeen = 0, fracSeen = 0;
  afterPoint = false;
  for (const auto& t : p.tokens) {
    switch (t.kind) {
      case PatternToken::Literal:
        out += t.text;
        break;
      case PatternToken::Point:
        // Without an integer placeholder the integer digits still appear before the point: 12.5 in
        // ".00" gives "12.50".
        if (intPlaceholders == 0) emitIntDigits(0, digitCount);
        afterPoint = true;
        out += tlsDecimalSeparator;
        break;
      case PatternToken::Zero:
      case PatternToken::Hash:
        if (afterPoint) {
          ++fracSeen;
          if (fracSeen <= shownFrac) out += fracDigits[static_cast<std::size_t>(fracSeen - 1)];
        } else {
          // Placeholder k from the right shows digit k from the right; the leftmost one takes
          // every digit that is left over.
          std::int64_t k = intPlaceholders - 1 - intSeen++;
          // For 123 in "0-0" the first placeholder ends at digit 2 and takes "12", the second
          // takes "3", giving "12-3".
          std::int64_t to = digitCount - k;
          std::int64_t from = intSeen == 1 ? 0 : to - 1;
          // With more placeholders than digits the surplus ones on the left write nothing; zeros
          // that are required were already inserted into intDigits.
          if (to > 0) emitIntDigits(std::max<std::int64_t>(from, 0), to);
        }
        break;
    }
  }
  return out;
}

}  // namespace

std::string numberToText(double v) {
  // Fifteen digits hide binary noise, so 0.1 + 0.2 reads 0.3.
  return generalText(v, 15);
}

std::string singleToText(float v) {
  // Widening to double is exact but exposes digits beyond single precision; seven digits show 0.1f
  // as 0.1.
  return generalText(static_cast<double>(v), 7);
}

void setDecimalSeparator(char c) {
  tlsDecimalSeparator = c;
}
char decimalSeparator() {
  return tlsDecimalSeparator;
}
void setGroupingSeparator(char c) {
  tlsGroupingSeparator = c;
}
char groupingSeparator() {
  return tlsGroupingSeparator;
}

std::string formatNumber(double v, std::string_view pattern) {
  if (pattern.empty() || !std::isfinite(v)) return numberToText(v);
  std::vector<std::string_view> sections = splitSections(pattern);
  // Sections: positive (and the default); negative, shown without a minus of its own; zero.
  if (v == 0.0 && sections.size() >= 3 && !sections[2].empty())
    return formatSection(0.0, parsePattern(sections[2]), false);
  // The sign is judged before rounding, so -0.001 with "0.00;(0.00)" gives "(0.00)".
  if (v < 0 && sections.size() >= 2 && !sections[1].empty())
    return formatSection(-v, parsePattern(sections[1]), false);
  // Also serves a missing or empty section; a negative value then gets its own minus.
  return formatSection(std::fabs(v), parsePattern(sections[0]), v < 0);
}

std::string Hex(std::uint32_t v) {
  char buffer[16];
  // Writes no leading zeros and lower-case letters, which are raised below: 255 gives "FF" and 0
  // gives "0".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, 16);
  std::string out(buffer, result.ptr);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

}  // namespace vorel
