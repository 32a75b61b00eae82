/*
 * Turns lines of JSON into events on a queue, read by one worker thread from standard input or
 * from a child program. For a child the thread loops: start it, send the first line, read its
 * output until it ends, collect its wait status, report the loss, wait out the back-off. stop()
 * sets a flag and writes to a wake pipe, and readStream() polls that pipe beside the data, so a
 * blocked read ends at once. The queue is kept as a bare pointer and must outlive the thread,
 * which stop() joins. Two free functions build the OPC UA bridge's request line and command.
 */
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

// Counted without the newline: a line of exactly 65536 bytes still passes, and byte 65537 makes it
// overlong.
constexpr std::size_t kMaxLine = 65536;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Splits what arrives on a descriptor into lines; an overlong line is cut off and reported.
class LineReader {
 public:
  // Unfinished text stays in the buffer between calls, so a line split over two reads arrives
  // whole. A line is handed on only at its newline.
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
          // Reported once, when the limit is passed; the rest of the line is then dropped up to
          // its newline, which clears the flag without a second call.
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

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the loop goes on from what was written. The first
    // failure ends it silently.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// The program's standard error, line by line, into the log until it closes.
void logErrors(int fd, const std::atomic<bool>& reaped, const std::string& name) {
  LineReader reader;
  char buffer[4096];
  for (;;) {
    // Once the program is gone, what it left behind may hold its stderr open: not waited for.
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 200);
    // Looked at only after 200 ms of silence, so error text still waiting in the pipe is logged
    // first.
    if (ready == 0 && reaped) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.feed(buffer, static_cast<std::size_t>(n),
                [&](const std::string& line, bool) { logLine(name + " says: " + line.substr(0, 1000)); });
  }
}

// Waits up to two seconds for `pid` to end.
bool reapWithin(pid_t pid, int& status) {
  bool ended = false;
  // 40 tries 50 ms apart make the two seconds. waitpid answers 0 while the program runs, and
  // status is filled only once it has ended.
  for (int i = 0; i < 40 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ended;
}

// Ends a program that did not end by itself: SIGTERM first, SIGKILL if that is not enough.
void endProgram(pid_t pid, bool ended, int& status) {
  // When `ended` is already true the status has been collected and must not be waited for again.
  // Otherwise the program gets two seconds to end by itself, then two more after SIGTERM.
  if (!ended) ended = reapWithin(pid, status);
  if (!ended) {
    // A negative pid addresses the whole process group; the second call reaches the program even
    // where that group does not exist yet, since the child creates it itself.
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    ended = reapWithin(pid, status);
  }
  if (!ended) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  kill(-pid, SIGKILL);  // what the program left running in its group goes with it
}

}  // namespace

