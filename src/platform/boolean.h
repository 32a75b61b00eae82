#pragma once
#include <cstdint>

namespace vorel {

// A 16-bit Boolean that keeps what was written: True is -1, but writing 1 stores 1.
using Boolean = std::int16_t;
inline constexpr Boolean kTrue = -1;
inline constexpr Boolean kFalse = 0;

inline constexpr Boolean toBoolean(bool b) {
  return b ? kTrue : kFalse;
}
inline constexpr bool isExactlyTrue(Boolean b) {
  return b == kTrue;
}
inline constexpr bool isNonZero(Boolean b) {
  return b != 0;
}

}  // namespace vorel
