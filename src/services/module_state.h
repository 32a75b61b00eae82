#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/boolean.h"
#include "platform/components.h"

namespace vorel {

// Settings of the shared module: one copy per thread, shared by all controls on it.
// The last computation wins for every control of the thread.
struct ModuleState {
  std::int16_t Aufloesung = 0;
  std::string AufloesungText;
  float FaktorX = 0.0f;
  float FaktorY = 0.0f;
  float TwipsProPixelX = 0.0f;
  float TwipsProPixelY = 0.0f;
  Boolean Arabisch = kFalse;
  std::shared_ptr<PathResolver> DateiPfad;           // created on first use, kept
  std::shared_ptr<ParameterObject> parameterObject;  // created on first use, kept
};

ModuleState& moduleState();

// Resets the module state and the error reporting of this thread (for tests and a fresh host).
void resetModuleState();

}  // namespace vorel
