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

}  // namespace vorel
