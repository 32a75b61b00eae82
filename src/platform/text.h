#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Text functions of the runtime. Texts are UTF-8; lengths and positions count characters, not bytes.
namespace vorel {

std::int32_t Len(std::string_view s);
std::string Left(std::string_view s, std::int32_t length);   // negative length raises 5
std::string Right(std::string_view s, std::int32_t length);  // negative length raises 5
// Characters from the 1-based start; a start below 1 raises 5; a range past the end takes what is there.
std::string Mid(std::string_view s, std::int32_t start);
std::string Mid(std::string_view s, std::int32_t start, std::int32_t length);
std::string Trim(std::string_view s);  // removes leading and trailing blanks (spaces)
std::string UCase(std::string_view s);
// The UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t c);
// Equal but for the case of the letters A to Z, whatever the locale: names and keywords.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// 1-based position of the first occurrence of `find`, 0 when absent (1 for an empty `find`).
std::int32_t InStr(std::string_view s, std::string_view find);

// The numeric value of a text: blanks, tabs and line feeds are skipped wherever they stand; then an
// optional sign, digits, an optional "." and digits, an optional exponent (E or D); or &H / &O for
// hexadecimal and octal. Reading stops at the first character that cannot continue the number;
// no leading number gives 0. "." is always the decimal separator.
double Val(std::string_view s);

// Strict conversion of a whole text to a number (surrounding blanks allowed); raises 13 otherwise.
double parseNumber(std::string_view s);

// The standard conversion of a double to text: shortest form with at most 15 significant digits,
// exponent form for very large and very small magnitudes, the host's decimal separator.
std::string numberToText(double v);
// The same for a single-precision value: at most 7 significant digits.
std::string singleToText(float v);

// The decimal separator used by numberToText and number patterns; "." by default, per thread.
void setDecimalSeparator(char c);
char decimalSeparator();
// The grouping separator of number patterns; "," by default, per thread.
void setGroupingSeparator(char c);
char groupingSeparator();

// A user-defined number pattern: "0" a digit always shown, "#" a digit shown when significant,
// "." the decimal position, "," thousands grouping; rounded to the decimals of the pattern.
// An empty pattern gives the general form (numberToText).
std::string formatNumber(double v, std::string_view pattern);

// Hexadecimal text of an unsigned 32-bit value in capitals, without leading zeros.
std::string Hex(std::uint32_t v);

}  // namespace vorel
