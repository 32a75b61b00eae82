#pragma once
#include <cstdint>

namespace vorel::navigation {

// Button backgrounds, 0x00BBGGRR: grey at rest, green while its zoom mode is armed.
inline constexpr std::uint32_t kGrey = 0xC0C0C0;
inline constexpr std::uint32_t kGreen = 0x00FF00;

}  // namespace vorel::navigation
