#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// trendhost's command line.
namespace vorel::trendhost {

extern const char* const kUsage;

struct Options {
  std::optional<std::string> store, pictures, state, png, surfacePng, grafikPng, journal;
  std::map<std::string, std::string> params;
  float tppX = 15.0f, tppY = 15.0f;
  std::optional<std::int64_t> datenLimit;  // none: all entries
  std::string script;                      // a file, or "-" for standard input
};

// Reads the command line into `o`: an error message, empty when the command line is good.
std::string parseOptions(int argc, char** argv, Options& o);

}  // namespace vorel::trendhost
