#include "platform/number_reading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/error.h"

namespace vorel {

namespace {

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

}  // namespace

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

}  // namespace vorel
