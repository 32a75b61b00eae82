/*
 * Turns script text into a list of commands, one for each line that holds more than blanks and a
 * comment. parseScript cuts the text into lines, tokenize splits a line into words, strings and
 * parentheses, and LineParser reads those tokens from left to right, with the first word deciding
 * what must follow. Errors are thrown as ScriptError with the line number, so a single bad line
 * means that no commands are returned at all. An "at" line holds another command, which a second
 * LineParser reads from the rest of the same tokens.
 */
#include "script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/number_reading.h"
#include "platform/text.h"

// Script lines: a command and its arguments separated by blanks; "#" outside a string starts a
// comment; strings stand in double quotes, a doubled quote inside standing for one; "(" and ")"
// stand alone so that NAME(N), NAME (N) and NAME( N ) are the same.
namespace vorel::trendhost {

namespace {

// Script syntax is ASCII: these never depend on the locale and take any byte, where the <cctype>
// functions are undefined for a negative char and vary with the locale above 0x7F.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n';
}

// The kind keeps quoted text apart from bare words: "12" in quotes stays text where a bare 12
// becomes a number.
struct Token {
  enum class Kind { Word, String, Open, Close };
  Kind kind;
  std::string text;
};

// Splits one line into tokens and sets withoutComment to the same line without its comment and
// outer blanks. A line with nothing but blanks or a comment gives no tokens.
std::vector<Token> tokenize(const std::string& line, int number, std::string& withoutComment) {
  std::vector<Token> tokens;
  std::size_t i = 0, end = line.size();
  while (i < end) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '#') {
      // Ends the loop and also marks where withoutComment is cut. A "#" inside quotes does not get
      // here, because the string branch consumes it.
      end = i;
    } else if (c == '(' || c == ')') {
      tokens.push_back({c == '(' ? Token::Kind::Open : Token::Kind::Close, std::string(1, c)});
      ++i;
    } else if (c == '"') {
      std::string text;
      ++i;
      bool closed = false;
      while (i < end) {
        if (line[i] == '"') {
          // The doubled quote has to be tested before the closing one: "a""b" gives a"b, while ""
          // on its own closes at once and gives an empty string token.
          if (i + 1 < end && line[i + 1] == '"') {
            text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        text += line[i++];
      }
      if (!closed) throw ScriptError(number, "unterminated string");
      tokens.push_back({Token::Kind::String, std::move(text)});
    } else {
      // The current character is none of the stop characters, so a word has at least one character
      // and the outer loop moves on. Parentheses, quotes and "#" end a word without a blank before
      // them.
      std::size_t start = i;
      while (i < end && std::string_view(" \t\r\f\v#()\"").find(line[i]) == std::string_view::npos) ++i;
      tokens.push_back({Token::Kind::Word, line.substr(start, i - start)});
    }
  }
  withoutComment = line.substr(0, end);
  while (!withoutComment.empty() && isBlank(withoutComment.back())) withoutComment.pop_back();
  std::size_t first = withoutComment.find_first_not_of(" \t");
  withoutComment = first == std::string::npos ? std::string() : withoutComment.substr(first);
  return tokens;
}

// A number as written: decimal (integers that fit become 32-bit integers, the rest doubles) or
// hexadecimal with &H or 0x (up to 8 digits, taken as a 32-bit pattern, so &HFFFFFFFF is -1).
std::optional<Variant> parseNumber(const std::string& word) {
  if (word.empty()) return std::nullopt;
  std::string_view w = word;
  bool hex = false;
  if (w.size() > 2 && (w.substr(0, 2) == "&H" || w.substr(0, 2) == "&h" || w.substr(0, 2) == "0x" ||
                       w.substr(0, 2) == "0X")) {
    hex = true;
    w.remove_prefix(2);
  }
  if (hex) {
    // Eight digits are the most that fit into 32 bits, so the conversion below cannot overflow.
    if (w.empty() || w.size() > 8 || !std::all_of(w.begin(), w.end(), isHexDigit)) return std::nullopt;
    auto bits = static_cast<std::uint32_t>(std::strtoul(std::string(w).c_str(), nullptr, 16));
    return std::make_optional<Variant>(static_cast<std::int32_t>(bits));
  }
  std::size_t i = 0;
  if (w[i] == '+' || w[i] == '-') ++i;
  std::size_t digitsStart = i;
  while (i < w.size() && isDigit(w[i])) ++i;
  // Digits must reach the end of the word, with at least one after the sign. So "12" is integral,
  // while "12." and "1e3" stay doubles although their values are whole.
  bool integral = i == w.size() && i > digitsStart;
  // Only what strtod would read as a plain decimal number: no "inf", "nan" or hexadecimal floats.
  for (char c : w.substr(digitsStart))
    if (!isDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return std::nullopt;
  errno = 0;
  char* endPtr = nullptr;
  double v = std::strtod(word.c_str(), &endPtr);
  // The end check refuses what the character filter lets through, such as "1.2.3", "1e" or a lone
  // "-"; the finite check refuses an overflow such as "1e999".
  if (endPtr != word.c_str() + word.size() || !std::isfinite(v)) return std::nullopt;
  // A double holds each 32-bit integer exactly, so the cast loses nothing: 2147483647 becomes an
  // integer, 2147483648 stays a double.
  if (integral && v >= std::numeric_limits<std::int32_t>::min() &&
      v <= std::numeric_limits<std::int32_t>::max())
    return std::make_optional<Variant>(static_cast<std::int32_t>(v));
  return std::make_optional<Variant>(v);
}

// Bounds the recursion in parse, where each level also copies the tokens. Depth counts from 0, so
// 32 nested "at" commands pass and the 33rd fails.
constexpr int kMaxNesting = 32;

// Reads one command from the tokens of one line. The helpers below take tokens at pos_ and move it
// past what they accept, or throw.
class LineParser {
 public:
  LineParser(std::vector<Token> tokens, int line, int depth = 0)
      : tokens_(std::move(tokens)), line_(line), depth_(depth) {}

  Command parse(std::size_t from) {
    pos_ = from;
    Command c;
    c.line = line_;
    const std::string verb = word("a command");
    if (equalsIgnoringAsciiCase(verb, "size")) {
      c.kind = Command::Kind::Size;
      // A braced list is evaluated from left to right, which guarantees that the width is read
      // before the height.
      c.values = {number("a width"), number("a height")};
    } else if (equalsIgnoringAsciiCase(verb, "set")) {
      c.kind = Command::Kind::Set;
      nameAndIndex(c);
      c.values = {value()};
    } else if (equalsIgnoringAsciiCase(verb, "get")) {
      c.kind = Command::Kind::Get;
      nameAndIndex(c);
    } else if (equalsIgnoringAsciiCase(verb, "call")) {
      c.kind = Command::Kind::Call;
      c.name = word("a method name");
      while (pos_ < tokens_.size()) c.values.push_back(value());
      if (equalsIgnoringAsciiCase(c.name, "Rahmen") && c.values.size() != 6)
        fail("Rahmen takes 6 arguments (X1 Y1 X2 Y2 Farbe1 Farbe2), " + std::to_string(c.values.size()) +
             " given");
    } else if (equalsIgnoringAsciiCase(verb, "click")) {
      c.kind = Command::Kind::Click;
      c.button = button(word("a button name"));
    } else if (equalsIgnoringAsciiCase(verb, "mouseup")) {
      c.kind = Command::Kind::MouseUp;
      c.values = {number("an x position"), number("a y position")};
    } else if (equalsIgnoringAsciiCase(verb, "notify")) {
      c.kind = Command::Kind::Notify;
      if (pos_ < tokens_.size()) {
        c.name = word("live");
        if (!equalsIgnoringAsciiCase(c.name, "live")) fail("notify takes nothing or 'live'");
        // Stores one spelling whatever case the script used, so that the name can be compared
        // exactly later; the store actions do the same.
        c.name = "live";
      }
    } else if (equalsIgnoringAsciiCase(verb, "store")) {
      c.kind = Command::Kind::Store;
      c.name = word("write, remove or shiftchange");
      if (equalsIgnoringAsciiCase(c.name, "write")) {
        c.name = "write";
        c.values.push_back(value());
        if (!c.values[0].get<std::string>()) fail("store write needs an item in quotes");
        while (pos_ < tokens_.size()) c.values.push_back(value());
        // The first value is the item, so two entries mean an item and one cell value.
        if (c.values.size() < 2) fail("store write needs at least one value");
      } else if (equalsIgnoringAsciiCase(c.name, "shiftchange")) {
        c.name = "shiftchange";
        c.values.push_back(value());
        if (!c.values[0].get<std::string>()) fail("store shiftchange needs a network name in quotes");
      } else if (equalsIgnoringAsciiCase(c.name, "remove")) {
        c.name = "remove";
      } else {
        fail("unknown store action '" + c.name + "' (write, remove, shiftchange)");
      }
    } else if (equalsIgnoringAsciiCase(verb, "wait")) {
      c.kind = Command::Kind::Wait;
      double ms = number("milliseconds").toDouble();
      if (ms < 0) fail("wait needs a time of at least 0 milliseconds");
      // The cap keeps the conversion to a 64-bit integer in range; a fraction is cut off, so 2.7
      // becomes 2.
      c.ms = static_cast<std::int64_t>(std::min(ms, 1e15));
    } else if (equalsIgnoringAsciiCase(verb, "at")) {
      c.kind = Command::Kind::At;
      double round = number("a round number").toDouble();
      // Checked as a double before the cast to int: 3.0 passes, while 0, 2.5 and values beyond the
      // int range are refused.
      if (round < 1 || round > std::numeric_limits<int>::max() || round != std::floor(round))
        fail("at needs a round number of 1 or more");
      c.round = static_cast<int>(round);
      if (pos_ >= tokens_.size()) fail("at needs a command to run");
      if (depth_ >= kMaxNesting) fail("at nested too deeply");
      // The nested parser gets all the tokens and starts at this one's position. It either
      // consumes the line to its end or throws, so pos_ can then be set to the end for the final
      // check.
      LineParser nested(tokens_, line_, depth_ + 1);
      c.nested = std::make_shared<Command>(nested.parse(pos_));
      pos_ = tokens_.size();
    } else if (equalsIgnoringAsciiCase(verb, "dump")) {
      c.kind = Command::Kind::Dump;
      if (pos_ >= tokens_.size() ||
          (tokens_[pos_].kind != Token::Kind::Word && tokens_[pos_].kind != Token::Kind::String))
        fail("dump needs a snapshot name");
      c.name = tokens_[pos_++].text;
    } else if (equalsIgnoringAsciiCase(verb, "terminate")) {
      c.kind = Command::Kind::Terminate;
    } else {
      fail("unknown command '" + verb + "'");
    }
    // Catches surplus arguments for all commands in one place; a branch only has to consume what
    // it understands.
    if (pos_ < tokens_.size()) fail("unexpected '" + tokens_[pos_].text + "'");
    return c;
  }

 private:
  // Being noreturn, it lets callers use a token or a result right after a check, and lets button()
  // end without a return value.
  [[noreturn]] void fail(const std::string& message) { throw ScriptError(line_, message); }

  std::string word(const char* what) {
    if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::Kind::Word)
      fail(std::string("expected ") + what);
    return tokens_[pos_++].text;
  }

  Variant number(const char* what) {
    if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::Kind::Word)
      fail(std::string("expected ") + what);
    const std::string& w = tokens_[pos_].text;
    std::optional<Variant> v = parseNumber(w);
    if (!v) fail("bad number '" + w + "'");
    ++pos_;
    return *v;
  }

