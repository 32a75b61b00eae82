/*
 * Holds one state per thread; a reset assigns defaults in place, so references stay valid.
 */
#include "services/module_state.h"

#include "services/error_reporting.h"

namespace vorel {

ModuleState& moduleState() {
  thread_local ModuleState state;
  return state;
}

void resetModuleState() {
  moduleState() = ModuleState{};
  errorReporting() = ErrorReportingState{};
}

}  // namespace vorel
