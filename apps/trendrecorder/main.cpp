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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "csv_sheets.h"
#include "machine.h"
#include "migrate.h"
#include "platform/error.h"
#include "resume.h"
#include "shiftstore/shift_store.h"
#include "writer_claim.h"

namespace trendrecorder {
namespace {

constexpr const char* kUsage =
    "usage: trendrecorder create --store FILE [--network L1] [--shifts N] [--shift-hours H]\n"
    "                            [--interval S] [--seed N] [--errors RATE]\n"
    "                            [--now \"DD.MM.YYYY hh:mm:ss\"]\n"
    "       trendrecorder live --store FILE [--network L1] [--speed X] [--duration SECONDS]\n"
    "                            [--errors RATE]\n"
    "       trendrecorder import DIR --store FILE\n"
    "       trendrecorder export DIR --store FILE\n"
    "       trendrecorder migrate --store FILE\n"
    "create, live, import and migrate hold FILE.lock while they write: one writer at a time.\n";

// Bad command lines: exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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
    if (arg.rfind("--", 0) != 0) {
      args.positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2), value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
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

std::string option(const Arguments& args, const std::string& name, const std::string& fallback) {
  auto it = args.options.find(name);
  return it == args.options.end() ? fallback : it->second;
}

std::string required(const Arguments& args, const std::string& name) {
  auto it = args.options.find(name);
  if (it == args.options.end() || it->second.empty()) throw UsageError("--" + name + " is required");
  return it->second;
}

double number(const Arguments& args, const std::string& name, double fallback, double low, double high) {
  auto it = args.options.find(name);
  if (it == args.options.end()) return fallback;
  const std::string& s = it->second;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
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
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high)
    throw UsageError("--" + name + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + s + "\"");
  return v;
}

std::string network(const Arguments& args) {
  std::string netz = option(args, "network", "L1");
  if (netz.empty()) throw UsageError("--network must not be empty");
  return netz;
}

// Shifts follow a schedule from 06:00, so that with 8-hour shifts the night shift runs 22:00-06:00.
Seconds scheduleStart(Seconds now, Seconds length) {
  const Seconds anchor = dayStart(now) + 6 * 3600;
  return anchor + floorDiv(now - anchor, length) * length;
}

// The moment the recording ends: the local clock unless --now names one, for stores that are the same
// whatever the time of day they are made.
Seconds recordingEnd(const Arguments& args) {
  auto it = args.options.find("now");
  if (it == args.options.end()) return localNow();
  const std::string& s = it->second;
  auto day = s.size() == 19 && s[10] == ' ' ? parseDateText(std::string_view(s).substr(0, 10)) : std::nullopt;
  if (day && dateText(*day) != s.substr(0, 10)) day.reset();  // 31.02. is no day
  const auto time = day ? parseTimeText(std::string_view(s).substr(11)) : std::nullopt;
  if (!time) throw UsageError("--now wants a local time as \"DD.MM.YYYY hh:mm:ss\", not \"" + s + "\"");
  return *day + *time;
}

// Every command that writes holds the store's writer claim for its whole run.
WriterClaim claimForWriting(const std::string& store) {
  std::string why;
  auto claim = WriterClaim::take(store, why);
  if (!claim) throw vorel::RuntimeError(vorel::kStoreCallFailed, why);
  return std::move(*claim);
}

bool crossesMidnight(Seconds start, Seconds end) {
  return dayStart(start) != dayStart(end);
}

int create(const Arguments& args) {
  const std::string store = required(args, "store");
  const std::string netz = network(args);
  const auto shifts = static_cast<int>(integer(args, "shifts", 3, 0, 100));
  const double hours = number(args, "shift-hours", 8, 0.01, 24);
  const Seconds interval = integer(args, "interval", 10, 1, 3600);
  const auto seed = static_cast<std::uint64_t>(integer(args, "seed", 1, 0, INT64_MAX));
  const double errors = number(args, "errors", 0.002, 0, 1);
  const Seconds length = std::llround(hours * 3600);
  if (length < interval) throw UsageError("a shift must last at least one interval");
  if (!args.positional.empty()) throw UsageError("unexpected argument \"" + args.positional[0] + "\"");

  const Seconds now = recordingEnd(args);
  const Seconds runningStart = scheduleStart(now, length);
  // The oldest completed shift that stays within its day ends with a dated C8.
  int longEndShift = shifts;
  for (int n = shifts; n >= 1; --n)
    if (!crossesMidnight(runningStart - n * length, runningStart - (n - 1) * length)) {
      longEndShift = n;
      break;
    }

  const WriterClaim claim = claimForWriting(store);
  vorel::ShiftStoreWriter writer(store);
  Machine machine(writer, netz, seed, errors);
  writer.beginTransaction();
  writer.removeNetwork(netz);  // a new recording replaces the network's old one, all or nothing
  for (int n = shifts; n >= 0; --n) {
    Shift shift;
    shift.workbook = writer.workbook(netz, n + 1);
    shift.serial = shifts - n + 1;
    shift.start = runningStart - n * length;
    shift.plannedEnd = shift.start + length;
    shift.interval = interval;
    shift.forceErrors = n > 0;
    machine.beginShift(shift);
    if (n > 0) {
      machine.finishShift(shift, n == longEndShift);
    } else {
      machine.recordUntil(shift, now);
    }
  }
  writer.commit();
  std::cout << "trendrecorder: " << store << ": network " << netz << ", " << shifts
            << " completed shifts and the running one\n";
  return 0;
}

// At most this many sampling intervals are recorded in one transaction.
constexpr Seconds kSamplesPerStep = 600;

std::atomic<bool> stopRequested{false};
extern "C" void onStopSignal(int) {
  stopRequested = true;
}

int live(const Arguments& args) {
  const std::string store = required(args, "store");
  const std::string netz = network(args);
  const double speed = number(args, "speed", 1, 0.001, 1e6);
  const double duration = number(args, "duration", -1, 0, 1e9);
  const double errors = number(args, "errors", 0.002, 0, 1);
  if (!args.positional.empty()) throw UsageError("unexpected argument \"" + args.positional[0] + "\"");

  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  const WriterClaim claim = claimForWriting(store);
  vorel::ShiftStoreWriter writer(store);
  Machine machine(writer, netz, std::random_device{}(), errors);
  Shift shift;
  Seconds length = 8 * 3600;
  writer.beginTransaction();
  if (auto id = writer.findWorkbook(netz, 1)) {
    shift = resumeShift(writer, machine, *id, netz);
    length = shift.plannedEnd - shift.start;
  } else {
    const Seconds now = localNow();
    shift.workbook = writer.workbook(netz, 1);
    shift.serial = 1;
    shift.start = scheduleStart(now, length);
    shift.plannedEnd = shift.start + length;
    machine.beginShift(shift);
  }
  writer.commit();

  Seconds simulated = std::max(shift.start, shift.lastSample());
  const Seconds simulatedStart = simulated;
  const auto wallStart = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  };
  const auto mustStop = [&] { return stopRequested || (duration >= 0 && elapsed() >= duration); };
  int changes = 0;
  while (!mustStop()) {
    const Seconds target = simulatedStart + static_cast<Seconds>(elapsed() * speed);
    // Catching up happens in bounded steps, each one transaction, so that a panel sees either the
    // step before or the one after, no transaction grows with the speed, and a stop is heard
    // between steps.
    while (simulated < target && !mustStop()) {
      const Seconds upTo = std::min(target, simulated + kSamplesPerStep * shift.interval);
      writer.transaction([&] {
        if (upTo < shift.plannedEnd) {
          machine.recordUntil(shift, upTo);
          simulated = upTo;
          return;
        }
        machine.finishShift(shift, false);
        Shift next;
        next.workbook = writer.shiftChange(netz);
        next.serial = shift.serial + 1;
        next.start = shift.plannedEnd;
        next.plannedEnd = next.start + length;
        next.interval = shift.interval;
        machine.beginShift(next);
        machine.recordUntil(next, next.start);
        shift = next;
        simulated = next.start;
        ++changes;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << "trendrecorder: recorded until " << stampText(simulated) << ", " << changes << " shift change"
            << (changes == 1 ? "" : "s") << "\n";
  return 0;
}

int moveSheets(const Arguments& args, bool toStore) {
  const std::string store = required(args, "store");
  if (args.positional.size() != 1) throw UsageError("give exactly one directory");
  const std::filesystem::path dir = args.positional[0];
  if (toStore && !std::filesystem::is_directory(dir)) throw UsageError(dir.string() + " is not a directory");
  int files = 0;
  if (toStore) {
    const WriterClaim claim = claimForWriting(store);
    vorel::ShiftStoreWriter writer(store);
    files = importSheets(writer, dir);
  } else {
    // Read-only: an export never changes the store, whatever state it finds it in.
    vorel::ShiftStoreReader reader(store);
    files = exportSheets(reader, dir);
  }
  std::cout << "trendrecorder: " << files << " sheet" << (files == 1 ? "" : "s")
            << (toStore ? " imported" : " exported") << "\n";
  return 0;
}

}  // namespace
}  // namespace trendrecorder

int main(int argc, char** argv) {
  using namespace trendrecorder;
  const std::map<std::string, std::vector<std::string>> allowed = {
      {"create", {"store", "network", "shifts", "shift-hours", "interval", "seed", "errors", "now"}},
      {"live", {"store", "network", "speed", "duration", "errors"}},
      {"import", {"store"}},
      {"export", {"store"}},
      {"migrate", {"store"}},
  };
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  try {
    const Arguments args = parseArguments(argc, argv, allowed);
    if (args.command == "create") return create(args);
    if (args.command == "live") return live(args);
    if (args.command == "migrate") return migrateStore(required(args, "store"));
    return moveSheets(args, args.command == "import");
  } catch (const UsageError& e) {
    std::cerr << "trendrecorder: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const vorel::RuntimeError& e) {
    std::cerr << "trendrecorder: " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "trendrecorder: " << e.what() << "\n";
    return 1;
  }
}
