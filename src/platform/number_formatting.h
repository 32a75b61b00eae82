#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Numbers written as texts: the standard conversion, user-defined number patterns and hexadecimal.
namespace vorel {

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
