// OPC UA through the bridge into the store: samples per second of a stream of cycle events, and
// the time from a change on the server to the stored row, beside the same change's arrival on the
// bridge's own output. Real processes throughout: the test server, the bridge, the collector.
//
//   opcua_bench --node NODE --bridge-dir DIR --recorder TRENDRECORDER [Google Benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pgstore/store_choice.h"
#include "platform/error.h"
#include "support/loopback_ports.h"
#include "support/shifts_around_now.h"

namespace {

using Clock = std::chrono::steady_clock;
// Set by main's own flags before a benchmark starts. Each of the three must give a path, since
// execv does not search PATH.
std::string gNode = "/usr/bin/node", gBridgeDir, gRecorder;

// The static local is set up on the first call, so every log, config and store of one run shares a
// single directory, which main removes at the end. mkdtemp writes the final name over the X's in
// place, hence the writable p.data().
std::string scratch() {
  static const std::string dir = [] {
    std::string p = (std::filesystem::temp_directory_path() / "opcua_bench_XXXXXX").string();
    if (mkdtemp(p.data()) == nullptr) std::abort();
    return p;
  }();
  return dir;
}

// A child with its stdin (and optionally its stdout) piped to us.
struct Process {
  pid_t pid = -1;
  int in = -1, out = -1;
  // Bytes already read from the child but not yet returned; one read may bring several lines or
  // end in the middle of one.
  std::string pending;

