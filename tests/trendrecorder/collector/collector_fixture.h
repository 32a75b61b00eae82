#pragma once
// Real parts for the collector's tests: a Mosquitto broker on a loopback port the test picks, a
// Modbus TCP server inside the test, the collector run as the built program, and the store read
// back cell by cell.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pgstore/pg_store.h"
#include "pgstore/store_choice.h"
#include "platform/error.h"
#include "support/file_bytes.h"
#include "support/loopback_ports.h"
#include "support/trendhost_runs.h"

namespace vorel::testing {

inline const std::string kRecorderProgram = VOREL_BINARY_DIR "/bin/trendrecorder";

template <class Condition>
bool eventually(Condition&& condition, int limitMs = 15000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A child process with its standard error in a file; ended by the destructor.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::string& errFile, bool pipeStdin = false) {
    int in[2] = {-1, -1};
    if (pipeStdin && pipe(in) != 0) ADD_FAILURE() << "no pipe";
    pid_ = fork();
    if (pid_ == 0) {
      if (pipeStdin) {
        dup2(in[0], 0);
        close(in[1]);
      }
      const int out = ::open("/dev/null", O_WRONLY);
      dup2(out, 1);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(err, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    if (pipeStdin) {
      close(in[0]);
      stdin_ = in[1];
    }
  }
  Child(Child&& o) noexcept { *this = std::move(o); }
  Child& operator=(Child&& o) noexcept {
    std::swap(pid_, o.pid_);
    std::swap(stdin_, o.stdin_);
    return *this;
  }
  ~Child() {
    if (pid_ > 0) stop(SIGKILL);
    if (stdin_ >= 0) close(stdin_);
  }
  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  void closeStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  void writeLine(const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(::write(stdin_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // The exit status once it ended by itself within `limitMs`, else -1.
  int wait(int limitMs) {
    eventually([&] { return !running(); }, limitMs);
    return running() ? -1 : exitStatus_;
  }
  // Sends `sig` and answers the exit status (128 + signal when killed), -1 when it had to be killed.
  int stop(int sig, int limitMs = 20000) {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, sig);
    int status = 0;
    pid_t done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int exitStatus_ = -1;
};

// Debian's mosquitto on a loopback port, with a configuration of its own; restartable on the same port.
class Broker {
 public:
  // `listenerLines` go below the listener line: a TLS listener's files, for one.
  explicit Broker(const ScratchDirectory& dir, std::string listenerLines = "")
      : dir_(dir), listenerLines_(std::move(listenerLines)) {
    port_ = freeLoopbackPort();
    start();
  }
  void start() {
    const std::string conf =
        dir_.write("mosquitto.conf", "listener " + std::to_string(port_) + " 127.0.0.1\n" + listenerLines_ +
                                         "allow_anonymous true\npersistence false\n");
    child_ = Child({"/usr/sbin/mosquitto", "-c", conf}, dir_.path("mosquitto.log"));
    if (!eventually([&] { return portAnswers(port_); }, 10000))
      ADD_FAILURE() << "mosquitto did not start: " << fileBytes(dir_.path("mosquitto.log"));
  }
  void stop() { child_.stop(SIGTERM); }
  // Freezes the broker (SIGSTOP) or lets it go on (SIGCONT): a broker that stalls.
  void signal(int sig) { kill(child_.pid(), sig); }
  int port() const { return port_; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

 private:
  const ScratchDirectory& dir_;
  std::string listenerLines_;
  int port_ = 0;
  Child child_;
};

// A plain MQTT client that publishes with QoS 1 and waits until the broker has the message.
class Publisher {
 public:
  // With `caFile`, over TLS with the broker's certificate checked against it.
  explicit Publisher(int port, const std::string& caFile = "") {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, nullptr);
    if (!caFile.empty()) {
      EXPECT_EQ(mosquitto_tls_set(mosq_, caFile.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    }
    EXPECT_EQ(mosquitto_connect(mosq_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    mosquitto_loop_start(mosq_);
  }
  ~Publisher() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }
  void publish(const std::string& topic, const std::string& payload) {
    int mid = 0;
    ASSERT_EQ(mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                1, false),
              MOSQ_ERR_SUCCESS);
  }

 private:
  mosquitto* mosq_ = nullptr;
};

// A Modbus TCP server (libmodbus) inside the test: holding registers the test sets, one client at
// a time; it can go away, come back and answer garbage.
class ModbusServer {
 public:
  ModbusServer() : port_(freeLoopbackPort()) {
    mapping_ = modbus_mapping_new(0, 0, 200, 200);
    start();
  }
  ~ModbusServer() {
    stop();
    modbus_mapping_free(mapping_);
  }
  void start() {
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    eventually([&] { return listening_.load(); }, 5000);
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    listening_ = false;
  }
  void set(int address, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    mapping_->tab_registers[address] = value;
  }
  void setFloat(int address, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    set(address, static_cast<std::uint16_t>(bits >> 16));
    set(address + 1, static_cast<std::uint16_t>(bits & 0xffff));
  }
  void setUint32(int address, std::uint32_t v) {
    set(address, static_cast<std::uint16_t>(v >> 16));
    set(address + 1, static_cast<std::uint16_t>(v & 0xffff));
  }
  std::atomic<bool> garbage{false};
  std::atomic<bool> stalled{false};  // takes requests and never answers
  int port() const { return port_; }
  std::string url() const { return "modbus-tcp://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port_);
    int server = -1;
    for (int i = 0; i < 50 && server < 0; ++i) {
      server = modbus_tcp_listen(ctx, 1);
      if (server < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    listening_ = server >= 0;
    int client = -1;
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stopping_ && server >= 0) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(server, &set);
      if (client >= 0) FD_SET(client, &set);
      timeval tv{0, 50000};
      if (select(std::max(server, client) + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      if (FD_ISSET(server, &set)) {
        if (client >= 0) close(client);
        client = accept(server, nullptr, nullptr);
        modbus_set_socket(ctx, client);
        continue;
      }
      if (client >= 0 && FD_ISSET(client, &set)) {
        const int n = modbus_receive(ctx, query);
        if (n <= 0) {
          close(client);
          client = -1;
          continue;
        }
        if (stalled) continue;
        if (garbage) {
          const char junk[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
          [[maybe_unused]] auto w = ::write(client, junk, sizeof junk - 1);
          continue;
        }
        std::lock_guard lock(mutex_);
        modbus_reply(ctx, query, n, mapping_);
      }
    }
    if (client >= 0) close(client);
    if (server >= 0) close(server);
    modbus_free(ctx);
  }

  int port_;
  modbus_mapping_t* mapping_ = nullptr;
  std::mutex mutex_;
  std::atomic<bool> stopping_{false}, listening_{false};
  std::thread thread_;
};

// One data row of a shift sheet as the collector wrote it.
struct DataRow {
  std::string stamp;
  StoredValue counter, trend, value, code;
};

// A shift's t- and d-sheet, read through the store's read side.
struct ShiftSheets {
  std::map<std::pair<int, int>, StoredValue> t, d;
  std::vector<DataRow> rows;  // from row 13 to B9
  std::string text(char sheet, int row, int column) const {
    const auto& m = sheet == 't' ? t : d;
    const auto it = m.find({row, column});
    if (it == m.end()) return "";
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&it->second)) return std::to_string(*i);
    if (const auto* f = std::get_if<double>(&it->second)) return std::to_string(*f);
    return "";
  }
  std::int64_t integer(char sheet, int row, int column) const {
    const auto& m = sheet == 't' ? t : d;
    const auto it = m.find({row, column});
    const auto* i = it == m.end() ? nullptr : std::get_if<std::int64_t>(&it->second);
    return i ? *i : -1;
  }
};

inline std::optional<ShiftSheets> readShift(const std::string& store, const std::string& network,
                                            int number) {
  if (!namesServerStore(store) && !std::filesystem::exists(store)) return std::nullopt;  // not made yet
  std::unique_ptr<StoreReader> reader;
  try {
    reader = openStoreReader(store);
  } catch (const RuntimeError&) {
    return std::nullopt;  // a server database the collector has not set up yet
  }
  for (const WorkbookInfo& book : reader->workbooks()) {
    if (book.network != network || book.number != number) continue;
    ShiftSheets s;
    std::vector<std::string> unusable;
    for (char sheet : {'t', 'd'})
      for (const StoredCell& c : reader->cells(book.id, sheet, unusable))
        (sheet == 't' ? s.t : s.d)[{c.row, c.column}] = c.value;
    const std::int64_t last = s.integer('t', 9, 2);
    for (int r = 13; r <= last; ++r) {
      const auto at = [&](int c) {
        const auto it = s.t.find({r, c});
        return it == s.t.end() ? StoredValue{} : it->second;
      };
      s.rows.push_back({s.text('t', r, 1), at(2), at(3), at(4), at(5)});
    }
    return s;
  }
  return std::nullopt;
}

inline int shiftCount(const std::string& store, const std::string& network) {
  int n = 0;
  try {
    for (const WorkbookInfo& book : openStoreReader(store)->workbooks()) n += book.network == network;
  } catch (const RuntimeError&) {
    return 0;  // not set up yet
  }
  return n;
}

// The collector on `store` with the configuration `config`, its log in `log`.
inline Child startCollector(const ScratchDirectory& dir, const std::string& store, const std::string& config,
                            double clockOffset = 0, bool pipeStdin = false) {
  std::vector<std::string> args = {
      kRecorderProgram, "collect", "--store", store, "--config", dir.write("collector.toml", config)};
  if (clockOffset != 0) {
    args.push_back("--clock-offset");
    args.push_back(std::to_string(clockOffset));
  }
  return Child(args, dir.path("collector.log"), pipeStdin);
}

inline std::int64_t asInteger(const StoredValue& v) {
  const auto* i = std::get_if<std::int64_t>(&v);
  return i ? *i : -1;
}
inline double asDouble(const StoredValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return -1e300;
}
inline std::string asText(const StoredValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

// What a data row stands for, in a few characters: "1:12.5", "2:E57", "E66".
inline std::string rowText(const DataRow& r) {
  if (asText(r.counter) == "ERROR") return "E" + std::to_string(asInteger(r.trend));
  const std::string t = std::to_string(asInteger(r.trend)) + ":";
  if (asText(r.value).find("ERROR") != std::string::npos) return t + "E" + std::to_string(asInteger(r.code));
  std::ostringstream s;
  s << t << asDouble(r.value);
  return s.str();
}

inline std::vector<std::string> rowTexts(const ShiftSheets& s) {
  std::vector<std::string> out;
  for (const DataRow& r : s.rows) out.push_back(rowText(r));
  return out;
}

// Seconds from now to a UTC moment "YYYY-MM-DDThh:mm:ssZ": the clock offset that puts the
// collector's clock there.
inline double offsetTo(std::int64_t utcSeconds) {
  return static_cast<double>(utcSeconds) -
         std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The reload a panel makes of one shift (recording mode 1 or 2) through trendhost.
inline std::string reloadScript(int mode, int shift) {
  std::string s = "set NetzwerkBezeichnung \"L1\"\nset ScalaXAnzeigeFaktor 1\nset VorgabeReferenzTakt 1\n";
  s += "set AufnahmeArt " + std::to_string(mode) + "\nset SchichtNummer " + std::to_string(shift) +
       "\nset MaxSchichten 1\nset VorgabeSekTakt 28800\n";
  for (int t = 1; t <= 5; ++t)
    s += "set TrendAktiv(" + std::to_string(t) + ") True\nset ScalaMin(" + std::to_string(t) +
         ") 0\nset ScalaMax(" + std::to_string(t) + ") 1000\n";
  return s + "set Start True\n";
}

}  // namespace vorel::testing
