#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

// A loaded picture: pixels row by row as 0xAABBGGRR (alpha 0xFF opaque, 0 transparent).
struct Picture {
  std::string file;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace vorel
