#pragma once
#include <new>
#include <string_view>

#include "platform/error.h"
#include "services/error_reporting.h"

namespace vorel {

// The procedure guard of the control: a procedure names itself once, runs each step through the
// handler, and a failing step is reported under that name while the procedure goes on with its
// next step. A failing test of a condition counts as taken (`when` answers true), so execution
// goes on with the first step of the branch it guards. A failure inside the reporting itself
// passes to the caller. On the path without failure this is a plain call: the try blocks cost
// nothing at run time.
//
//   Handler h("TastenBerechnen");
//   h([&] { step(); });                      // reported under "TastenBerechnen"; the next step runs
//   if (h.when([&] { return test(); })) ...  // a test that raises is reported and answers true
class Handler {
 public:
  explicit Handler(std::string_view procedure) : procedure_(procedure) {}

  template <class Step>
  void operator()(Step&& step) {
    try {
      step();
    } catch (const RuntimeError& e) {
      report(e);
    } catch (const std::bad_alloc&) {
      report(RuntimeError(err::kOutOfMemory));
    }
  }

  template <class Condition>
  bool when(Condition&& condition) {
    try {
      return static_cast<bool>(condition());
    } catch (const RuntimeError& e) {
      report(e);
    } catch (const std::bad_alloc&) {
      report(RuntimeError(err::kOutOfMemory));
    }
    return true;
  }

  void report(const RuntimeError& e) const {
    ErrMessage(static_cast<double>(e.number()), e.description(), e.source(), procedure_);
  }

  std::string_view procedure() const { return procedure_; }

 private:
  std::string_view procedure_;
};

}  // namespace vorel
