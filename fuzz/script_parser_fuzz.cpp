// The scripted host's parser on arbitrary scripts: it answers commands or refuses one line with
// a ScriptError, nothing else. Each command's own line, as the parser kept it, parses again to
// the same command.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "script.h"

namespace {

using vorel::trendhost::Command;

int depth(const Command& c) {
  int d = 0;
  for (const Command* n = c.nested.get(); n != nullptr; n = n->nested.get()) ++d;
  return d;
}

bool same(const Command& a, const Command& b) {
  if (a.kind != b.kind || a.name != b.name || a.values.size() != b.values.size() || a.ms != b.ms ||
      a.round != b.round || a.button != b.button || a.index.has_value() != b.index.has_value())
    return false;
  if ((a.nested == nullptr) != (b.nested == nullptr)) return false;
  return a.nested == nullptr || same(*a.nested, *b.nested);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Command> commands;
  try {
    commands = vorel::trendhost::parseScript(text);
  } catch (const vorel::trendhost::ScriptError& e) {
    FUZZ_CHECK(e.line() >= 1 && static_cast<std::size_t>(e.line()) <= size + 1);
    return 0;
  }
  int previousLine = 0;
  for (const Command& c : commands) {
    FUZZ_CHECK(c.line > previousLine && static_cast<std::size_t>(c.line) <= size + 1);
    previousLine = c.line;
    FUZZ_CHECK(depth(c) <= 32);
    if (c.kind == Command::Kind::Wait) FUZZ_CHECK(c.ms >= 0);
    if (c.kind == Command::Kind::At) FUZZ_CHECK(c.round >= 1 && c.nested != nullptr);
    std::vector<Command> again;
    try {
      again = vorel::trendhost::parseScript(c.text);
    } catch (const vorel::trendhost::ScriptError&) {
      std::abort();
    }
    FUZZ_CHECK(again.size() == 1 && same(again[0], c));
  }
  return 0;
}