LinesSource::LinesSource(std::vector<std::string> command, std::string firstLine, std::string name)
    : command_(std::move(command)), firstLine_(std::move(firstLine)), name_(std::move(name)) {
  int fds[2];
  // If this fails both ends stay -1. poll skips negative descriptors, so a stop is then noticed at
  // the next 500 ms timeout instead.
  if (pipe2(fds, O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

LinesSource::~LinesSource() {
  // The thread polls wakeRead_, so it must be joined before the pipe is closed.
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
  // Set before the wake-up byte, because run() tells a stop from an ended program by this flag
  // once readStream() returns.
  stopping_ = true;
  if (wakeWrite_ >= 0) {
    [[maybe_unused]] auto ignored = ::write(wakeWrite_, "x", 1);
  }
  // The check lets stop() be called twice, as happens when the destructor follows an explicit
  // stop.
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
      // Unreadable lines are logged for the first 20, then at 1000, 2000 and so on, counted afresh
      // for each run of the program.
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
      // Asked only when no output is waiting, so what the program wrote before ending is read
      // first. True tells endProgram() that the status is already collected.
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

struct LinesSource::Program {
  int in[2], out[2], err[2];  // the collector's ends: in[1], out[0], err[0]
  pid_t pid = -1;
};

void LinesSource::run() {
  if (command_.empty()) {
    readStandardInput();
    return;
  }
  Backoff backoff;
  while (!stopping_) {
    const auto started = std::chrono::steady_clock::now();
    Program program;
    if (!startProgram(program)) return;
    if (program.pid > 0) {
      const int status = superviseProgram(program);
      // A requested stop is not reported as a lost source.
      if (stopping_) break;
      reportEnded(status);
    }
    // Only a run longer than 30 seconds resets the back-off; a program that fails after 5 seconds
    // leaves it where it stands.
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) backoff.reset();
    const auto until = std::chrono::steady_clock::now() + backoff.next();
    // Slept in slices of 50 ms so that stop() need not wait for the whole back-off.
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void LinesSource::readStandardInput() {
  int ignored = 0;
  readStream(0, -1, ignored);
  if (stopping_) return;
  logLine(name_ + ": standard input ended");
  Event e;
  e.kind = Event::Kind::lost;
  e.reason = "standard input ended";
  queue_->push(std::move(e));
  Event end;
  end.kind = Event::Kind::ended;
  queue_->push(std::move(end));
}

bool LinesSource::startProgram(Program& p) {
  // Close-on-exec keeps the collector's own ends out of the program. If it inherited in[1],
  // closing that end here would never show it the end of its input.
  if (pipe2(p.in, O_CLOEXEC) != 0 || pipe2(p.out, O_CLOEXEC) != 0 || pipe2(p.err, O_CLOEXEC) != 0) {
    logLine(name_ + ": cannot make pipes: " + std::strerror(errno));
    return false;
  }
  std::vector<char*> argv;
  for (std::string& a : command_) argv.push_back(a.data());
  argv.push_back(nullptr);
  p.pid = fork();
  if (p.pid == 0) {
    // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0, 1 and 2 stay
    // open in the program.
    dup2(p.in[0], 0);
    dup2(p.out[1], 1);
    dup2(p.err[1], 2);
    // The program gets its own process group, so that a Ctrl-C at the terminal reaches the
    // collector alone and the collector ends the program itself.
    setpgid(0, 0);
    // Returns only on failure. The message then goes through the stderr pipe into the collector's
    // log, and reportEnded() sees status 127.
    execvp(argv[0], argv.data());
    const std::string message = std::string("cannot start: ") + std::strerror(errno) + "\n";
    [[maybe_unused]] auto ignored = ::write(2, message.data(), message.size());
    _exit(127);
  }
  ::close(p.in[0]);
  ::close(p.out[1]);
  ::close(p.err[1]);
  if (p.pid < 0) {
    logLine(name_ + ": cannot start " + command_[0] + ": " + std::strerror(errno));
    ::close(p.in[1]);
    ::close(p.out[0]);
    ::close(p.err[0]);
  }
  return true;
}

int LinesSource::superviseProgram(Program& p) {
  logLine(name_ + ": started " + command_[0] + " (process " + std::to_string(p.pid) + ")");
  // Writing to a program that has already ended would otherwise kill the collector by signal; now
  // the write fails and writeAll() gives up. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  if (!firstLine_.empty()) writeAll(p.in[1], firstLine_ + "\n");
  std::atomic<bool> reaped{false};
  // A thread of its own drains stderr, so a program with much to say there does not block on a
  // full pipe while its output is being read.
  std::thread errors([&, fd = p.err[0]] { logErrors(fd, reaped, name_); });
  int status = 0;
  const bool ended = readStream(p.out[0], p.pid, status);
  // Closing its standard input asks the program to end; a program that does not is ended.
  ::close(p.in[1]);
  endProgram(p.pid, ended, status);
  // Lets logErrors() finish even if a leftover process holds stderr open. The join must come
  // before err[0] is closed, as the thread still reads it.
  reaped = true;
  errors.join();
  ::close(p.out[0]);
  ::close(p.err[0]);
  return status;
}

void LinesSource::reportEnded(int status) {
  const std::string how = WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                            : "was ended by signal " + std::to_string(WTERMSIG(status));
  logLine(name_ + ": " + command_[0] + " " + how);
  Event e;
  e.kind = Event::Kind::lost;
  e.reason = "the program " + how;
  queue_->push(std::move(e));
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
  // Set explicitly so that a configuration without trends sends an empty array and not a missing
  // key.
  j["trends"] = nlohmann::json::array();
  for (const TrendConfig& t : config.trends) {
    nlohmann::json trend{{"number", t.number}, {"node", t.channel.node}};
    if (t.channel.samplingMs) trend["sampling_ms"] = *t.channel.samplingMs;
    if (t.deadband > 0) trend["deadband"] = t.deadband;
    j["trends"].push_back(std::move(trend));
  }
  j["cycle_event"] = o.cycleEvent;
  // Indent -1 puts everything on one line, with newlines inside strings escaped, as the receiver
  // reads a single line. Invalid UTF-8 is replaced, where the default would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> opcuaBridgeCommand(const Config& config, const std::string& program) {
  if (!config.source.opcua.bridge.empty()) return config.source.opcua.bridge;
  namespace fs = std::filesystem;
  std::error_code ec;
  // The program's own file: argv[0] is only a name when the program was found on the PATH.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Used where /proc cannot be read. Either way two steps up lead to the installation root:
  // /usr/bin/trendrecorder gives /usr/share/voreltrend/opcua-bridge/bridge.js.
  if (ec) self = fs::weakly_canonical(program, ec);
  // Installed: bin/trendrecorder beside share/voreltrend/opcua-bridge; built: the source tree.
  std::vector<fs::path> candidates = {self.parent_path().parent_path() /
                                      "share/voreltrend/opcua-bridge/bridge.js"};
#ifdef VOREL_SOURCE_DIR
  candidates.push_back(fs::path(VOREL_SOURCE_DIR) / "tools/opcua-bridge/bridge.js");
#endif
  // Stands if no candidate exists, so the log and the command still name a concrete path.
  fs::path chosen = candidates.back();
  for (const fs::path& c : candidates)
    if (fs::is_regular_file(c, ec)) {
      chosen = c;
      break;
    }
  logLine("OPC UA bridge: " + chosen.string());
  return {"node", chosen.string()};
}

}  // namespace trendrecorder::collector
