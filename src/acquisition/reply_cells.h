#pragma once
// Reading the cells of the component's replies: their text and their numeric value. These run once
// or more per data row, so texts are viewed in place and plain numbers are read without the
// general parser; every fast path gives exactly what the general one gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/checked.h"
#include "platform/error.h"
#include "platform/number_reading.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace vorel::acquisition {

// Val: a plain ASCII number (sign, at most 15 significant digits, at most 22 decimals) is m / 10^k,
// which is exactly the correctly rounded value the general reader gives; anything else (blanks,
// exponents, &H, long mantissas) goes to it.
inline double fastVal(std::string_view s) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0, n = s.size();
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::uint64_t mantissa = 0;
  int significant = 0, decimals = 0;
  bool anyDigit = false, point = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (mantissa != 0 || c != '0') ++significant;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  bool stopsCleanly = i == n || !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == 'e' || s[i] == 'E' ||
                                  s[i] == 'd' || s[i] == 'D');
  if (!anyDigit || !stopsCleanly || significant > 15 || decimals > 22) return Val(s);
  if (mantissa == 0) return 0.0;
  double v = static_cast<double>(mantissa) / kPow10[decimals];
  return negative ? -v : v;
}

// The text of a cell: a string as it is, anything else in its standard text; an array raises 13.
class CellText {
 public:
  explicit CellText(const CellRef& v) {
    if (v.type == Variant::Type::String) {
      // Taken apart: a copy of the whole view would read it back before its parts have landed.
      data_ = v.text.data();
      size_ = v.text.size();
    } else {
      owned_ = v.variant != nullptr ? v.variant->toString() : v.toVariant().toString();
      data_ = owned_.data();
      size_ = owned_.size();
    }
  }
  explicit CellText(const Variant& v) : CellText(CellRef::of(v)) {}
  CellText(const CellText&) = delete;
  CellText& operator=(const CellText&) = delete;
  std::string_view view() const { return std::string_view(data_, size_); }
  std::string str() const { return std::string(data_, size_); }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string owned_;
};

// The numeric value of a cell. A text is read with Val. A number (or date, or Boolean) stands for
// itself, so that no decimal separator of the host can cut it short on its way through a text;
// an empty cell is 0; an array raises 13.
inline double cellValue(const CellRef& v) {
  switch (v.type) {
    case Variant::Type::String:
      return fastVal(v.text);
    case Variant::Type::Empty:
      return 0.0;
    case Variant::Type::Array:
      raiseError(err::kTypeMismatch);
    default:
      return v.number;
  }
}
inline double cellValue(const Variant& v) {
  return cellValue(CellRef::of(v));
}

// The numeric value as a 32-bit integer, rounded half to even; an integer cell is taken as it is.
inline std::int32_t cellInt32(const CellRef& v) {
  if (v.type == Variant::Type::Int32 || v.type == Variant::Type::Int16)
    return static_cast<std::int32_t>(v.number);
  return toInt32(cellValue(v));
}

// The same as a 16-bit integer; a value outside raises 6.
inline std::int16_t cellInt16(const CellRef& v) {
  if (v.type == Variant::Type::Int32 || v.type == Variant::Type::Int16)
    return checked16(static_cast<std::int32_t>(v.number));
  return toInt16(cellValue(v));
}

// An empty column A ends a block: an empty cell or an empty text (blanks are not empty).
inline bool cellIsEmpty(const CellRef& v) {
  return v.type == Variant::Type::Empty || (v.type == Variant::Type::String && v.text.empty());
}
inline bool cellIsEmpty(const Variant& v) {
  return cellIsEmpty(CellRef::of(v));
}

// InStr(UCase(text), "ERROR") > 0. Upper-casing never turns a non-ASCII character into an ASCII
// letter, so an ASCII search that ignores case finds exactly the same.
inline bool containsError(std::string_view s) {
  static constexpr char kWord[] = "ERROR";
  if (s.size() < 5) return false;
  for (std::size_t i = 0; i + 5 <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < 5 && (s[i + k] & ~0x20) == kWord[k]) ++k;
    if (k == 5) return true;
  }
  return false;
}

// The standard text of a number, date, Boolean or empty cell never holds the word.
inline bool cellContainsError(const CellRef& v) {
  if (v.type == Variant::Type::String) return containsError(v.text);
  if (v.type == Variant::Type::Array) raiseError(err::kTypeMismatch);
  return false;
}
inline bool cellContainsError(const Variant& v) {
  return cellContainsError(CellRef::of(v));
}

inline bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace vorel::acquisition
