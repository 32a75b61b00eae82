#include "lines_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "payload.h"

namespace trendrecorder::collector {
namespace {

constexpr std::size_t kMaxLine = 65536;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Splits what arrives on a descriptor into lines; an overlong line is cut off and reported.
class LineReader {
 public:
  template <class OnLine>
  void feed(const char* data, std::size_t n, OnLine&& onLine) {
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        if (!overlong_) onLine(buffer_, false);
        buffer_.clear();
        overlong_ = false;
      } else if (!overlong_) {
        buffer_ += data[i];
        if (buffer_.size() > kMaxLine) {
          onLine(buffer_, true);
          buffer_.clear();
          overlong_ = true;
        }
      }
    }
  }

 private:
  std::string buffer_;
  bool overlong_ = false;
};

}  // namespace

LinesSource::LinesSource(std::vector<std::string> command, std::string firstLine, std::string name)
    : command_(std::move(command)), firstLine_(std::move(firstLine)), name_(std::move(name)) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

LinesSource::~LinesSource() {
  stop();
  closeFd(wakeRead_);
  closeFd(wakeWrite_);
}

void LinesSource::start(EventQueue& queue) {
  queue_ = &queue;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void LinesSource::stop() {
  stopping_ = true;
  if (wakeWrite_ >= 0) {
    [[maybe_unused]] auto ignored = ::write(wakeWrite_, "x", 1);
  }
  if (thread_.joinable()) thread_.join();
}

// Reads lines from `fd` until it ends, the source stops, or `program` ends though something it
// left behind still holds its output open.
bool LinesSource::readStream(int fd, pid_t program, int& status) {
  LineReader reader;
  char buffer[8192];
  std::size_t garbage = 0;
  const auto onLine = [&](const std::string& line, bool overlong) {
    if (overlong) {
      logLine(name_ + ": a line longer than " + std::to_string(kMaxLine) + " bytes, ignored");
      return;
    }
    if (line.empty() || line == "\r") return;
    std::string why;
    if (auto e = parseLine(line, why)) {
      queue_->push(std::move(*e));
    } else if (++garbage <= 20 || garbage % 1000 == 0) {
      logLine(name_ + ": line ignored: " + why);
    }
  };
  while (!stopping_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (poll(fds, 2, 500) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) {
      if (program > 0 && waitpid(program, &status, WNOHANG) == program) return true;
      continue;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    reader.feed(buffer, static_cast<std::size_t>(n), onLine);
  }
  return false;
}

void LinesSource::run() {
  if (command_.empty()) {
    int ignored = 0;
    readStream(0, -1, ignored);
    if (!stopping_) {
      logLine(name_ + ": standard input ended");
      Event e;
      e.kind = Event::Kind::lost;
      e.reason = "standard input ended";
      queue_->push(std::move(e));
      Event end;
      end.kind = Event::Kind::ended;
      queue_->push(std::move(end));
    }
    return;
  }
  Backoff backoff;
  while (!stopping_) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      logLine(name_ + ": cannot make pipes: " + std::strerror(errno));
      return;
    }
    std::vector<char*> argv;
    for (std::string& a : command_) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // The program gets its own process group, so that a Ctrl-C at the terminal reaches the
      // collector alone and the collector ends the program itself.
      setpgid(0, 0);
      execvp(argv[0], argv.data());
      const std::string message = std::string("cannot start: ") + std::strerror(errno) + "\n";
      [[maybe_unused]] auto ignored = ::write(2, message.data(), message.size());
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
      logLine(name_ + ": cannot start " + command_[0] + ": " + std::strerror(errno));
      ::close(in[1]);
      ::close(out[0]);
      ::close(err[0]);
    } else {
      logLine(name_ + ": started " + command_[0] + " (process " + std::to_string(pid) + ")");
      signal(SIGPIPE, SIG_IGN);
      if (!firstLine_.empty()) {
        const std::string line = firstLine_ + "\n";
        std::size_t done = 0;
        while (done < line.size()) {
          const ssize_t n = ::write(in[1], line.data() + done, line.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      }
      std::atomic<bool> reaped{false};
      std::thread errors([&, fd = err[0]] {
        LineReader reader;
        char buffer[4096];
        for (;;) {
          // Once the program is gone, what it left behind may hold its stderr open: not waited for.
          pollfd p{fd, POLLIN, 0};
          const int ready = poll(&p, 1, 200);
          if (ready == 0 && reaped) break;
          if (ready <= 0) continue;
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          reader.feed(buffer, static_cast<std::size_t>(n), [&](const std::string& line, bool) {
            logLine(name_ + " says: " + line.substr(0, 1000));
          });
        }
      });
      int status = 0;
      bool ended = readStream(out[0], pid, status);
      // Closing its standard input asks the program to end; a program that does not is ended.
      ::close(in[1]);
      for (int i = 0; i < 40 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        kill(-pid, SIGTERM);
        kill(pid, SIGTERM);
        for (int i = 0; i < 40 && !ended; ++i) {
          ended = waitpid(pid, &status, WNOHANG) == pid;
          if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
      if (!ended) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      kill(-pid, SIGKILL);  // what the program left running in its group goes with it
      reaped = true;
      errors.join();
      ::close(out[0]);
      ::close(err[0]);
      if (stopping_) break;
      const std::string how = WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                                : "was ended by signal " + std::to_string(WTERMSIG(status));
      logLine(name_ + ": " + command_[0] + " " + how);
      Event e;
      e.kind = Event::Kind::lost;
      e.reason = "the program " + how;
      queue_->push(std::move(e));
    }
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) backoff.reset();
    const auto until = std::chrono::steady_clock::now() + backoff.next();
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string opcuaBridgeRequest(const Config& config) {
  const OpcUaConfig& o = config.source.opcua;
  nlohmann::json j;
  j["url"] = config.source.url;
  j["security_mode"] = o.securityMode;
  j["security_policy"] = o.securityPolicy;
  const auto optional = [&](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  optional("user", o.user);
  optional("password", o.password);
  optional("certificate", o.certificate);
  optional("private_key", o.privateKey);
  optional("pki_dir", o.pkiDir);
  j["timestamps"] = o.timestamps;
  if (config.hasCounter) {
    j["counter"]["node"] = config.counter.node;
    if (config.counter.samplingMs) j["counter"]["sampling_ms"] = *config.counter.samplingMs;
  }
  j["trends"] = nlohmann::json::array();
  for (const TrendConfig& t : config.trends) {
    nlohmann::json trend{{"number", t.number}, {"node", t.channel.node}};
    if (t.channel.samplingMs) trend["sampling_ms"] = *t.channel.samplingMs;
    if (t.deadband > 0) trend["deadband"] = t.deadband;
    j["trends"].push_back(std::move(trend));
  }
  j["cycle_event"] = o.cycleEvent;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> opcuaBridgeCommand(const Config& config, const std::string& program) {
  if (!config.source.opcua.bridge.empty()) return config.source.opcua.bridge;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::weakly_canonical(program, ec);
  // Installed: bin/trendrecorder beside share/voreltrend/opcua-bridge; built: the source tree.
  std::vector<fs::path> candidates = {self.parent_path().parent_path() /
                                      "share/voreltrend/opcua-bridge/bridge.js"};
#ifdef VOREL_SOURCE_DIR
  candidates.push_back(fs::path(VOREL_SOURCE_DIR) / "tools/opcua-bridge/bridge.js");
#endif
  for (const fs::path& c : candidates)
    if (fs::is_regular_file(c, ec)) return {"node", c.string()};
  return {"node", candidates.back().string()};
}

}  // namespace trendrecorder::collector
