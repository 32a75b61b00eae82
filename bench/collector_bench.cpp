// The collector's costs: the recording rules and the store side per batch of samples on SQLite
// and on a PostgreSQL server (Google Benchmark), and three runs of the built collector where a
// plant meets it (flags, printed for bench/collector_ratios.sh):
//   --sustain SECONDS RATE   JSON lines at RATE samples/s for SECONDS: written/s, backlog, CPU
//   --sustain-postgres SECONDS RATE   the same into a throwaway PostgreSQL server
//   --burst N                N samples at once, timed until the last is readable (also -postgres)
//   --latency N              N MQTT publishes: to a bare subscriber, to a readable row; one bare commit
//   --memory MINUTES         MINUTES of input at 1,000 samples/s as fast as it goes: resident memory
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "pgstore/pg_store.h"
#include "pgstore/store_choice.h"
#include "platform/components.h"
#include "platform/registry.h"
#include "platform/variant.h"
#include "recording.h"
#include "shift_book.h"
#include "shift_calendar.h"
#include "support/loopback_ports.h"
#include "support/manual_timers.h"
#include "support/shared_pg_server.h"

namespace {

using vorel::testing::sharedPgServer;

using namespace trendrecorder::collector;
using Clock = std::chrono::steady_clock;

// VOREL_BINARY_DIR has to be a string literal, since it is joined to the path at compile time.
const std::string kRecorder = VOREL_BINARY_DIR "/bin/trendrecorder";

// Makes the directory at the first call and answers the same one from then on. mkdtemp replaces
// the X characters in place, so it needs a writable buffer.
std::string scratch() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "collector_bench_XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return dir;
}

// The same settings as linesConfigFile writes for the built collector; change both together, or
// the two kinds of measurement no longer describe one setup.
Config fiveTrends() {
  std::string text = "network = \"L1\"\nshifts = [\"00:00\", \"12:00\"]\n[source]\nkind = \"lines\"\n";
  for (int t = 1; t <= 5; ++t)
    text += "[[trend]]\nnumber = " + std::to_string(t) + "\nname = \"T" + std::to_string(t) + "\"\n";
  return parseConfig(text, "bench.toml");
}

