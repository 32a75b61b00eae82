#pragma once
// Runs the built trendhost on a script and reads back what it wrote.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorel::testing {

struct HostRun {
  int status = -1;
  std::string err;
  nlohmann::json state;  // null when no state was written
};

// A scratch directory per test, removed afterwards.
class HostScratch {
 public:
  HostScratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("trendhost_test_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~HostScratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }

  std::string write(const std::string& file, const std::string& text) const {
    std::ofstream(path(file), std::ios::binary) << text;
    return path(file);
  }

  // Runs trendhost with `args` and the script (written to a file, or fed on stdin when
  // `viaStdin`); the state goes to a file unless the arguments name one.
  HostRun run(const std::string& script, const std::vector<std::string>& args = {},
              bool viaStdin = false) const {
    std::string scriptFile = write("script.trend", script);
    std::string stateFile = path("state.json"), errFile = path("stderr.txt");
    std::filesystem::remove(stateFile);
    std::string cmd =
        "QT_QPA_PLATFORM=offscreen '" VOREL_BINARY_DIR "/bin/trendhost' --state '" + stateFile + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += viaStdin ? " - < '" + scriptFile + "'" : " '" + scriptFile + "'";
    cmd += " > /dev/null 2> '" + errFile + "'";
    HostRun r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errFile);
    std::stringstream es;
    es << err.rdbuf();
    r.err = es.str();
    std::ifstream state(stateFile);
    if (state) r.state = nlohmann::json::parse(state, nullptr, /*allow_exceptions=*/false);
    return r;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vorel::testing
