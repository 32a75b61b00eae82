#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "platform/error.h"

namespace vorel {

namespace {

// --- UTF-8 characters -------------------------------------------------------------------------

bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Bytes of the character starting at i; a byte that does not start a well-formed sequence counts
// as one character on its own, so malformed text is still cut at byte granularity.
std::size_t charLength(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned char {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
  };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return isContinuation(at(i + 1)) ? 2 : 1;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned char c1 = at(i + 1);
    bool ok = c == 0xE0   ? (c1 >= 0xA0 && c1 <= 0xBF)
              : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)
                          : isContinuation(c1);
    return ok && isContinuation(at(i + 2)) ? 3 : 1;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char c1 = at(i + 1);
    bool ok = c == 0xF0   ? (c1 >= 0x90 && c1 <= 0xBF)
              : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)
                          : isContinuation(c1);
    return ok && isContinuation(at(i + 2)) && isContinuation(at(i + 3)) ? 4 : 1;
  }
  return 1;
}

// Byte offset after skipping `count` characters from byte offset `from` (clamped to the end).
std::size_t advanceChars(std::string_view s, std::size_t from, std::int64_t count) {
  std::size_t i = from;
  while (count > 0 && i < s.size()) {
    i += charLength(s, i);
    --count;
  }
  return i;
}

char32_t decodeAt(std::string_view s, std::size_t i, std::size_t length) {
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (length) {
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default:
      return b(0);
  }
}

// Upper case of the European scripts (Latin-1, Latin Extended-A, Greek, Cyrillic); one character
// always maps to one character, so lengths and positions stay the same. "ß" has no one-character
// capital and stays as it is.
char32_t upperOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17E) {
    bool evenUpper = (c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (evenUpper && (c & 1)) return c - 1;
    if (oddUpper && !(c & 1)) return c - 1;
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  switch (c) {
    case 0x3AC:
      return 0x386;
    case 0x3AD:
      return 0x388;
    case 0x3AE:
      return 0x389;
    case 0x3AF:
      return 0x38A;
    case 0x3CC:
      return 0x38C;
    case 0x3CD:
      return 0x38E;
    case 0x3CE:
      return 0x38F;
    default:
      break;
  }
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// --- numbers in texts --------------------------------------------------------------------------

bool isValBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool isOuterBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads characters one by one; in the lenient mode of Val, blanks anywhere are invisible.
class Cursor {
 public:
  Cursor(std::string_view s, bool skipBlanks) : s_(s), skipBlanks_(skipBlanks) {}
  int peek() {
    if (skipBlanks_)
      while (i_ < s_.size() && isValBlank(s_[i_])) ++i_;
    return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1;
  }
  void next() { ++i_; }
  bool atEnd() { return peek() == -1; }

 private:
  std::string_view s_;
  bool skipBlanks_;
  std::size_t i_ = 0;
};

// The value of a hexadecimal or octal literal: up to 16 bits it is a 16-bit integer, up to
// 32 bits a 32-bit integer (so "&HFFFF" is -1), wider is an overflow.
std::optional<double> readRadix(Cursor& c, int radix) {
  std::uint64_t value = 0;
  bool any = false;
  for (;;) {
    int d = radix == 16 ? hexDigit(c.peek()) : (c.peek() >= '0' && c.peek() <= '7' ? c.peek() - '0' : -1);
    if (d < 0) break;
    c.next();
    any = true;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) raiseError(err::kOverflow);
  }
  if (!any) return std::nullopt;
  if (value <= 0xFFFF)
    return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// Reads a number at the cursor. Lenient mode (Val) stops at the first character that cannot
// continue the number; strict mode rejects an incomplete exponent. No digits gives nullopt.
// Overflow raises 6; a magnitude below the smallest double gives 0.
std::optional<double> readNumber(Cursor& c, bool strict) {
  if (c.peek() == '&') {
    c.next();
    int r = c.peek();
    if (r == 'H' || r == 'h') {
      c.next();
      return readRadix(c, 16);
    }
    if (r == 'O' || r == 'o') {
      c.next();
      return readRadix(c, 8);
    }
    return std::nullopt;
  }
  bool negative = false;
  if (c.peek() == '+' || c.peek() == '-') {
    negative = c.peek() == '-';
    c.next();
  }
  // value = mantissa * 10^(shift + exponent); leading zeros are not kept in the mantissa.
  std::string mantissa;
  std::int64_t shift = 0;
  bool anyDigit = false;
  while (isDigit(c.peek())) {
    anyDigit = true;
    if (!mantissa.empty() || c.peek() != '0') mantissa += static_cast<char>(c.peek());
    c.next();
  }
  if (c.peek() == '.') {
    c.next();
    while (isDigit(c.peek())) {
      anyDigit = true;
      --shift;
      if (!mantissa.empty() || c.peek() != '0') mantissa += static_cast<char>(c.peek());
      c.next();
    }
  }
  if (!anyDigit) return std::nullopt;
  std::int64_t exponent = 0;
  int e = c.peek();
  if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
    c.next();
    bool expNegative = false;
    if (c.peek() == '+' || c.peek() == '-') {
      expNegative = c.peek() == '-';
      c.next();
    }
    bool anyExpDigit = false;
    while (isDigit(c.peek())) {
      anyExpDigit = true;
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c.peek() - '0');
      c.next();
    }
    if (!anyExpDigit && strict) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  if (mantissa.empty()) return 0.0;
  std::int64_t total = shift + exponent;
  std::int64_t leading = static_cast<std::int64_t>(mantissa.size()) - 1 + total;  // decimal exponent
  if (leading > 308) raiseError(err::kOverflow);
  if (leading < -400) return 0.0;
  std::string text = mantissa + "e" + std::to_string(total);
  double value = 0.0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (leading >= 308) raiseError(err::kOverflow);
    return 0.0;
  }
  if (result.ec != std::errc() || !std::isfinite(value)) raiseError(err::kOverflow);
  return negative ? -value : value;
}

