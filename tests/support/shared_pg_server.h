#pragma once
// One throwaway PostgreSQL server for a whole benchmark program, made on first use and stopped
// when the program ends; null, with the reason on standard error, where none can be made.
#include <cstdio>
#include <memory>
#include <string>

#include "support/pg_server.h"

namespace vorel::testing {

inline PgServer* sharedPgServer() {
  static std::unique_ptr<PgServer> s = [] {
    auto made = std::make_unique<PgServer>();
    std::string why;
    if (!made->create(why)) {
      std::fprintf(stderr, "no PostgreSQL server: %s\n", why.c_str());
      made.reset();
    }
    return made;
  }();
  return s.get();
}

}  // namespace vorel::testing
