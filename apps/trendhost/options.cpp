/*
 * Turns the command line into an Options value in one pass from left to right. parseOptions tells
 * the script name from the options, splits each option into name and value, and hands the pair to
 * applyOption, which stores it or passes it to parseTwips or parseDaten. Errors come back as text,
 * and the first one ends the pass with the earlier options already stored. A repeated option
 * overwrites the earlier one; --param does so per parameter name.
 */
#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace vorel::trendhost {

const char* const kUsage =
    "usage: trendhost [--store STORE] [--pictures DIR] [--param NAME=VALUE]... [--twips X[,Y]]\n"
    "                 [--state FILE] [--png FILE] [--surface-png FILE] [--grafik-png FILE]\n"
    "                 [--daten all|none|N] [--journal FILE] SCRIPT|-\n"
    "  --param sets a panel parameter; unset, \"parameter<.aufloesung>\" is 1280 and\n"
    "  \"Ch-1.param_client<.arabisch>\" is 0.\n";

namespace {

bool parseTwips(const std::string& text, float& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The negated range also refuses NaN, for which both comparisons are false; the end check
  // refuses trailing text such as "15px".
  if (text.empty() || end != text.c_str() + text.size() || !(v > 0 && v <= 10000)) return false;
  out = static_cast<float>(v);
  return true;
}

std::string parseDaten(const std::string& value, Options& o) {
  if (value == "all") {
    o.datenLimit.reset();
  } else if (value == "none") {
    o.datenLimit = 0;
  } else {
    char* end = nullptr;
    long long n = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || end != value.c_str() + value.size() || n < 0)
      return "--daten needs all, none or a number of entries, got '" + value + "'";
    o.datenLimit = n;
  }
  return {};
}

// One option with its value: an error message, empty when both are good.
std::string applyOption(const std::string& name, const std::string& value, Options& o) {
  // The name has already been checked against kWithValue, so a new option needs an entry there and
  // a branch here; without the branch its value would be dropped silently.
  if (name == "--store") o.store = value;
  if (name == "--pictures") o.pictures = value;
  if (name == "--state") o.state = value;
  if (name == "--png") o.png = value;
  if (name == "--surface-png") o.surfacePng = value;
  if (name == "--grafik-png") o.grafikPng = value;
  if (name == "--journal") o.journal = value;
  if (name == "--param") {
    // Splits at the first '=': "A=b=c" sets A to "b=c", and "A=" sets it to an empty value.
    auto eq = value.find('=');
    if (eq == std::string::npos || eq == 0) return "--param needs NAME=VALUE, got '" + value + "'";
    o.params[value.substr(0, eq)] = value.substr(eq + 1);
  }
  if (name == "--twips") {
    auto comma = value.find(',');
    // Without a comma one number serves both axes: "15" gives 15 and 15, "15,12" gives 15 and 12,
    // and "15," fails on the empty second part.
    std::string x = value.substr(0, comma), y = comma == std::string::npos ? x : value.substr(comma + 1);
    if (!parseTwips(x, o.tppX) || !parseTwips(y, o.tppY))
      return "--twips needs one or two positive numbers (X[,Y]), got '" + value + "'";
  }
  if (name == "--daten") return parseDaten(value, o);
  return {};
}

}  // namespace

std::string parseOptions(int argc, char** argv, Options& o) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool haveScript = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-" || a.empty() || a[0] != '-') {
      if (haveScript) return "more than one script given ('" + o.script + "' and '" + a + "')";
      o.script = a;
      haveScript = true;
      continue;
    }
    std::string name = a, value;
    // Kept apart from the value so that "--state=" passes an empty value instead of consuming the
    // next argument.
    bool inlineValue = false;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    static const char* const kWithValue[] = {"--store", "--pictures", "--param",       "--twips",
                                             "--state", "--png",      "--surface-png", "--grafik-png",
                                             "--daten", "--journal"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), name) == std::end(kWithValue))
      return "unknown option '" + a + "'";
    if (!inlineValue) {
      if (i + 1 >= args.size()) return "option " + name + " needs a value";
      value = args[++i];
    }
    if (std::string problem = applyOption(name, value, o); !problem.empty()) return problem;
  }
  if (!haveScript) return "no script given";
  return {};
}

}  // namespace vorel::trendhost
