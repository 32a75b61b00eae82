#pragma once
// A scratch directory per test, and runs of the built trendhost on a script written into it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace vorel::testing {

struct HostRun {
  int status = -1;  // 124: killed by the time limit
  bool signaled = false;
  std::string err;
  nlohmann::json state;  // null when no state was written
};

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch directory " << pattern;
    dir_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string path(const std::string& file) const { return (dir_ / file).string(); }

  std::string write(const std::string& file, const std::string& text) const {
    std::ofstream(path(file), std::ios::binary) << text;
    return path(file);
  }

  // trendhost with `args` on the script (written to a file, or fed on stdin when `viaStdin`),
  // killed after `timeoutSeconds` unless that is 0; the state goes to a file unless `args` name one.
  HostRun runTrendhost(const std::string& script, const std::vector<std::string>& args, bool viaStdin,
                       int timeoutSeconds) const {
    const std::string scriptFile = write("script.trend", script);
    const std::string stateFile = path("state.json"), errFile = path("stderr.txt");
    std::filesystem::remove(stateFile);
    std::string cmd = "QT_QPA_PLATFORM=offscreen ";
    if (timeoutSeconds > 0) cmd += "timeout -s KILL " + std::to_string(timeoutSeconds) + " ";
    cmd += "'" VOREL_BINARY_DIR "/bin/trendhost' --state '" + stateFile + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += viaStdin ? " - < '" + scriptFile + "'" : " '" + scriptFile + "'";
    cmd += " > /dev/null 2> '" + errFile + "'";
    HostRun r;
    const int raw = std::system(cmd.c_str());
    r.signaled = WIFSIGNALED(raw);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = fileBytes(errFile);
    std::ifstream state(stateFile);
    if (state) r.state = nlohmann::json::parse(state, nullptr, /*allow_exceptions=*/false);
    return r;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vorel::testing
