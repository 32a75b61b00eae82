#pragma once
#include <array>
#include <cstdint>

#include "platform/error.h"

namespace vorel {

// A fixed array with the bounds the control declares (for example 1 to 5); an index outside
// raises "Subscript out of range".
template <class T, int Lower, int Upper>
class FixedArray {
 public:
  static constexpr int kLower = Lower;
  static constexpr int kUpper = Upper;
  static constexpr int kSize = Upper - Lower + 1;

  T& operator()(int index) {
    if (index < Lower || index > Upper) raiseError(err::kSubscriptOutOfRange);
    return items_[static_cast<std::size_t>(index - Lower)];
  }
  const T& operator()(int index) const {
    if (index < Lower || index > Upper) raiseError(err::kSubscriptOutOfRange);
    return items_[static_cast<std::size_t>(index - Lower)];
  }
  void fill(const T& v) { items_.fill(v); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::array<T, kSize> items_{};
};

}  // namespace vorel
