#include "services/error_reporting.h"

#include "platform/registry.h"

namespace vorel {

ErrorReportingState& errorReporting() {
  thread_local ErrorReportingState state;
  return state;
}

void ErrMessage(double number, const std::string& description, const std::string& source,
                std::string_view procedure) {
  ErrorReportingState& state = errorReporting();
  bool first = state.ErrZaehler == 0;
  // After a termination has released the component the count stays above 0; a fresh component
  // takes the report instead of a call on an empty reference.
  if (first || !state.ErrObjekt)
    state.ErrObjekt = ComponentRegistry::current().create<ErrorMessageComponent>(kErrorMessageClass);
  double n = number;
  std::string d = description, s = source, p(procedure);
  std::shared_ptr<ErrorMessageComponent> component = state.ErrObjekt;
  component->ErrMessage(n, d, s, p, first ? kTrue : kFalse);
  // The count stops at its limit: only the first-report flag depends on it.
  if (state.ErrZaehler < INT16_MAX) ++state.ErrZaehler;
}

void closeErrorComponentSilently() {
  ErrorReportingState& state = errorReporting();
  if (state.ErrZaehler <= 0) return;
  try {
    if (state.ErrObjekt) state.ErrObjekt->CloseMe();
  } catch (...) {
  }
  state.ErrObjekt.reset();
}

}  // namespace vorel
