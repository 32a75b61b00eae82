// trendrecorder: the machine side of a shift store. It fills a store with recorded shifts, keeps
// recording in (accelerated) real time, and moves sheets to and from CSV files.
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "collector/collect.h"
#include "collector/config.h"
#include "csv_sheets.h"
#include "machine.h"
#include "migrate.h"
#include "pgstore/buffered_writer.h"
#include "pgstore/store_choice.h"
#include "platform/error.h"
#include "reader_litter.h"
#include "resume.h"
#include "shiftstore/shift_store.h"
#include "writer_claim.h"

namespace trendrecorder {
namespace {

// Runs one subcommand against a store and turns the outcome into an exit status: 2 for a bad
// command line or collector configuration, 1 for a run that failed. Arguments are kept as text by
// the parser, then checked by each command before it opens a store. The commands create, live,
// import and copy claim a store file before they open its writer, and create, live and copy then
// claim the networks they write. Both create and live drive a Machine through its shifts:
// beginShift, then recordUntil while the shift runs, then finishShift.
constexpr const char* kUsage =
    "usage: trendrecorder create --store STORE [--network L1] [--shifts N] [--shift-hours H]\n"
    "                            [--interval S] [--seed N] [--errors RATE]\n"
    "                            [--now \"DD.MM.YYYY hh:mm:ss\"]\n"
    "       trendrecorder live --store STORE [--network L1] [--speed X] [--duration SECONDS]\n"
    "                            [--errors RATE]\n"
    "       trendrecorder import DIR --store STORE\n"
    "       trendrecorder export DIR --store STORE\n"
    "       trendrecorder copy --store STORE --to STORE\n"
    "       trendrecorder migrate --store FILE\n"
    "       trendrecorder collect --store STORE --config FILE [--clock-offset SECONDS]\n"
    "STORE is a SQLite file, or a PostgreSQL server: a postgresql:// URI or a libpq connection\n"
    "string such as \"host=plant-db dbname=trend user=recorder\" (passwords from ~/.pgpass or\n"
    "PGPASSWORD). create, live, import, copy and migrate hold FILE.lock while they write a file: one\n"
    "writer at a time; on a server they hold the network's claim for their session instead. live\n"
    "keeps what it records while the server cannot be reached and writes it when it is back.\n";

// Bad command lines: exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Values stay raw text here; ranges and formats are checked when a command reads them through
// required, number or integer. Names are kept without their leading dashes, and a repeated option
// keeps its last value.
struct Arguments {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

Arguments parseArguments(int argc, char** argv,
                         const std::map<std::string, std::vector<std::string>>& allowed) {
  if (argc < 2) throw UsageError("no command given");
  Arguments args;
  args.command = argv[1];
  auto known = allowed.find(args.command);
  if (known == allowed.end()) throw UsageError("unknown command \"" + args.command + "\"");
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Only two dashes mark an option, so a word such as "-x" counts as positional and is left for
    // the command to refuse.
    if (arg.rfind("--", 0) != 0) {
      args.positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2), value;
    // Splits at the first equals sign only, because a connection string holds more of them:
    // --store=host=plant-db gives the name "store" and the value "host=plant-db".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      // The next word is taken as the value whatever it looks like, which lets a negative number
      // follow its option, as in --clock-offset -5.
      if (i + 1 >= argc) throw UsageError("option --" + name + " needs a value");
      value = argv[++i];
    }
    const auto& names = known->second;
    if (std::find(names.begin(), names.end(), name) == names.end())
      throw UsageError("unknown option --" + name + " for " + args.command);
    args.options[name] = value;
  }
  return args;
}

// The fallback stands in only for an absent option. One given with an empty value comes back
// empty, which is why networkOption checks for that.
std::string option(const Arguments& args, const std::string& name, const std::string& fallback) {
  auto it = args.options.find(name);
  return it == args.options.end() ? fallback : it->second;
}

// Unlike option, this treats an empty value as missing.
std::string required(const Arguments& args, const std::string& name) {
  auto it = args.options.find(name);
  if (it == args.options.end() || it->second.empty()) throw UsageError("--" + name + " is required");
  return it->second;
}

// The fallback is returned without a range check, so a caller may pass one outside the range to
// mean "not given", as live does with a duration of -1.
double number(const Arguments& args, const std::string& name, double fallback, double low, double high) {
  auto it = args.options.find(name);
  if (it == args.options.end()) return fallback;
  const std::string& s = it->second;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "8h" and an empty value are refused. The isfinite test is
  // needed because from_chars reads "nan", and a NaN would pass both range comparisons.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < low || v > high)
    throw UsageError("--" + name + " wants a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + s + "\"");
  return v;
}

std::int64_t integer(const Arguments& args, const std::string& name, std::int64_t fallback, std::int64_t low,
                     std::int64_t high) {
  auto it = args.options.find(name);
  if (it == args.options.end()) return fallback;
  const std::string& s = it->second;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "2.5" fails because reading stops at the point, and a value too large for 64 bits fails
  // through ec, before the range is looked at.
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high)
    throw UsageError("--" + name + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + s + "\"");
  return v;
}

