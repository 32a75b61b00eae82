#pragma once
#include <string_view>

// Numbers read from texts, as the runtime reads them.
namespace vorel {

// The numeric value of a text: blanks, tabs and line feeds are skipped wherever they stand; then an
// optional sign, digits, an optional "." and digits, an optional exponent (E or D); or &H / &O for
// hexadecimal and octal. Reading stops at the first character that cannot continue the number;
// no leading number gives 0. "." is always the decimal separator.
double Val(std::string_view s);

// Strict conversion of a whole text to a number (surrounding blanks allowed); raises 13 otherwise.
double parseNumber(std::string_view s);

}  // namespace vorel