  // Forks and leaves the parent with the write end of the child's stdin and, with pipeOut, the
  // read end of its stdout. stderr goes to errFile, emptied at each start.
  Process(const std::vector<std::string>& argv, const std::string& errFile, bool pipeOut) {
    int i[2], o[2] = {-1, -1};
    if (pipe(i) != 0 || (pipeOut && pipe(o) != 0)) std::abort();
    pid = fork();
    if (pid == 0) {
      dup2(i[0], 0);
      // The child must drop its own copy of the write end, or it would hold its stdin open itself
      // and not see end of file when the parent closes `in`.
      close(i[1]);
      if (pipeOut) {
        dup2(o[1], 1);
        close(o[0]);
      } else {
        // Output nobody reads is discarded; in a pipe it would fill the buffer and block the
        // child.
        dup2(open("/dev/null", O_WRONLY), 1);
      }
      dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      // The pointers refer to the strings of argv, which stay alive until execv replaces the
      // process; execv needs the closing null.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
      // the parent; 127 is the shell's code for a command that could not be run.
      _exit(127);
    }
    close(i[0]);
    in = i[1];
    if (pipeOut) {
      // With the parent's copy of the write end closed, read returns 0 once the child is gone, and
      // readLine gives up instead of waiting out its time.
      close(o[1]);
      out = o[0];
    }
  }
  // Closes stdin and sends SIGTERM, then polls for up to 500 x 10 ms = 5 s before SIGKILL. The
  // last waitpid blocks until a child that outlasted the wait is reaped.
  ~Process() {
    if (in >= 0) close(in);
    kill(pid, SIGTERM);
    int status = 0;
    for (int k = 0; k < 500 && waitpid(pid, &status, WNOHANG) == 0; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (out >= 0) close(out);
  }
  void send(const std::string& line) {
    const std::string l = line + "\n";
    // A command written only in part would leave the child with a broken line, so anything short
    // of the full length ends the run.
    if (write(in, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
  }
  // The next line of its stdout within `ms`, or false.
  bool readLine(std::string& line, int ms) {
    // The deadline is fixed once, so output that arrives in pieces does not extend the wait.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto nl = pending.find('\n');
      // Buffered lines are served before the clock is looked at. From "a\nb" this returns "a" and
      // keeps "b" as the start of the next line.
      if (nl != std::string::npos) {
        line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return true;
      }
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (left <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char buf[65536];
      const ssize_t n = read(out, buf, sizeof buf);
      // End of file or a read error; an unfinished line stays in pending and is not returned.
      if (n <= 0) return false;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }
};

struct TestServer {
  // Must stand before proc, whose arguments are built from it: members are initialised in order of
  // declaration.
  int port = vorel::testing::freeLoopbackPort();
  Process proc{{gNode, gBridgeDir + "/test-server.js", "--port", std::to_string(port)},
               scratch() + "/server.log",
               false};
  TestServer() {
    // Pauses add up to 300 x 50 ms = 15 s at most. A server that still does not answer is not
    // reported here; the benchmarks notice it when no data comes.
    for (int i = 0; i < 300 && !vorel::testing::portAnswers(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port); }
};

std::string collectorConfig(const std::string& url) {
  std::string c = "network = \"L1\"\nshifts = " + vorel::testing::shiftsAroundNow() +
                  "\ntime_zone = \"UTC\"\nmax_interval_s = 3600\n[source]\nkind = \"opcua\"\nurl = \"" + url +
                  "\"\nsecurity_mode = \"None\"\ncycle_event = true\nbridge = [\"" + gNode + "\", \"" +
                  gBridgeDir + "/bridge.js\"]\n[counter]\nnode = \"ns=1;s=CycleCounter\"\nsampling_ms = 0\n";
  for (int t = 1; t <= 5; ++t)
    c += "[[trend]]\nnumber = " + std::to_string(t) + "\nname = \"W" + std::to_string(t) +
         "\"\nnode = \"ns=1;s=Value" + std::to_string(t) + "\"\nsampling_ms = 0\n";
  const std::string file = scratch() + "/collector.toml";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the collector is started with it. Each call overwrites the previous file.
  std::ofstream(file) << c;
  return file;
}

// The running shift's last row (t!B9), read the way any reader of the store reads it.
std::int64_t lastRow(const std::string& store) {
  // A store that cannot be opened or read yet counts as having no row: the error becomes -1, which
  // is below every row number, and the polling callers try again.
  try {
    auto reader = vorel::openStoreReader(store);
    for (const vorel::WorkbookInfo& book : reader->workbooks()) {
      if (book.network != "L1" || book.number != 1) continue;
      std::vector<std::string> unusable;
      for (const vorel::StoredCell& c : reader->cells(book.id, 't', unusable))
        if (c.row == 9 && c.column == 2)
          if (const auto* i = std::get_if<std::int64_t>(&c.value)) return *i;
    }
  } catch (const vorel::RuntimeError&) {
  }
  return -1;
}

// Whether a row of trend `trend` with counter `counter` is readable yet.
bool hasRow(const std::string& store, std::int64_t counter, std::int64_t trend) {
  // Errors mean "not yet" here too, since the caller polls while the collector is writing.
  try {
    auto reader = vorel::openStoreReader(store);
    for (const vorel::WorkbookInfo& book : reader->workbooks()) {
      if (book.network != "L1" || book.number != 1) continue;
      std::vector<std::string> unusable;
      const auto cells = reader->cells(book.id, 't', unusable);
      // Ordered by row and column: a row's counter (column 2) comes just before its trend (3).
      for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        const auto& c = cells[i];
        const auto& n = cells[i + 1];
        // Data rows start at 13. Cells (20, 2) = 2999 and (20, 3) = 5 match counter 2999 and trend
        // 5; a row lacking either cell is passed over.
        if (c.row < 13 || c.column != 2 || n.row != c.row || n.column != 3) continue;
        const auto* k = std::get_if<std::int64_t>(&c.value);
        const auto* t = std::get_if<std::int64_t>(&n.value);
        if (k && t && *k == counter && *t == trend) return true;
      }
    }
  } catch (const vorel::RuntimeError&) {
  }
  return false;
}

// Declaration order matters: the collector's arguments need the server's port and the store's
// name, and destruction in reverse stops the collector before its server. The port in the name
// keeps the stores of different servers apart.
struct Pipeline {
  TestServer server;
  std::string store = scratch() + "/store-" + std::to_string(server.port) + ".db";
  Process collector{{gRecorder, "collect", "--store", store, "--config", collectorConfig(server.url())},
                    scratch() + "/collector.log",
                    false};
  // Ready once the initial values of all five trends are rows.
  bool ready() {
    for (int i = 0; i < 600; ++i) {
      // Rows 13 to 17 hold the five initial values, so the last row must be at least 17.
      if (lastRow(store) >= 12 + 5) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

// Takes its own copy to sort, leaving the caller's order alone. With 300 values, 0.5 picks index
// 150 and 0.99 index 297, the third largest; the min keeps p = 1 inside the vector.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Cycle events at the server's full speed, five values each; time until every one is a row.
void BM_CyclesIntoStore(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  Pipeline p;
  if (!p.ready()) return state.SkipWithError("the collector recorded nothing");
  // Counters move on with each iteration, 1000 to 2999, then 3000 to 4999, so hasRow cannot be
  // satisfied by a row of an earlier one.
  std::int64_t first = 1000, rows = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::int64_t before = lastRow(p.store);
    const auto t0 = Clock::now();
    p.server.proc.send("cycles " + std::to_string(cycles) + " " + std::to_string(first));
    // Done when the last cycle's last value is a row; every cycle is five value rows.
    const std::int64_t last = first + cycles - 1;
    // The measured time includes the polling: up to 10 ms of sleep plus the read that finds the
    // row. After 120 s the iteration is closed with whatever was stored.
    while (!hasRow(p.store, last, 5) && Clock::now() - t0 < std::chrono::seconds(120))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::int64_t now = lastRow(p.store);
    state.SetIterationTime(s);
    seconds += s;
    // Counted from the growth of the last row number: 2000 cycles of five values should add 10000.
    rows += now - before;
    first += cycles;
  }
  state.counters["samples_per_s"] = static_cast<double>(rows) / seconds;
  state.counters["rows"] = static_cast<double>(rows);
}
// The work happens in other processes, so the wall time set by hand is what counts. The fixed
// iteration count also avoids trial runs, each of which would start the processes again.
BENCHMARK(BM_CyclesIntoStore)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same stream on the bridge's own output, without the collector.
void BM_CyclesThroughBridge(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  TestServer server;
  Process bridge({gNode, gBridgeDir + "/bridge.js"}, scratch() + "/bridge.log", true);
  // The bridge takes its configuration as one line of JSON on stdin, so the pieces must join
  // without a line break.
  bridge.send(
      R"({"url":")" + server.url() +
      R"(","security_mode":"None","cycle_event":true,"counter":{"node":"ns=1;s=CycleCounter","sampling_ms":0},"trends":[)" +
      R"({"number":1,"node":"ns=1;s=Value1","sampling_ms":0},{"number":2,"node":"ns=1;s=Value2","sampling_ms":0},)" +
      R"({"number":3,"node":"ns=1;s=Value3","sampling_ms":0},{"number":4,"node":"ns=1;s=Value4","sampling_ms":0},)" +
      R"({"number":5,"node":"ns=1;s=Value5","sampling_ms":0}]})");
  std::string line;
  int initial = 0;
  while (initial < 5 && bridge.readLine(line, 30000))
    if (line.find("\"trend\"") != std::string::npos) ++initial;
  if (initial < 5) return state.SkipWithError("the bridge wrote nothing");
  // Lets late start-up output arrive, then drains it until 50 ms pass without a line; leftovers
  // would otherwise be counted as samples of the first iteration.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  while (bridge.readLine(line, 50)) {
  }
  std::int64_t first = 1000, lines = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::int64_t last = first + cycles - 1;
    // Compared as plain text, so it relies on the bridge writing counter and trend side by side,
    // in this order and without spaces.
    const std::string done = "\"counter\":" + std::to_string(last) + ",\"trend\":5";
    server.proc.send("cycles " + std::to_string(cycles) + " " + std::to_string(first));
    bool seen = false;
    while (!seen && bridge.readLine(line, 60000)) {
      lines += line.find("\"trend\"") != std::string::npos;
      seen = line.find(done) != std::string::npos;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    seconds += s;
    first += cycles;
  }
  state.counters["samples_per_s"] = static_cast<double>(lines) / seconds;
}
BENCHMARK(BM_CyclesThroughBridge)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One change on the server, then the time until its row is readable in the store.
void BM_ChangeToStoredRow(benchmark::State& state) {
  Pipeline p;
  if (!p.ready()) return state.SkipWithError("the collector recorded nothing");
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const std::int64_t before = lastRow(p.store);
    const auto t0 = Clock::now();
    // 1.5, 2.5, 3.5 and so on: each value differs from the one before, so every command is a real
    // change.
    p.server.proc.send("set Value1 " + std::to_string(++i) + ".5");
    // No sleep here, unlike the cycle benchmark: a pause would show up in latencies this short.
    // The resolution is one read of the store.
    while (lastRow(p.store) <= before && Clock::now() - t0 < std::chrono::seconds(5)) {
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    // Outside the measured time; it sets the changes apart from each other.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_ChangeToStoredRow)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same change on the bridge's own output: what the collector and the store add is the rest.
void BM_ChangeToBridgeLine(benchmark::State& state) {
  TestServer server;
  Process bridge({gNode, gBridgeDir + "/bridge.js"}, scratch() + "/bridge.log", true);
  bridge.send(R"({"url":")" + server.url() +
              R"(","security_mode":"None","trends":[{"number":1,"node":"ns=1;s=Value1","sampling_ms":0}]})");
  std::string line;
  // The first line shows that the bridge is connected and delivering, so start-up stays out of the
  // first measurement.
  if (!bridge.readLine(line, 30000)) return state.SkipWithError("the bridge wrote nothing");
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++i) + ".5";
    const auto t0 = Clock::now();
    server.proc.send("set Value1 " + value);
    // Skips lines with other values, such as a remaining initial one. The 5 s limit applies to
    // each line, not to the whole wait.
    while (bridge.readLine(line, 5000) && line.find("\"value\":" + value) == std::string::npos) {
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_ChangeToBridgeLine)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Collects what Google Benchmark is to parse: the program name and every argument not taken
  // below. A flag of ours without a value after it lands here too.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--node" && i + 1 < argc)
      gNode = argv[++i];
    else if (a == "--bridge-dir" && i + 1 < argc)
      gBridgeDir = argv[++i];
    else if (a == "--recorder" && i + 1 < argc)
      gRecorder = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  // Checked before anything is started, so a usage error leaves no scratch directory behind.
  if (gBridgeDir.empty() || gRecorder.empty()) {
    std::fprintf(
        stderr,
        "usage: opcua_bench --node NODE --bridge-dir DIR --recorder TRENDRECORDER [benchmark flags]\n");
    return 2;
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // By now the children are gone, as each Process is local to its benchmark, and nothing still
  // writes to the directory.
  std::filesystem::remove_all(scratch());
  return 0;
}