std::string networkOption(const Arguments& args) {
  std::string network = option(args, "network", "L1");
  if (network.empty()) throw UsageError("--network must not be empty");
  return network;
}

// Shifts follow a schedule from 06:00, so that with 8-hour shifts the night shift runs 22:00-06:00.
Seconds scheduleStart(Seconds now, Seconds length) {
  // The division has to round down for times before 06:00. At 03:00 with 8-hour shifts, now -
  // anchor is -3 h, which gives -1, and so the shift that began at 22:00 the day before; rounding
  // towards zero would give 06:00, a start still to come.
  const Seconds anchor = dayStart(now) + 6 * 3600;
  return anchor + floorDiv(now - anchor, length) * length;
}

// The moment the recording ends: the local clock unless --now names one, for stores that are the same
// whatever the time of day they are made.
Seconds recordingEnd(const Arguments& args) {
  auto it = args.options.find("now");
  if (it == args.options.end()) return localNow();
  const std::string& s = it->second;
  // The fixed length of 19 is ten characters of date, a space and eight of time. Testing it first
  // keeps the index and both substr calls within the text.
  auto day = s.size() == 19 && s[10] == ' ' ? parseDateText(std::string_view(s).substr(0, 10)) : std::nullopt;
  if (day && dateText(*day) != s.substr(0, 10)) day.reset();  // 31.02. is no day
  // The time is parsed only after a valid day, so the single test of `time` below covers both
  // parts.
  const auto time = day ? parseTimeText(std::string_view(s).substr(11)) : std::nullopt;
  if (!time) throw UsageError("--now wants a local time as \"DD.MM.YYYY hh:mm:ss\", not \"" + s + "\"");
  return *day + *time;
}

// Every command that writes a file holds the file's writer claim for its whole run; a server is
// claimed per network through the writer (claimNetwork).
std::optional<WriterClaim> claimForWriting(const std::string& store) {
  // An empty result means there is no file to claim; removingNewStoreOnFailure then never treats
  // the store as new.
  if (vorel::namesServerStore(store)) return std::nullopt;
  std::string why;
  auto claim = WriterClaim::take(store, why);
  if (!claim) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
  return claim;
}

// A command that makes a new store file removes it again when it fails (a full disk, a bad sheet),
// with its lock file: a store left with its layout marker and no workbooks would look like a
// recording. The writer lives inside `work`, so it is closed before anything is removed.
template <class Work>
auto removingNewStoreOnFailure(const std::string& store, std::optional<WriterClaim>& claim, Work&& work) {
  std::error_code ec;
  // Must be looked up before `work` runs, since opening the writer may create the file.
  // symlink_status does not follow links, so a link whose target is missing counts as existing.
  const bool isNew =
      claim.has_value() && !std::filesystem::exists(std::filesystem::symlink_status(store, ec));
  try {
    return work();
  } catch (...) {
    if (isNew) claim->giveUpCreatedStore(store);
    // Rethrows the original exception, so that main still chooses the message and exit status by
    // its type.
    throw;
  }
}

