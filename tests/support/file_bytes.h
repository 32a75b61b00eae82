#pragma once
#include <fstream>
#include <iterator>
#include <string>

namespace vorel::testing {

// The whole file as it is on disk; empty when it cannot be read.
inline std::string fileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorel::testing