  // Takes a quoted string, True or False in any case, or a number. Other bare words end in
  // number() as a "bad number".
  Variant value() {
    if (pos_ >= tokens_.size()) fail("expected a value");
    const Token& t = tokens_[pos_];
    if (t.kind == Token::Kind::String) {
      ++pos_;
      return Variant(t.text);
    }
    if (t.kind != Token::Kind::Word) fail("expected a value, found '" + t.text + "'");
    if (equalsIgnoringAsciiCase(t.text, "True") || equalsIgnoringAsciiCase(t.text, "False")) {
      ++pos_;
      return Variant::fromBoolean(equalsIgnoringAsciiCase(t.text, "True") ? kTrue : kFalse);
    }
    return number("a value");
  }

  // The index is optional and stays empty without parentheses: "set NAME(2) 5" gives index 2 and
  // value 5, "set NAME 5" only the value.
  void nameAndIndex(Command& c) {
    c.name = word("a property name");
    if (pos_ < tokens_.size() && tokens_[pos_].kind == Token::Kind::Open) {
      ++pos_;
      c.index = number("an index");
      if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::Kind::Close)
        fail("expected ')' after the index");
      ++pos_;
    }
  }

  ButtonId button(const std::string& name) {
    static const std::pair<const char*, ButtonId> kButtons[] = {{"ZoomPlus", ButtonId::ZoomPlus},
                                                                {"ZoomMinus", ButtonId::ZoomMinus},
                                                                {"Links", ButtonId::Links},
                                                                {"Rechts", ButtonId::Rechts},
                                                                {"Aktualisieren", ButtonId::Aktualisieren}};
    for (const auto& [n, id] : kButtons)
      if (equalsIgnoringAsciiCase(name, n)) return id;
    fail("unknown button '" + name + "' (ZoomPlus, ZoomMinus, Links, Rechts, Aktualisieren)");
  }

  std::vector<Token> tokens_;
  int line_;
  int depth_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<Command> parseScript(const std::string& text) {
  std::vector<Command> commands;
  std::size_t start = 0;
  int number = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    // Counts blank and comment lines too, so that error messages match the line numbers of the
    // script.
    ++number;
    std::string line = text.substr(start, stop - start);
    if (line.find('\0') != std::string::npos) throw ScriptError(number, "NUL character in the line");
    std::string clean;
    std::vector<Token> tokens = tokenize(line, number, clean);
    if (!tokens.empty()) {
      LineParser parser(std::move(tokens), number);
      Command c = parser.parse(0);
      c.text = clean;
      // The parser leaves the text empty, so each level of a nested "at" gets the whole line here.
      for (Command* n = c.nested.get(); n != nullptr; n = n->nested.get()) n->text = clean;
      commands.push_back(std::move(c));
    }
    // The last line needs no newline. A text that ends in one gives a final empty line, which
    // yields no command.
    if (stop == text.size()) break;
    start = stop + 1;
  }
  return commands;
}

}  // namespace vorel::trendhost