thread_local char tlsDecimalSeparator = '.';
thread_local char tlsGroupingSeparator = ',';

// A finite non-negative value as decimal digits: `digits` without leading zeros ("" for zero),
// the decimal point standing after `point` digits (negative: zeros in between).
struct DecimalDigits {
  std::string digits;
  std::int64_t point = 0;
};

// The value rounded to `significant` significant digits, trailing zeros removed.
DecimalDigits toDecimal(double magnitude, int significant) {
  DecimalDigits d;
  if (magnitude == 0.0) return d;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                              significant - 1);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t ePos = text.find('e');
  for (char ch : text.substr(0, ePos))
    if (ch != '.') d.digits += ch;
  int exponent = 0;
  std::string_view expText = text.substr(ePos + 1);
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
  if (exponent >= -5 && exponent < significant) {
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
  std::int64_t keep = d.point + decimals;
  if (keep >= static_cast<std::int64_t>(d.digits.size())) return d;
  if (keep < 0) return DecimalDigits{};
  bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
  return d;
}

// One section of a number pattern, split into placeholders and literal text.
struct PatternToken {
  enum Kind { Zero, Hash, Point, Literal } kind;
  std::string text;  // Literal only
};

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
          if (anyIntPlaceholder) p.scaleThousands += static_cast<int>(pendingCommas.size());
          pendingCommas.clear();
        }
        break;
      case ',':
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
        if (end == std::string_view::npos) end = section.size();
        literal(section.substr(i + 1, end - i - 1));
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
  if (!std::isfinite(scaled)) return generalText(withMinus ? -scaled : scaled, 15);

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
  if (d.point > 0) {
    intDigits = d.digits.substr(0, static_cast<std::size_t>(std::min(d.point, n)));
    if (d.point > n) intDigits.append(static_cast<std::size_t>(d.point - n), '0');
  }
  if (static_cast<std::int64_t>(intDigits.size()) < minInt)
    intDigits.insert(0, static_cast<std::size_t>(minInt - static_cast<std::int64_t>(intDigits.size())), '0');
  std::string fracDigits;
  for (std::int64_t k = 0; k < fracPlaceholders; ++k) {
    std::int64_t index = d.point + k;
    fracDigits += index >= 0 && index < n ? d.digits[static_cast<std::size_t>(index)] : '0';
  }
  std::int64_t shownFrac = lastZeroFrac;
  for (std::int64_t k = fracPlaceholders; k > shownFrac; --k)
    if (fracDigits[static_cast<std::size_t>(k - 1)] != '0') {
      shownFrac = k;
      break;
    }

  const std::int64_t digitCount = static_cast<std::int64_t>(intDigits.size());
  std::string out = withMinus && !d.digits.empty() ? "-" : "";
  auto emitIntDigits = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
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
          std::int64_t to = digitCount - k;
          std::int64_t from = intSeen == 1 ? 0 : to - 1;
          if (to > 0) emitIntDigits(std::max<std::int64_t>(from, 0), to);
        }
        break;
    }
  }
  return out;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::int32_t Len(std::string_view s) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += charLength(s, i)) ++count;
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

