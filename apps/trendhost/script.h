#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/trend.h"
#include "platform/variant.h"

namespace vorel::trendhost {

// One parsed script command.
struct Command {
  enum class Kind { Size, Set, Get, Call, Click, MouseUp, Notify, Wait, At, Dump, Terminate, Store };
  Kind kind = Kind::Notify;
  int line = 0;
  std::string text;              // the line as written, without comment, for messages
  std::string name;              // property, method or snapshot name; notify: "live" or empty;
                                 // store: write, remove or shiftchange
  std::optional<Variant> index;  // set/get NAME(N); converted to the index type on the call
  std::vector<Variant> values;   // set: the value; call: the arguments; size, mouseup: two numbers;
                                 // store: the item (or network), then the cell values
  ButtonId button = ButtonId::ZoomPlus;
  std::int64_t ms = 0;              // wait
  int round = 0;                    // at
  std::shared_ptr<Command> nested;  // at
};

// A line that cannot be parsed.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Parses a whole script; raises ScriptError naming the first malformed line. Blank lines and
// comments yield no command.
std::vector<Command> parseScript(const std::string& text);

}  // namespace vorel::trendhost
