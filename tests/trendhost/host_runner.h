#pragma once
// Runs the built trendhost on a script and reads back what it wrote.
#include <string>
#include <vector>

#include "support/trendhost_runs.h"

namespace vorel::testing {

class HostScratch : public ScratchDirectory {
 public:
  HostScratch() : ScratchDirectory("trendhost_test_") {}

  // trendhost with `args` on the script, written to a file or fed on stdin when `viaStdin`.
  HostRun run(const std::string& script, const std::vector<std::string>& args = {},
              bool viaStdin = false) const {
    return runTrendhost(script, args, viaStdin, 0);
  }
};

}  // namespace vorel::testing