// Two paths of one store file: the same file under another name or through a link.
bool sameStoreFile(const std::string& a, const std::string& b) {
  if (vorel::namesServerStore(a) || vorel::namesServerStore(b)) return false;
  std::error_code ec;
  // With the error code, a path that does not exist yet answers false instead of throwing, so
  // copying into a new file is not refused.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

void claimNetwork(vorel::StoreWriter& writer, const std::string& network) {
  std::string why;
  if (!writer.claimNetwork(network, why)) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
}

// An end at exactly 00:00 counts as crossing, because it already belongs to the next day: 16:00 to
// 00:00 crosses, 06:00 to 14:00 does not.
bool crossesMidnight(Seconds start, Seconds end) {
  return dayStart(start) != dayStart(end);
}

// Writes the completed shifts from oldest to newest and then the running one, all in one
// transaction. With the same options, seed and --now, the machine is driven through the same
// steps.
int create(const Arguments& args) {
  const std::string store = required(args, "store");
  const std::string network = networkOption(args);
  const auto shifts = static_cast<int>(integer(args, "shifts", 3, 0, 100));
  const double hours = number(args, "shift-hours", 8, 0.01, 24);
  const Seconds interval = integer(args, "interval", 10, 1, 3600);
  const auto seed = static_cast<std::uint64_t>(integer(args, "seed", 1, 0, INT64_MAX));
  const double errors = number(args, "errors", 0.002, 0, 1);
  const Seconds length = std::llround(hours * 3600);
  // The shortest length allowed, 0.01 h, is 36 s, while an interval may reach 3600 s, so the two
  // have to be checked against each other.
  if (length < interval) throw UsageError("a shift must last at least one interval");
  if (!args.positional.empty()) throw UsageError("unexpected argument \"" + args.positional[0] + "\"");

  const Seconds now = recordingEnd(args);
  const Seconds runningStart = scheduleStart(now, length);
  // The oldest completed shift that stays within its day ends with a dated C8.
  int longEndShift = shifts;
  for (int n = shifts; n >= 1; --n)
    if (!crossesMidnight(runningStart - n * length, runningStart - (n - 1) * length)) {
      // With 8-hour shifts, three completed ones and the running one begun at 22:00, n = 3 ran
      // from 22:00 to 06:00 and is passed over; n = 2 ran from 06:00 to 14:00 and is taken. If
      // every shift crosses midnight, as 24-hour shifts from 06:00 do, the oldest is used.
      longEndShift = n;
      break;
    }

  // Held outside the lambda, so that it outlives the writer opened inside and is still there when
  // a failed run has to remove the new file.
  auto claim = claimForWriting(store);
  removingNewStoreOnFailure(store, claim, [&] {
    const auto opened = vorel::openStoreWriter(store);
    vorel::StoreWriter& writer = *opened;
    claimNetwork(writer, network);
    // One machine serves all shifts, so its random sequence runs on from one shift to the next;
    // only the counters restart.
    Machine machine(writer, network, seed, errors);
    writer.beginTransaction();
    writer.removeNetwork(network);  // a new recording replaces the network's old one, all or nothing
    for (int n = shifts; n >= 0; --n) {
      Shift shift;
      // n tells how many shifts back this one lies. With three completed shifts, the oldest (n =
      // 3) gets workbook number 4 and serial 1, and the running one (n = 0) gets number 1 and
      // serial 4. Number 1 is where live looks for the shift to resume.
      shift.workbook = writer.workbook(network, n + 1);
      shift.serial = shifts - n + 1;
      shift.start = runningStart - n * length;
      shift.plannedEnd = shift.start + length;
      shift.interval = interval;
      // The running shift may end before the points where errors are forced. With --errors 0 the
      // machine forces none in any shift.
      shift.forceErrors = n > 0;
      machine.beginShift(shift);
      if (n > 0) {
        // finishShift records all the samples up to the planned end itself, so no recordUntil call
        // is needed before it.
        machine.finishShift(shift, n == longEndShift);
      } else {
        machine.recordUntil(shift, now);
      }
    }
    writer.commit();
    return 0;
  });
  std::cout << "trendrecorder: " << vorel::describeStore(store) << ": network " << network << ", " << shifts
            << " completed shifts and the running one\n";
  return 0;
}

// How long a stopping live recorder keeps trying to write what an outage held back.
constexpr std::chrono::seconds kLastWriteLimit{30};

// At most this many sampling intervals are recorded in one transaction.
constexpr Seconds kSamplesPerStep = 600;

std::atomic<bool> stopRequested{false};
// Does nothing but set the flag, since little else is allowed in a signal handler; live polls it
// between steps.
extern "C" void onStopSignal(int) {
  stopRequested = true;
}

// Resumes the network's running shift or begins one, then maps elapsed wall time to simulated time
// and records up to it until a signal or the duration ends the loop.
int live(const Arguments& args) {
  const std::string store = required(args, "store");
  const std::string network = networkOption(args);
  const double speed = number(args, "speed", 1, 0.001, 1e6);
  // The fallback of -1 cannot be given on the command line and means no limit: mustStop tests the
  // elapsed time only for a duration of 0 or more.
  const double duration = number(args, "duration", -1, 0, 1e9);
  const double errors = number(args, "errors", 0.002, 0, 1);
  if (!args.positional.empty()) throw UsageError("unexpected argument \"" + args.positional[0] + "\"");

  // Installed before the store is opened, so that a signal during start-up only sets the flag and
  // the recorder still ends by the normal path below.
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  // Declared before the writer and therefore destroyed after it: the claim outlasts every write.
  const auto claim = claimForWriting(store);
  const auto opened = vorel::openStoreWriter(store, /*keepThroughOutages=*/true);
  vorel::StoreWriter& writer = *opened;
  claimNetwork(writer, network);
  Machine machine(writer, network, std::random_device{}(), errors);
  Shift shift;
  Seconds length = 8 * 3600;
  writer.beginTransaction();
  if (auto id = writer.findWorkbook(network, 1)) {
    shift = resumeShift(writer, machine, *id, network);
    // Later shifts take their length from the resumed one, so a store created with another
    // --shift-hours keeps its rhythm; 8 hours hold only for a new recording.
    length = shift.plannedEnd - shift.start;
  } else {
    const Seconds now = localNow();
    shift.workbook = writer.workbook(network, 1);
    shift.serial = 1;
    shift.start = scheduleStart(now, length);
    shift.plannedEnd = shift.start + length;
    machine.beginShift(shift);
  }
  writer.commit();

  // A new shift has no sample yet, so lastSample lies one interval before its start and the
  // maximum picks the start. A resumed shift goes on from its last sample.
  Seconds simulated = std::max(shift.start, shift.lastSample());
  const Seconds simulatedStart = simulated;
  // The steady clock keeps the simulated time from jumping when the system clock is set.
  const auto wallStart = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  };
  const auto mustStop = [&] { return stopRequested || (duration >= 0 && elapsed() >= duration); };
  int changes = 0;
  while (!mustStop()) {
    // Always computed from the start, so that inexact sleeps do not add up. At speed 60, 2.5 s of
    // wall time puts the target 150 s on, which is 15 samples at an interval of 10 s.
    const Seconds target = simulatedStart + static_cast<Seconds>(elapsed() * speed);
    // Catching up happens in bounded steps, each one transaction, so that a panel sees either the
    // step before or the one after, no transaction grows with the speed, and a stop is heard
    // between steps.
    while (simulated < target && !mustStop()) {
      // With an interval of 10 s, one step covers at most 6000 simulated seconds.
      const Seconds upTo = std::min(target, simulated + kSamplesPerStep * shift.interval);
      writer.transaction([&] {
        // Reaching the planned end exactly already changes the shift, because the sample due at
        // that moment belongs to the next one.
        if (upTo < shift.plannedEnd) {
          machine.recordUntil(shift, upTo);
          simulated = upTo;
          return;
        }
        machine.finishShift(shift, false);
        Shift next;
        next.workbook = writer.shiftChange(network);
        next.serial = shift.serial + 1;
        // Begins exactly where the old shift ends, so there is neither a gap nor an overlap. The
        // recordUntil call below takes the sample at this boundary in the same transaction.
        next.start = shift.plannedEnd;
        next.plannedEnd = next.start + length;
        next.interval = shift.interval;
        machine.beginShift(next);
        machine.recordUntil(next, next.start);
        shift = next;
        // Goes back to the boundary even if upTo lay beyond it. If the shift ends 1000 s into a
        // 6000 s step, the other 5000 s are left to the next turns of the loop, which keeps each
        // transaction within its bound.
        simulated = next.start;
        ++changes;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << "trendrecorder: recorded until " << stampText(simulated) << ", " << changes << " shift change"
            << (changes == 1 ? "" : "s") << "\n";
  // What an outage held back gets a last chance before the recorder ends.
  if (auto* server = dynamic_cast<vorel::BufferedServerWriter*>(&writer);
      server != nullptr && !server->drain(kLastWriteLimit)) {
    std::cerr << "trendrecorder: server \"" << server->serverName() << "\" cannot be reached; "
              << server->pendingSteps() << " transaction(s) recorded but not written\n";
    // Status 1 tells the caller that recorded samples did not reach the server.
    return 1;
  }
  return 0;
}

int moveSheets(const Arguments& args, bool toStore) {
  const std::string store = required(args, "store");
  if (args.positional.size() != 1) throw UsageError("give exactly one directory");
  const std::filesystem::path dir = args.positional[0];
  // Checked before the claim and the writer, so a mistyped directory leaves no new store file
  // behind.
  if (toStore && !std::filesystem::is_directory(dir)) throw UsageError(dir.string() + " is not a directory");
  int files = 0;
  if (toStore) {
    auto claim = claimForWriting(store);
    files = removingNewStoreOnFailure(store, claim, [&] {
      const auto writer = vorel::openStoreWriter(store);
      return importSheets(*writer, dir);
    });
  } else {
    // Read-only: an export never changes the store, whatever state it finds it in.
    const ReaderLitter litter(store);
    // Opened after `litter` is constructed, so the reader is closed first and `litter` is
    // destroyed last.
    const auto reader = vorel::openStoreReader(store);
    files = exportSheets(*reader, dir);
  }
  std::cout << "trendrecorder: " << files << " sheet" << (files == 1 ? "" : "s")
            << (toStore ? " imported" : " exported") << "\n";
  return 0;
}

// Copies every workbook between two stores of either kind: a file into a server and back.
int copy(const Arguments& args) {
  const std::string from = required(args, "store");
  const std::string to = required(args, "to");
  if (!args.positional.empty()) throw UsageError("unexpected argument \"" + args.positional[0] + "\"");
  // Comparing the texts also catches two equal server strings and a file that does not exist yet,
  // neither of which sameStoreFile reports.
  if (from == to || sameStoreFile(from, to)) throw UsageError("--store and --to name the same store");
  // The source is opened before the target is claimed or created, so a source that cannot be
  // opened leaves the target untouched.
  const auto reader = vorel::openStoreReader(from);
  auto claim = claimForWriting(to);
  const std::size_t books = removingNewStoreOnFailure(to, claim, [&] {
    const auto writer = vorel::openStoreWriter(to);
    // A network has one workbook per shift; the set makes sure that each network is claimed once.
    std::set<std::string> networks;
    for (const auto& book : reader->workbooks()) networks.insert(book.network);
    // All claims are taken before copying begins, so one refusal stops the command before
    // copyStore writes a workbook.
    for (const std::string& network : networks) claimNetwork(*writer, network);
    return vorel::copyStore(*reader, *writer);
  });
  std::cout << "trendrecorder: " << books << " workbook" << (books == 1 ? "" : "s") << " copied from "
            << vorel::describeStore(from) << " to " << vorel::describeStore(to) << "\n";
  return 0;
}

// A real machine's values over MQTT, Modbus TCP or JSON lines (docs/collector.md).
int collect(const Arguments& args, const char* program) {
  if (!args.positional.empty()) throw UsageError("unexpected argument \"" + args.positional[0] + "\"");
  collector::CollectOptions options;
  options.store = required(args, "store");
  options.config = required(args, "config");
  options.clockOffsetS = number(args, "clock-offset", 0, -1e10, 1e10);
  options.program = program;
  return collector::collect(options);
}

int migrate(const Arguments& args) {
  const std::string store = required(args, "store");
  if (vorel::namesServerStore(store))
    throw UsageError("migrate converts a SQLite store file; a server store has one layout and needs none");
  return migrateStore(store);
}

}  // namespace
}  // namespace trendrecorder

int main(int argc, char** argv) {
  using namespace trendrecorder;
  // The parser accepts just these commands and options. A command added here also needs its own
  // test in the dispatch below, because whatever is left over there goes to moveSheets.
  const std::map<std::string, std::vector<std::string>> allowed = {
      {"create", {"store", "network", "shifts", "shift-hours", "interval", "seed", "errors", "now"}},
      {"live", {"store", "network", "speed", "duration", "errors"}},
      {"import", {"store"}},
      {"export", {"store"}},
      {"migrate", {"store"}},
      {"copy", {"store", "to"}},
      {"collect", {"store", "config", "clock-offset"}},
  };
  // Has to come before parsing, which would refuse "--help" as an unknown command.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  try {
    const Arguments args = parseArguments(argc, argv, allowed);
    if (args.command == "create") return create(args);
    if (args.command == "live") return live(args);
    if (args.command == "migrate") return migrate(args);
    if (args.command == "copy") return copy(args);
    if (args.command == "collect") return collect(args, argv[0]);
    // Only import and export can get this far, since parseArguments has refused every name outside
    // the table.
    return moveSheets(args, args.command == "import");
  } catch (const collector::ConfigError& e) {
    std::cerr << "trendrecorder: " << e.what() << "\n";
    return 2;
  } catch (const UsageError& e) {
    // The usage text is printed only here, where the command line itself is wrong; a configuration
    // error gets the same status without it. UsageError is a std::exception too, so the general
    // handler must stay last.
    std::cerr << "trendrecorder: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const vorel::RuntimeError& e) {
    std::cerr << "trendrecorder: " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Takes the remaining standard exceptions, among them the std::runtime_error that a malformed
    // CSV file raises with its file, line and column.
    std::cerr << "trendrecorder: " << e.what() << "\n";
    return 1;
  }
}
