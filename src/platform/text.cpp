/*
 * Cuts, measures, searches and capitalises UTF-8 text by characters instead of bytes, with
 * positions counted from 1. charLength decides where each character ends, and advanceChars builds
 * on it to turn character counts into byte offsets for the cutting functions, so they all agree on
 * malformed text too. UCase decodes a character, maps it and encodes it again. Every count walks
 * the text from its start, so the cost grows with the length. Trim and equalsIgnoringAsciiCase
 * need no character boundaries and compare plain bytes.
 */
#include "platform/text.h"

#include <algorithm>
#include <limits>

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
    // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end
    // counts as single bytes.
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
  };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return isContinuation(at(i + 1)) ? 2 : 1;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned char c1 = at(i + 1);
    // The narrower second-byte ranges refuse overlong forms after 0xE0 and the surrogates U+D800
    // to U+DFFF after 0xED.
    bool ok = c == 0xE0   ? (c1 >= 0xA0 && c1 <= 0xBF)
              : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)
                          : isContinuation(c1);
    return ok && isContinuation(at(i + 2)) ? 3 : 1;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char c1 = at(i + 1);
    // Likewise, 0xF0 needs at least 0x90 to avoid overlong forms, and 0xF4 at most 0x8F to stay
    // within U+10FFFF.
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
  // A zero or negative count leaves the offset at from.
  while (count > 0 && i < s.size()) {
    i += charLength(s, i);
    --count;
  }
  return i;
}

// The length must come from charLength for the same offset, as nothing is checked here. "é" is C3
// A9 and gives (3 << 6) | 0x29 = 0xE9.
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
  // 0xF7 is the division sign, which sits among the small letters but has no case.
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17E) {
    // Capitals and small letters alternate here, with the capital on the even code in some runs
    // and on the odd one in others: 0x101 gives 0x100, 0x13A gives 0x139. The dotted capital I
    // (0x130) and dotless small i (0x131) are not a pair, so both stay.
    bool evenUpper = (c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (evenUpper && (c & 1)) return c - 1;
    if (oddUpper && !(c & 1)) return c - 1;
    return c;
  }
  // The final sigma 0x3C2 shares the capital of the ordinary sigma; subtracting 0x20 would hit an
  // unassigned code.
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  // The accented Greek vowels have no common distance to their capitals.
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

}  // namespace

// Takes c as a valid code point without checking it. 0x178 becomes C5 B8: 0xC0 | 5, then 0x80 |
// 0x38.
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
  // Also keeps the number of characters to skip below from being negative. For "Größe" and 2,
  // three characters (four bytes) are skipped and "ße" remains.
  if (length >= total) return std::string(s);
  return std::string(s.substr(advanceChars(s, 0, total - length)));
}

std::string Mid(std::string_view s, std::int32_t start) {
  if (start < 1) raiseError(err::kInvalidCall);
  // A start beyond the text stops at its end, where substr gives an empty text instead of
  // throwing.
  return std::string(s.substr(advanceChars(s, 0, std::int64_t{start} - 1)));
}

std::string Mid(std::string_view s, std::int32_t start, std::int32_t length) {
  if (start < 1 || length < 0) raiseError(err::kInvalidCall);
  std::size_t from = advanceChars(s, 0, std::int64_t{start} - 1);
  std::size_t to = advanceChars(s, from, length);
  return std::string(s.substr(from, to - from));
}

// Removes only the space character; tabs and line breaks stay. A text of nothing but spaces
// becomes empty.
std::string Trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(begin, end - begin + 1));
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // The size test must come first, since std::equal reads as many bytes from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::string UCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = charLength(s, i);
    unsigned char first = static_cast<unsigned char>(s[i]);
    // Decoding a stray byte would turn it into another character: 0xE9 would come out as the two
    // bytes C3 89.
    if (length == 1 && first >= 0x80)
      out += s[i];  // a stray byte is kept as it is
    else
      appendUtf8(out, upperOf(decodeAt(s, i, length)));
    i += length;
  }
  return out;
}

std::int32_t InStr(std::string_view s, std::string_view find) {
  // Tested before the empty search text, so looking for nothing in nothing gives 0, not 1.
  if (s.empty()) return 0;
  if (find.empty()) return 1;
  // A byte match counts only where a character starts (it may lie inside a malformed sequence).
  std::size_t boundary = 0;
  // The character number of boundary; both only move forward across matches, so no part of the
  // text is counted twice. For "a" in "ßa" the match is at byte 2, boundary moves from 0 to 2 and
  // the result is 2.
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
    // The match began inside a character, so the search resumes at the next character start.
    search = boundary;
  }
  return 0;
}

}  // namespace vorel
