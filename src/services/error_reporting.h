#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/components.h"

namespace vorel {

// The reporting routine: hands every report to the error-message component, creating it on the
// first report of the thread (and again after a terminating control has released it). A failure
// to create or call the component passes to the caller.
void ErrMessage(double number, const std::string& description, const std::string& source,
                std::string_view procedure);

// Module state shared by all controls of the thread.
struct ErrorReportingState {
  std::shared_ptr<ErrorMessageComponent> ErrObjekt;
  std::int16_t ErrZaehler = 0;
};
ErrorReportingState& errorReporting();

// Closes and releases the component as a terminating control does; failures are swallowed.
void closeErrorComponentSilently();

}  // namespace vorel
