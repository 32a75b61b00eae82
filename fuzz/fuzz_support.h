#pragma once
// What the fuzz targets share: an invariant check that names itself before the fuzzer records the
// input, and a host that shows nothing, so that millions of runs keep no messages or events.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/host.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace vorel::fuzzing {

class QuietHost : public vorel::Host {
 public:
  void processPendingMessages() override {}
  void messageBox(const std::string&) override {}
  float twipsPerPixelX() const override { return 15; }
  float twipsPerPixelY() const override { return 15; }
  void neuEinlesen(vorel::Boolean&) override {}
  vorel::PicturePtr loadPicture(const std::string&, int) override {
    vorel::raiseError(vorel::err::kFileNotFound);
  }
};

}  // namespace vorel::fuzzing