// Wall time in milliseconds since the epoch, for the stamps of samples. Durations are measured
// with Clock, which does not jump when the system time is set.
Millis wallNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Batches as the recording loop writes them: five trends changing, one transaction per batch.
void writeBatches(benchmark::State& state, const std::string& store) {
  // All the setup up to the loop over state stays outside the measured time.
  const Config config = fiveTrends();
  auto writer = vorel::openStoreWriter(store);
  ShiftBook book(*writer, config);
  const ShiftCalendar calendar(config.shifts);
  book.open(calendar, wallNow());
  RecordingRules rules(config.trends);
  rules.restored(wallNow());
  // The number of samples in a batch, from the Arg values at the registration.
  const auto batch = state.range(0);
  std::int64_t counter = 0;
  std::vector<Row> rows;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later batches add no allocation for the vector itself.
    rows.clear();
    const Millis now = wallNow();
    for (std::int64_t i = 0; i < batch; ++i) {
      rules.setCounter(++counter);
      // Samples of one trend lie 1 count apart at a batch of 1 and 5 apart at 10 or 100, so its
      // value differs each time: counter 1234 gives 23.4, counter 1239 gives 23.9. At a batch of
      // 1, i stays 0 and only trend 1 gets samples.
      rules.sample(static_cast<int>(i % 5) + 1, static_cast<double>(counter % 1000) / 10, "", now, now, rows);
    }
    book.write(rows, now, counter);
  }
  // Counts samples, not batches, so the rates of different batch sizes can be compared.
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_WriteSqlite(benchmark::State& state) {
  const std::string store = scratch() + "/throughput.db";
  // The library may call this function several times while it looks for an iteration count; each
  // call begins without the store file of the one before.
  std::filesystem::remove(store);
  writeBatches(state, store);
}
// Real time, because waiting for the disk is part of the cost and CPU time would leave it out.
BENCHMARK(BM_WriteSqlite)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WritePostgres(benchmark::State& state) {
  if (sharedPgServer() == nullptr) {
    state.SkipWithError("no PostgreSQL server");
    return;
  }
  // A new database for each call, as the SQLite case removes its file.
  const std::string database = sharedPgServer()->createDatabase();
  writeBatches(state, sharedPgServer()->conninfo(database));
}
BENCHMARK(BM_WritePostgres)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One row inserted and committed in a bare SQLite file set up as the store is (WAL, NORMAL).
struct BareSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  std::int64_t n = 0;
  BareSqlite() {
    const std::string file = scratch() + "/bare.db";
    std::filesystem::remove(file);
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE r (k INTEGER, v REAL)",
                 nullptr, nullptr, nullptr);
    // Prepared once and used for each row, so that commitOne does not measure the parsing of the
    // INSERT.
    sqlite3_prepare_v2(db, "INSERT INTO r VALUES (?, ?)", -1, &insert, nullptr);
  }
  ~BareSqlite() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  void commitOne() {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(insert, 1, ++n);
    sqlite3_bind_double(insert, 2, 1.5);
    sqlite3_step(insert);
    // A statement that was stepped takes new bindings only after a reset, so the next call depends
    // on this one.
    sqlite3_reset(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

// The floor to compare BM_WriteSqlite with: a commit of one row without the recording rules or the
// store's layout.
void BM_BareSqliteCommit(benchmark::State& state) {
  BareSqlite bare;
  for (auto _ : state) bare.commitOne();
}
BENCHMARK(BM_BareSqliteCommit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- runs of the built collector --------------------------------------------------------------

struct Process {
  pid_t pid = -1;
  // The write end of the child's standard input, or -1 when the child was started without a pipe.
  int in = -1;
};

// Starts argv[0] with its errors in errFile and its output discarded. execv does not search PATH,
// so argv[0] must be a full path. Without pipeIn the child keeps this program's standard input.
Process spawn(const std::vector<std::string>& argv, const std::string& errFile, bool pipeIn) {
  int fds[2] = {-1, -1};
  if (pipeIn && pipe(fds) != 0) return {};
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    if (pipeIn) {
      dup2(fds[0], 0);
      // The child must not keep a write end of its own input, or it would not see the end of input
      // when the parent closes its end.
      close(fds[1]);
    }
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    const int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    std::vector<char*> args;
    // execv takes pointers to non-const characters but does not change them; the list must end
    // with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit rather than exit: the child must not flush stdio buffers or run exit handlers that it
    // copied from the parent.
    _exit(127);
  }
  if (pipeIn) {
    close(fds[0]);
    p.in = fds[1];
  }
  return p;
}

// Ends the input before the signal, then waits without a time limit and answers the raw wait
// status. Call it once per process, since the members keep their old values.
int finish(Process& p) {
  if (p.in >= 0) close(p.in);
  kill(p.pid, SIGTERM);
  int status = 0;
  waitpid(p.pid, &status, 0);
  return status;
}

// User and system CPU seconds of a process so far, from /proc.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the program's name in parentheses and may itself hold spaces or
  // parentheses, so the fields are counted from the last closing one.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  // Counting begins at 3, the first field after the name; 14 and 15 are user and system time in
  // clock ticks. At 100 ticks a second, 250 and 50 make 3.0 seconds.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory in KiB; stol skips the blanks after the label and stops before the unit. Answers
// -1 when the line is not there, as for a process that has ended.
long rssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The running shift's last row, read through the data-acquisition component as a panel reads it.
class StoreProbe {
 public:
  // Waits up to 10 seconds (500 times 20 ms) for a store file; a server store has no file to wait
  // for.
  explicit StoreProbe(const std::string& store) {
    // The collector makes the store as it starts.
    for (int i = 0; i < 500 && !vorel::namesServerStore(store) && !std::filesystem::exists(store); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The file appears before the collector has finished setting up the store in it, so its
    // existence alone is not enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The store has to be registered before the component that reads it is created.
    vorel::registerStore(store, timers_);
    source_ = vorel::ComponentRegistry::current().create<vorel::Datenquelle>(vorel::kDatenquelleClass);
  }
  // The last row number, not a count: the data starts at row 13, so callers subtract 12, and 112
  // means 100 samples. Answers -1 when the cell cannot be read as a 32-bit integer, which the
  // waiting loops take as nothing written yet.
  std::int64_t lastRow() {
    vorel::Variant v;
    source_->Lesen("L1_1t!B9", v, 2000, 0);
    if (!v.isArray() || v.array().columns() < 1) return -1;
    const vorel::Variant& c = v.array().at(0, 0);
    if (const auto* i = c.get<std::int32_t>()) return *i;
    return -1;
  }

 private:
  // Declared before source_, so it is destroyed after it.
  vorel::testing::ManualTimers timers_;
  std::shared_ptr<vorel::Datenquelle> source_;
};

std::string linesConfigFile() {
  std::string text = "network = \"L1\"\nshifts = [\"00:00\", \"12:00\"]\n[source]\nkind = \"lines\"\n";
  for (int t = 1; t <= 5; ++t)
    text += "[[trend]]\nnumber = " + std::to_string(t) + "\nname = \"T" + std::to_string(t) + "\"\n";
  const std::string file = scratch() + "/lines.toml";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // collector is started with it.
  std::ofstream(file) << text;
  return file;
}

// A pipe may take only part of the text, hence the loop. The call blocks while the pipe is full,
// and after an error the rest of the text is dropped, which shows later as fewer rows than
// samples.
void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// i = 12 gives counter 2, trend 3, value 12. Samples of one trend are 5 apart and 977 is no
// divisor of 5, so its value changes at each sample and no row is saved for being unchanged.
std::string sampleLine(std::int64_t i) {
  return "{\"counter\":" + std::to_string(i / 5) + ",\"trend\":" + std::to_string(i % 5 + 1) +
         ",\"value\":" + std::to_string(i % 977) + "}\n";
}

// Feeds samples at a fixed rate and compares what was sent with what is readable. Rows are counted
// in the running shift alone, so a run has to lie within one shift of the config, which change at
// 00:00 and 12:00.
int sustain(double seconds, double rate, std::string store) {
  if (store.empty()) {
    store = scratch() + "/sustain.db";
    std::filesystem::remove(store);
  }
  Process p = spawn({kRecorder, "collect", "--store", store, "--config", linesConfigFile()},
                    scratch() + "/sustain.log", true);
  StoreProbe probe(store);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Taken after the start has settled, so the cost of starting is not charged to the samples.
  const double cpu0 = cpuSeconds(p.pid);
  const auto start = Clock::now();
  std::int64_t sent = 0;
  std::int64_t worstBacklog = 0, lastBacklog = 0;
  int tick = 0;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // What is due follows from the time since the start, not from the number of ticks, so a late
    // tick catches up: at 1,000 samples/s, 0.25 s means 250 due, and with 240 sent the next 10 go
    // out.
    const auto due = static_cast<std::int64_t>(elapsed * rate);
    std::string chunk;
    for (; sent < due; ++sent) chunk += sampleLine(sent);
    writeAll(p.in, chunk);
    if (++tick % 50 == 0) {  // every half second: how far the store is behind the input
      // The clamp turns an unreadable cell (-1) into no rows written, so the backlog is then all
      // that was sent.
      const std::int64_t written = std::max<std::int64_t>(0, probe.lastRow() - 12);
      lastBacklog = sent - written;
      worstBacklog = std::max(worstBacklog, lastBacklog);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read before the drain, because the share divides by the feeding time alone. A share of 1.0 is
  // one core fully used.
  const double cpu = cpuSeconds(p.pid) - cpu0;
  const auto fed = Clock::now();
  // Gives the collector up to 30 seconds to write what is still queued; the time taken is the
  // drain.
  while (probe.lastRow() - 12 < sent && Clock::now() - fed < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double drain = std::chrono::duration<double>(Clock::now() - fed).count();
  const std::int64_t written = probe.lastRow() - 12;
  finish(p);
  const char* kind = vorel::namesServerStore(store) ? "postgres" : "sqlite";
  std::printf("sustain_store %s\n", kind);
  std::printf("sustain_rate %.0f\nsustain_seconds %.1f\nsustain_written %lld\nsustain_sent %lld\n", rate,
              seconds, static_cast<long long>(written), static_cast<long long>(sent));
  std::printf(
      "sustain_backlog_worst %lld\nsustain_backlog_last %lld\nsustain_drain_ms %.1f\nsustain_cpu_share "
      "%.3f\n",
      static_cast<long long>(worstBacklog), static_cast<long long>(lastBacklog), drain * 1000, cpu / seconds);
  return written == sent ? 0 : 1;
}

// As fast as it goes: `count` samples written at once, timed until the last is readable.
int burst(std::int64_t count, std::string store) {
  if (store.empty()) {
    store = scratch() + "/burst.db";
    std::filesystem::remove(store);
  }
  Process p = spawn({kRecorder, "collect", "--store", store, "--config", linesConfigFile()},
                    scratch() + "/burst.log", true);
  StoreProbe probe(store);
  std::string input;
  // The whole input is built before the clock starts, so making the text is not measured.
  for (std::int64_t i = 0; i < count; ++i) input += sampleLine(i);
  const double cpu0 = cpuSeconds(p.pid);
  const auto start = Clock::now();
  // A thread of its own, since writing blocks once the pipe is full while this thread has to watch
  // the store.
  std::thread feeder([&] { writeAll(p.in, input); });
  while (probe.lastRow() - 12 < count && Clock::now() - start < std::chrono::seconds(300))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds(p.pid) - cpu0;
  // The feeder must be done before finish closes the pipe it writes to.
  feeder.join();
  const std::int64_t written = probe.lastRow() - 12;
  finish(p);
  std::printf("burst_store %s\nburst_samples %lld\nburst_seconds %.3f\nburst_cpu_share %.3f\n",
              vorel::namesServerStore(store) ? "postgres" : "sqlite", static_cast<long long>(written),
              seconds, cpu / seconds);
  return written == count ? 0 : 1;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int latency(int count) {
  const int port = vorel::testing::freeLoopbackPort();
  const std::string conf = scratch() + "/mosquitto.conf";
  std::ofstream(conf) << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
  // Started before the collector and the clients, which all connect to its port.
  Process broker = spawn({"/usr/sbin/mosquitto", "-c", conf}, scratch() + "/mosquitto.log", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string store = scratch() + "/latency.db";
  std::filesystem::remove(store);
  const std::string config = scratch() + "/mqtt.toml";
  std::ofstream(config)
      << "network = \"L1\"\nshifts = [\"00:00\", \"12:00\"]\n[source]\nkind = \"mqtt\"\nurl = "
         "\"mqtt://127.0.0.1:"
      << port << "\"\n[counter]\ntopic = \"b/c\"\n[[trend]]\nnumber = 1\nname = \"A\"\ntopic = \"b/v\"\n";
  Process collector =
      spawn({kRecorder, "collect", "--store", store, "--config", config}, scratch() + "/latency.log", false);
  mosquitto_lib_init();
  // The bare subscriber: the same message's receipt by a plain client.
  std::atomic<std::int64_t> received{0};
  // A null client id makes the library choose one, which it allows only with a clean session
  // (true).
  mosquitto* sub = mosquitto_new(nullptr, true, &received);
  // Runs on the network thread of the library, so the count it shares with this function is
  // atomic.
  mosquitto_message_callback_set(sub, [](mosquitto*, void* user, const mosquitto_message*) {
    static_cast<std::atomic<std::int64_t>*>(user)->fetch_add(1);
  });
  mosquitto* pub = mosquitto_new(nullptr, true, nullptr);
  // Tries for about 5 seconds until the broker listens; the publisher then connects in one try.
  for (int i = 0; i < 50 && (mosquitto_connect(sub, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mosquitto_subscribe(sub, nullptr, "b/v", 0);
  mosquitto_connect(pub, "127.0.0.1", port, 30);
  mosquitto_loop_start(pub);
  mosquitto_loop_start(sub);
  StoreProbe probe(store);
  // Wait until the collector records: the first value makes the first row.
  std::int64_t rows = 0;
  for (int i = 0; i < 200 && rows < 1; ++i) {
    // Published again in each round, since a message at QoS 0 is lost when the collector has not
    // subscribed yet.
    mosquitto_publish(pub, nullptr, "b/v", 1, "0", 0, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rows = std::max<std::int64_t>(0, probe.lastRow() - 12);
  }
  std::vector<double> toSubscriber, toStore;
  BareSqlite bare;
  std::vector<double> commits;
  for (int i = 1; i <= count; ++i) {
    // Counts up from 1 after the zeros of the warm-up, so each message carries a changed value.
    const std::string payload = std::to_string(i);
    // Read before publishing; read later, the count could already include this message and its
    // receipt would go unnoticed.
    const std::int64_t before = received.load();
    const auto t0 = Clock::now();
    mosquitto_publish(pub, nullptr, "b/v", static_cast<int>(payload.size()), payload.data(), 0, false);
    double subMs = -1, storeMs = -1;
    // One loop watches both ends, without a pause, until both have the message or 5 seconds are
    // over. Each turn includes a read of the store, which limits how finely either time is
    // measured.
    while (Clock::now() - t0 < std::chrono::seconds(5) && (subMs < 0 || storeMs < 0)) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (subMs < 0 && received.load() > before) subMs = ms;
      if (storeMs < 0 && probe.lastRow() - 12 > rows) storeMs = ms;
    }
    // Read afresh, so rows that came late are not taken for the answer to the next message.
    rows = probe.lastRow() - 12;
    // A message that timed out adds no time here; a shortfall in toStore makes the run fail at the
    // end.
    if (subMs >= 0) toSubscriber.push_back(subMs);
    if (storeMs >= 0) toStore.push_back(storeMs);
    const auto c0 = Clock::now();
    // Measured between the messages, so the bare commits meet the same load on the machine as the
    // store's.
    bare.commitOne();
    commits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  mosquitto_disconnect(sub);
  // The threads are stopped before the clients are destroyed; true also stops the publisher's,
  // which was not disconnected.
  mosquitto_loop_stop(sub, true);
  mosquitto_loop_stop(pub, true);
  mosquitto_destroy(pub);
  mosquitto_destroy(sub);
  finish(collector);
  finish(broker);
  std::printf("latency_samples %zu\n", toStore.size());
  std::printf("subscriber_median_ms %.3f\nsubscriber_p99_ms %.3f\n", percentile(toSubscriber, 0.5),
              percentile(toSubscriber, 0.99));
  std::printf("store_median_ms %.3f\nstore_p99_ms %.3f\n", percentile(toStore, 0.5),
              percentile(toStore, 0.99));
  std::printf("bare_commit_median_ms %.3f\n", percentile(commits, 0.5));
  return toStore.size() == static_cast<std::size_t>(count) ? 0 : 1;
}

int memory(double minutes) {
  const std::string store = scratch() + "/memory.db";
  std::filesystem::remove(store);
  Process p = spawn({kRecorder, "collect", "--store", store, "--config", linesConfigFile()},
                    scratch() + "/memory.log", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A minute of input is 60,000 samples, however fast it is consumed: 2 minutes make 120,000.
  const auto total = static_cast<std::int64_t>(minutes * 60 * 1000);
  StoreProbe probe(store);
  std::printf("memory_minutes %.0f\n", minutes);
  std::printf("rss_kib_after_minute 0 %ld\n", rssKiB(p.pid));
  // A second of input (1,000 samples) at a time, each consumed before the next, so that memory is
  // measured at the rate and not with an hour queued at once.
  for (std::int64_t sent = 0; sent < total;) {
    std::string chunk;
    const std::int64_t upTo = std::min(total, sent + 1000);
    for (; sent < upTo; ++sent) chunk += sampleLine(sent);
    writeAll(p.in, chunk);
    const auto fed = Clock::now();
    // Waits until the chunk is readable, at most 60 seconds, and then goes on in either case.
    while (probe.lastRow() - 12 < sent && Clock::now() - fed < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    // Reports at each 300,000 samples, five minutes of input. Chunks of 1,000 meet these multiples
    // exactly; a run of under five minutes prints only the line for minute 0.
    if (sent % (5 * 60000) == 0) {
      std::printf("rss_kib_after_minute %lld %ld\n", static_cast<long long>(sent / 60000), rssKiB(p.pid));
      // Output into a file or pipe is buffered, so without the flush a long run would show nothing
      // until late.
      std::fflush(stdout);
    }
  }
  finish(p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The first flag with enough values after it decides the run, and its result is the exit status.
  // A flag without its values falls through to the benchmarks.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sustain" && i + 2 < argc) return sustain(std::stod(argv[i + 1]), std::stod(argv[i + 2]), "");
    if (a == "--sustain-postgres" && i + 2 < argc) {
      // Without a PostgreSQL server the run fails before anything is measured.
      if (sharedPgServer() == nullptr) return 1;
      return sustain(std::stod(argv[i + 1]), std::stod(argv[i + 2]),
                     sharedPgServer()->conninfo(sharedPgServer()->createDatabase()));
    }
    if (a == "--burst" && i + 1 < argc) return burst(std::stoll(argv[i + 1]), "");
    if (a == "--burst-postgres" && i + 1 < argc) {
      if (sharedPgServer() == nullptr) return 1;
      return burst(std::stoll(argv[i + 1]), sharedPgServer()->conninfo(sharedPgServer()->createDatabase()));
    }
    if (a == "--latency" && i + 1 < argc) return latency(std::stoi(argv[i + 1]));
    if (a == "--memory" && i + 1 < argc) return memory(std::stod(argv[i + 1]));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes after the benchmarks, whose stores lie in this directory.
  std::filesystem::remove_all(scratch());
  return 0;
}