std::string Left(std::string_view s, std::int32_t length) {
  if (length < 0) raiseError(err::kInvalidCall);
  return std::string(s.substr(0, advanceChars(s, 0, length)));
}

std::string Right(std::string_view s, std::int32_t length) {
  if (length < 0) raiseError(err::kInvalidCall);
  std::int32_t total = Len(s);
  if (length >= total) return std::string(s);
  return std::string(s.substr(advanceChars(s, 0, total - length)));
}

std::string Mid(std::string_view s, std::int32_t start) {
  if (start < 1) raiseError(err::kInvalidCall);
  return std::string(s.substr(advanceChars(s, 0, std::int64_t{start} - 1)));
}

std::string Mid(std::string_view s, std::int32_t start, std::int32_t length) {
  if (start < 1 || length < 0) raiseError(err::kInvalidCall);
  std::size_t from = advanceChars(s, 0, std::int64_t{start} - 1);
  std::size_t to = advanceChars(s, from, length);
  return std::string(s.substr(from, to - from));
}

std::string Trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(begin, end - begin + 1));
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::string UCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = charLength(s, i);
    unsigned char first = static_cast<unsigned char>(s[i]);
    if (length == 1 && first >= 0x80)
      out += s[i];  // a stray byte is kept as it is
    else
      appendUtf8(out, upperOf(decodeAt(s, i, length)));
    i += length;
  }
  return out;
}

std::int32_t InStr(std::string_view s, std::string_view find) {
  if (s.empty()) return 0;
  if (find.empty()) return 1;
  // A byte match counts only where a character starts (it may lie inside a malformed sequence).
  std::size_t boundary = 0;
  std::int64_t position = 1;
  std::size_t search = 0;
  while ((search = s.find(find, search)) != std::string_view::npos) {
    while (boundary < search) {
      boundary += charLength(s, boundary);
      ++position;
    }
    if (boundary == search)
      return static_cast<std::int32_t>(
          std::min<std::int64_t>(position, std::numeric_limits<std::int32_t>::max()));
    search = boundary;
  }
  return 0;
}

double Val(std::string_view s) {
  Cursor c(s, true);
  std::optional<double> v = readNumber(c, false);
  return v ? *v + 0.0 : 0.0;
}

double parseNumber(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && isOuterBlank(s[begin])) ++begin;
  while (end > begin && isOuterBlank(s[end - 1])) --end;
  Cursor c(s.substr(begin, end - begin), false);
  std::optional<double> v = readNumber(c, true);
  if (!v || !c.atEnd()) raiseError(err::kTypeMismatch);
  return *v + 0.0;
}

std::string numberToText(double v) {
  return generalText(v, 15);
}

std::string singleToText(float v) {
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
  if (v < 0 && sections.size() >= 2 && !sections[1].empty())
    return formatSection(-v, parsePattern(sections[1]), false);
  return formatSection(std::fabs(v), parsePattern(sections[0]), v < 0);
}

std::string Hex(std::uint32_t v) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, 16);
  std::string out(buffer, result.ptr);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

}  // namespace vorel
