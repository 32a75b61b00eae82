#pragma once
#include <exception>
#include <string>
#include <vector>

namespace vorel {

struct ErrorReport;

// One failure of a call through a widget: the control's error number and its description.
struct CallFailure {
  int number = 0;
  std::string description;
};

// One call through a widget, for the length of the scope. It collects every failure of the call:
// the error it ended with, and the reports the control made under the called member's own name
// (reports of the procedures the call runs are no failures of the call). Calls nest; a report
// belongs to the innermost call on the thread, and only when it comes from that call's widget.
class WidgetCall {
 public:
  WidgetCall(const void* widget, const char* member);
  ~WidgetCall();
  WidgetCall(const WidgetCall&) = delete;
  WidgetCall& operator=(const WidgetCall&) = delete;

  // Offers a report of the control behind `widget` to the innermost call.
  static void offer(const void* widget, const ErrorReport& report);
  // The error the call ended with (a RuntimeError keeps its number; anything else is an internal
  // error, or out of memory).
  void ended(std::exception_ptr error);

  // The failures in the order they happened; the list is left empty.
  std::vector<CallFailure> take() { return std::move(failures_); }

 private:
  const void* widget_;
  const char* member_;
  WidgetCall* outer_;
  std::vector<CallFailure> failures_;
};

}  // namespace vorel
