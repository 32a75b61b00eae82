/*
 * Keeps a per-thread chain of running widget calls, linked through outer_, and files each error
 * under the innermost one. Construction pushes and destruction pops, so the objects must end in
 * reverse order of creation, on the thread that made them.
 */
#include "qt/call_failures.h"

#include <new>

#include "platform/error.h"
#include "services/error_journal.h"

namespace vorel {

namespace {
thread_local WidgetCall* innermost = nullptr;
}  // namespace

WidgetCall::WidgetCall(const void* widget, const char* member)
    : widget_(widget), member_(member), outer_(innermost) {
  innermost = this;
}

WidgetCall::~WidgetCall() {
  innermost = outer_;
}

void WidgetCall::offer(const void* widget, const ErrorReport& report) {
  WidgetCall* call = innermost;
  // A report that does not match the innermost call is dropped; the outer calls are not searched
  // for a match.
  if (call == nullptr || call->widget_ != widget || report.procedure != call->member_) return;
  call->failures_.push_back({static_cast<int>(report.number), report.description});
}

void WidgetCall::ended(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const RuntimeError& e) {
    failures_.push_back({e.number(), e.description()});
  } catch (const std::bad_alloc&) {
    failures_.push_back({err::kOutOfMemory, standardDescription(err::kOutOfMemory)});
  } catch (const std::exception& e) {
    failures_.push_back({err::kInternal, standardDescription(err::kInternal) + ": " + e.what()});
  } catch (...) {
    failures_.push_back({err::kInternal, standardDescription(err::kInternal)});
  }
}

}  // namespace vorel
