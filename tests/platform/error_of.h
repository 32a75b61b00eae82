#pragma once
#include <cstdint>

#include "platform/error.h"

// The number of the runtime error a call raises, 0 when it raises none.
template <class F>
std::int32_t errorOf(F&& f) {
  try {
    f();
  } catch (const vorel::RuntimeError& e) {
    return e.number();
  }
  return 0;
}
