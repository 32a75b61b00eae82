// The recorder, run as the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "shiftstore/store_fixture.h"

namespace vorel::testing {
namespace {

// Runs the trendrecorder program as a separate process and judges it by its exit status, its error
// text and the store it leaves behind. A typical test lets `create` fill a fresh store, runs
// `live`, `import`, `export` or `copy` on it, then reads cells back through the fixture's read()
// or a ShiftStoreWriter. Workbook 1 of a network is the running shift, and higher numbers are
// older, completed shifts. Sheet t holds the header and, from row 13 on, the samples; sheet d
// holds the counters and a clock cell. Tests with a process in the background close this process's
// store connections before they look again.
const std::string kRecorder = VOREL_BINARY_DIR "/bin/trendrecorder";

// run() goes through a shell and waits for the end; start() forks and execs directly, so the pid
// it returns belongs to the recorder itself and can be signalled with stop(). Each start() needs a
// matching stop(), which also reaps the child.
class Recorder : public StoreTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so an unbuilt program shows up as this one
    // message instead of as wrong exit statuses.
    ASSERT_TRUE(std::filesystem::exists(kRecorder)) << "build the trendrecorder target first: " << kRecorder;
  }
  // Exit status of the recorder; its standard error goes to `errors`.
  // A run that outlasts `limitSeconds` is killed and counts as -1.
  int run(const std::string& arguments, int limitSeconds = 120, const std::string& shellPrefix = "") {
    const std::string err = (dir / "stderr.txt").string();
    // The prefix runs in the same shell before `timeout`, so limits and traps set there are
    // inherited by the recorder. `arguments` is pasted in as shell text; paths in it must already
    // have gone through quoted().
    const std::string command = shellPrefix + "timeout -s KILL " + std::to_string(limitSeconds) + " " +
                                kRecorder + " " + arguments + " >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    errors = fileBytes(err);
    // With `-s KILL`, timeout reports an expired limit as 128 + 9 = 137. Mapping that to -1 keeps
    // a hang distinct from the recorder's own statuses 0, 1 and 2.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 128 + SIGKILL) return -1;
    return WEXITSTATUS(status);
  }
  // As run(), with no file allowed to grow past `kilobytes`: writes fail as on a full disk.
  int runWithFilesUpTo(int kilobytes, const std::string& arguments) {
    // Passing the size limit raises SIGXFSZ, which by default ends the process. An ignored signal
    // stays ignored across exec, so with the trap the recorder lives on and sees its write fail,
    // which is the path these tests want.
    return run(arguments, 120, "ulimit -f " + std::to_string(kilobytes) + "; trap '' XFSZ; ");
  }
  // Single quotes stop the shell from splitting or expanding the path. This holds only for paths
  // that contain no single quote themselves.
  std::string quoted(const std::string& path) { return "'" + path + "'"; }
  // The recorder started in the background, its standard output discarded.
  pid_t start(std::vector<std::string> arguments) {
    // No shell or `timeout` stands between the test and the recorder here: a signal sent to this
    // pid reaches the recorder, and the pid matches the process number it is reported under.
    // Nothing limits the running time, so the caller must stop it.
    const pid_t pid = fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      std::vector<char*> argv{const_cast<char*>(kRecorder.c_str())};
      // `arguments` is taken by value, so data() gives the writable pointers execv's signature
      // asks for, and the strings live until the exec.
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kRecorder.c_str(), argv.data());
      // Reached only when exec failed. _exit leaves the forked copy of the test program at once,
      // without running its exit handlers or flushing its copied buffers a second time.
      _exit(127);
    }
    return pid;
  }
  // Sends `sig` and answers the exit status, or -1 when the recorder had to be killed.
  int stop(pid_t pid, int sig) {
    kill(pid, sig);
    int status = 0;
    pid_t done = 0;
    // Polls for up to 400 x 50 ms = 20 s. waitpid with WNOHANG answers 0 while the child still
    // runs and its pid once it has ended, which also reaps it.
    for (int i = 0; i < 400 && done == 0; ++i) {
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    // An ending by signal is reported the way a shell does it: 128 + 15 = 143 for a SIGTERM that
    // was not handled, 137 for SIGKILL. A recorder that shuts down in an orderly way gives its own
    // exit status instead.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Waits until the running shift holds more rows than `than`; answers its last row.
  std::int32_t rowsBeyond(std::int32_t than) {
    // Starts at `than`, so the first look happens at once after one pause. If nothing grows within
    // about 20 s, the answer is not greater than `than`; callers that depend on growth must check
    // for that.
    std::int32_t rows = than;
    for (int i = 0; i < 400 && rows <= than; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      closeShiftStoreConnections();
      rows = header(1).lastRow;
    }
    return rows;
  }
  std::string text(const Variant& v) {
    return v.get<std::string>() ? *v.get<std::string>() : std::string("<none>");
  }

  // The header cells of sheet t: date B7, format C7, start B8, end C8, last filled row B9. `end`
  // is either a bare time or a date and a time.
  struct Header {
    std::string date, format, start, end;
    std::int32_t lastRow = 0;
  };
  // cell() takes the column first, then the row, both counted from 0 within the range read: (1, 6)
  // in A1-F12 is B7. lastRow becomes -1 when B9 holds no 32-bit integer, so it fails the checks
  // for at least 12.
  Header header(int shift) {
    const Variant h = read("L1_" + std::to_string(shift) + "t!A1-F12");
    Header out{text(cell(h, 1, 6)), text(cell(h, 2, 6)), text(cell(h, 1, 7)), text(cell(h, 2, 7)), -1};
    if (const auto* r = cell(h, 1, 8).get<std::int32_t>()) out.lastRow = *r;
    return out;
  }
  // Counts the running shift too: `create --shifts 3` leaves 4 workbooks.
  int workbookCount(const std::string& network) {
    ShiftStoreWriter w(store);
    int n = 0;
    for (const auto& book : w.workbooks()) n += book.network == network;
    return n;
  }

  // Replaced by each run(), so a test must look at it before the next run. Processes begun with
  // start() do not write to it.
  std::string errors;
};

// Texts of a shape where '9' stands for any digit.
bool shaped(const std::string& text, std::string_view shape) {
  // Equal lengths make the shared index below valid for both texts, and stop a bare time from
  // matching the longer dated shape.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (shape[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
  return true;
}
// kTime has 8 characters and kStamp 19, ending in the time. So the last 8 characters of either
// form are the time of day, and a length above 8 marks a dated one.
constexpr std::string_view kDate = "99.99.9999", kTime = "99:99:99", kStamp = "99.99.9999 99:99:99";

// Sums over all the shifts of a recording, because a single shift need not contain every kind of
// error or cross midnight.
struct RowCounts {
  int samples = 0, valueErrors = 0, rowErrors57 = 0, rowErrors66 = 0, afterMidnight = 0;
};

TEST_F(Recorder, CreateRecordsPlausibleShifts) {
  ASSERT_EQ(run("create --store " + quoted(store)), 0) << errors;
  ASSERT_EQ(workbookCount("L1"), 4);
  // Limits per trend, indexed by trend number minus 1: trend 2 must stay within 0 to 250, trend 5
  // within -50 to 50.
  const double low[] = {0, 0, 0, 0, -50}, high[] = {100, 250, 10, 1000, 50};
  bool midnightShift = false, longEnd = false;
  RowCounts total;
  std::vector<std::int32_t> startCounters;
  for (int shift = 1; shift <= 4; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const Header h = header(shift);
    EXPECT_TRUE(shaped(h.date, kDate)) << h.date;
    EXPECT_EQ(h.format, "DD.MM.YYYY");
    EXPECT_TRUE(shaped(h.start, kTime)) << h.start;
    EXPECT_TRUE(shaped(h.end, kTime) || shaped(h.end, kStamp)) << h.end;
    // Samples begin in row 13, so 12 means a shift without rows. Only the running shift may be
    // that short; it can have begun a moment ago.
    ASSERT_GE(h.lastRow, 12);
    if (shift > 1) {
      // A full shift has 28800 s / 10 s = 2880 samples for each trend. Asking for more than 2000
      // leaves room for gaps without accepting a half-recorded shift.
      EXPECT_GT(h.lastRow, 12 + 5 * 2000);  // 8 hours at 10 s, five trends
    }
    midnightShift |= shift > 1 && h.start == "22:00:00" && h.end == "06:00:00";
    const bool dated = h.end.size() > 8;
    longEnd |= shift > 1 && dated;
    EXPECT_FALSE(shift == 1 && dated) << "the running shift shows its planned end";

    // Rows 13 to B9 are filled, the row after is not.
    const Variant rows = read("L1_" + std::to_string(shift) + "t!A13-E" + std::to_string(h.lastRow + 1));
    // The range reads one row more than B9 names. With B9 = 14412, count is 14400, the rows have
    // indexes 0 to 14399, and index 14400 is row 14413, which must be empty.
    const int count = h.lastRow - 12;
    EXPECT_TRUE(cell(rows, 0, count).isEmpty());
    // INT32_MIN lets the first counter of a trend pass the "greater than" check, and afterwards
    // still marks a trend for which no row was seen.
    std::vector<std::int32_t> lastCounter(5, INT32_MIN);
    for (int r = 0; r < count; ++r) {
      const std::string stamp = text(cell(rows, 0, r));
      ASSERT_TRUE(shaped(stamp, kTime) || shaped(stamp, kStamp)) << "row " << r + 13;
      // Times of fixed width with leading zeros compare as text in time order. In a shift starting
      // at "22:00:00", a row at "01:10:00" sorts below the start and so belongs to the next day.
      if (stamp.substr(stamp.size() - 8) < h.start) ++total.afterMidnight;
      // Errors come in two forms. Here the whole row is one: "ERROR" stands in column B and the
      // code in C, so there is no trend or counter to check. Further down only the value failed: B
      // and C are normal, D starts with "ERROR " and E holds the code.
      if (text(cell(rows, 1, r)) == "ERROR") {
        const std::int32_t code = *cell(rows, 2, r).get<std::int32_t>();
        ASSERT_TRUE(code == 57 || code == 66) << code;
        (code == 57 ? total.rowErrors57 : total.rowErrors66)++;
        continue;
      }
      const std::int32_t trend = *cell(rows, 2, r).get<std::int32_t>();
      ASSERT_TRUE(trend >= 1 && trend <= 5);
      const std::int32_t counter = *cell(rows, 1, r).get<std::int32_t>();
      // Trends are interleaved in the rows, so rising counters are checked separately for each
      // trend, and strictly: a repeated counter is a failure.
      EXPECT_GT(counter, lastCounter[trend - 1]);
      lastCounter[trend - 1] = counter;
      const Variant& value = cell(rows, 3, r);
      if (const auto* d = value.get<double>()) {
        ++total.samples;
        EXPECT_GE(*d, low[trend - 1]);
        EXPECT_LE(*d, high[trend - 1]);
      } else {
        EXPECT_EQ(text(value).rfind("ERROR ", 0), 0u);
        EXPECT_EQ(*cell(rows, 4, r).get<std::int32_t>(), 57);
        ++total.valueErrors;
      }
    }
    if (dated) {
      EXPECT_TRUE(shaped(text(cell(rows, 0, count - 1)), kStamp)) << "last row has a date";
    }

    // Counters: start and end of this shift; every shift starts from the same readings.
    const Variant d = read("L1_" + std::to_string(shift) + "d!h7-l16");
    for (int t = 0; t < 5; ++t) {
      const std::int32_t atStart = *cell(d, t, 0).get<std::int32_t>();
      const std::int32_t atEnd = *cell(d, t, 8).get<std::int32_t>();
      EXPECT_LE(atStart, atEnd);
      // The end counter must be that of the trend's last row, value errors included. A trend
      // without rows is skipped, which can happen in a running shift that has just begun.
      if (lastCounter[t] != INT32_MIN) {
        EXPECT_EQ(atEnd, lastCounter[t]);
      }
      // Skipped for shift 1, where nothing is there to compare with and start and end may still be
      // equal. From shift 2 on, each is compared with its newer neighbour, which links all the
      // shifts to the same start readings.
      if (!startCounters.empty()) {
        EXPECT_EQ(atStart, startCounters[t]) << "the shift counter restarts";
        EXPECT_LT(atStart, atEnd);
      }
    }
    startCounters.clear();
    for (int t = 0; t < 5; ++t) startCounters.push_back(*cell(d, t, 0).get<std::int32_t>());
    const std::string now = text(cell(read("L1_" + std::to_string(shift) + "d!b19"), 0, 0));
    EXPECT_TRUE(shaped(now, kTime)) << now;
    if (shift > 1) {
      // For a completed shift the clock cell stands at the shift's end; C8 may carry a date, hence
      // the last 8 characters.
      EXPECT_EQ(now, h.end.substr(h.end.size() - 8));
    }
  }
  EXPECT_TRUE(midnightShift);
  EXPECT_TRUE(longEnd);
  EXPECT_GT(total.afterMidnight, 0);
  // Three completed shifts hold at most 3 x 14400 = 43200 samples, and the running one may add
  // almost nothing. That leaves some 3200 for errors and gaps.
  EXPECT_GT(total.samples, 40000);
  EXPECT_GE(total.valueErrors, 3);
  EXPECT_GE(total.rowErrors57, 3);
  EXPECT_GE(total.rowErrors66, 3);
}

TEST_F(Recorder, CreateFollowsItsOptionsAndReplacesOnlyItsNetwork) {
  // Linie_2 shares the store with two later L1 recordings. Its 5 + 1 workbooks must survive both,
  // while the second L1 run replaces the 3 workbooks of the first with 2.
  ASSERT_EQ(run("create --store " + quoted(store) + " --network Linie_2 --shifts 5 --shift-hours 0.25"), 0)
      << errors;
  ASSERT_EQ(run("create --store " + quoted(store) +
                " --network L1 --shifts 2 --shift-hours 0.5 --interval 5"
                " --errors 0 --seed 7"),
            0)
      << errors;
  // Covers the `--option=value` spelling and, by leaving out --network, the default network L1.
  ASSERT_EQ(run("create --store=" + quoted(store) + " --shifts=1 --shift-hours=0.5 --interval=5 --errors=0"),
            0)
      << errors;
  EXPECT_EQ(workbookCount("L1"), 2);
  EXPECT_EQ(workbookCount("Linie_2"), 6);
  const Header completed = header(2);
  // 1800 s / 5 s = 360 samples for each of 5 trends are 1800 rows, so the last one is row 1812.
  // The exact number holds only with errors switched off.
  EXPECT_EQ(completed.lastRow, 12 + 360 * 5);  // half an hour at 5 s, no error rows
  const Variant codes = read("L1_2t!B13-B" + std::to_string(completed.lastRow));
  for (int r = 0; r < codes.array().rows(); ++r) ASSERT_NE(text(cell(codes, 0, r)), "ERROR");
}

TEST_F(Recorder, CreateAtAGivenMomentIsTheSameWheneverItRuns) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 1 --now '22.12.2026 06:20:05'"), 0) << errors;
  // 06:20:05 lies in the shift that began at 06:00 that day. The one before it began at 22:00 on
  // the previous day and is dated by its start, not its end.
  const Header running = header(1), completed = header(2);
  EXPECT_EQ(running.date, "22.12.2026");
  EXPECT_EQ(running.start, "06:00:00");
  EXPECT_EQ(text(cell(read("L1_1d!B19"), 0, 0)), "06:20:05");
  EXPECT_EQ(completed.date, "21.12.2026");
  EXPECT_EQ(completed.start, "22:00:00");
  const std::int32_t rows = running.lastRow;
  // The second run replaces the first recording; the same number of rows shows that the outcome
  // follows --now and not the clock.
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 1 --now '22.12.2026 06:20:05'"), 0) << errors;
  EXPECT_EQ(header(1).lastRow, rows);
}

TEST_F(Recorder, LiveAppendsAndChangesShifts) {
  // A fixed moment in the running shift: in its last second live would have nothing to add to it.
  ASSERT_EQ(run("create --store " + quoted(store) +
                " --shifts 1 --shift-hours 0.05 --interval 1 --errors 0 --now '01.03.2024 06:01:00'"),
            0)
      << errors;
  const Header before = header(1);
  // 200 x 2 s = 400 simulated seconds are more than two shifts of 180 s, so at least two shift
  // changes lie within them. The check asks for one, which allows for a slow start.
  ASSERT_EQ(run("live --store " + quoted(store) + " --speed 200 --duration 2"), 0) << errors;
  const int books = workbookCount("L1");
  ASSERT_GE(books, 3) << "400 simulated seconds hold at least one change of a 3-minute shift";
  // Every shift completed by live holds a full 180 s of samples and ends where the next begins.
  for (int shift = 2; shift < books; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const Header h = header(shift);
    // Workbook books - 1 is the shift `create` had begun, and `books` the one it had completed.
    // Only the shifts between that and the running one were recorded by live from start to end, so
    // only they must hold exactly 180 x 5 = 900 samples.
    if (shift < books - 1) {
      const Variant codes = read("L1_" + std::to_string(shift) + "t!B13-B" + std::to_string(h.lastRow));
      int samples = 0;
      for (int r = 0; r < codes.array().rows(); ++r) samples += text(cell(codes, 0, r)) != "ERROR";
      EXPECT_EQ(samples, 180 * 5);
    }
    const std::string olderEnd = header(shift + 1).end;  // the oldest may end with a dated C8
    EXPECT_EQ(h.start, olderEnd.substr(olderEnd.size() - 8));
    const Variant b6 = read("L1_" + std::to_string(shift) + "t!B6");
    const Variant newer = read("L1_" + std::to_string(shift - 1) + "t!B6");
    // B6 is a serial number that rises by 1 with each newer shift, while the workbook number of a
    // shift moves up as newer ones arrive. That makes B6 the way to recognise a shift across runs.
    EXPECT_EQ(*cell(newer, 0, 0).get<std::int32_t>(), *cell(b6, 0, 0).get<std::int32_t>() + 1);
  }
  EXPECT_EQ(header(books - 1).start, before.start);  // the shift that was running is now completed
  EXPECT_GT(header(books - 1).lastRow, before.lastRow);
  const Header running = header(1);
  EXPECT_TRUE(shaped(text(cell(read("L1_1d!b19"), 0, 0)), kTime));
  EXPECT_GE(running.lastRow, 12);
  // A second run continues the running shift where the first stopped (or completes it).
  const std::int32_t serial = *cell(read("L1_1t!B6"), 0, 0).get<std::int32_t>();
  ASSERT_EQ(run("live --store " + quoted(store) + " --speed 20 --duration 1"), 0) << errors;
  const std::int32_t later = *cell(read("L1_1t!B6"), 0, 0).get<std::int32_t>();
  // Each shift change adds one workbook and raises the serial in workbook 1 by 1, so the
  // difference in serials is the number of workbooks added. It is 0 when the second run stayed
  // within the shift.
  EXPECT_EQ(workbookCount("L1"), books + later - serial);
  if (later == serial) {
    EXPECT_GT(header(1).lastRow, running.lastRow);
  } else {
    // After a change the shift looked at before has moved from workbook 1 to 2, so its growth and
    // its start must be read there.
    EXPECT_GT(header(2).lastRow, running.lastRow);
    EXPECT_EQ(header(2).start, running.start);
  }
}

TEST_F(Recorder, LiveShiftChangeStartsFromTheRecordingsStartCounters) {
  // A panel places every shift on the cycle axis with the running shift's start counters, so a
  // shift begun by a resumed run must start from the same readings as the shifts before it.
  ASSERT_EQ(run("create --store " + quoted(store) +
                " --shifts 1 --shift-hours 0.05 --interval 1 --errors 0 --now '01.03.2024 06:02:50'"),
            0)
      << errors;
  const auto startCounters = [&](int shift) {
    const Variant d = read("L1_" + std::to_string(shift) + "d!h7-l7");
    std::vector<std::int32_t> out;
    for (int t = 0; t < 5; ++t) out.push_back(*cell(d, t, 0).get<std::int32_t>());
    return out;
  };
  const std::vector<std::int32_t> created = startCounters(1);
  ASSERT_EQ(startCounters(2), created);
  const Variant oldEnd = read("L1_1d!h15-l15");

  // Only 10 s of the 180 s shift are left, and 100 x 1 s are simulated: enough for this change,
  // but 80 s or so short of the next. That gives exactly 3 workbooks.
  ASSERT_EQ(run("live --store " + quoted(store) + " --speed 100 --duration 1 --errors 0"), 0) << errors;
  ASSERT_EQ(workbookCount("L1"), 3) << "one shift change";
  for (int shift = 1; shift <= 3; ++shift) EXPECT_EQ(startCounters(shift), created) << "shift " << shift;
  // The completed shift kept counting from where it stood; the new one restarted.
  const Variant completedEnd = read("L1_2d!h15-l15");
  for (int t = 0; t < 5; ++t)
    EXPECT_GT(*cell(completedEnd, t, 0).get<std::int32_t>(), *cell(oldEnd, t, 0).get<std::int32_t>());
  const Variant first = read("L1_1t!B13-C17");
  for (int r = 0; r < 5; ++r) {
    const std::int32_t trend = *cell(first, 1, r).get<std::int32_t>();
    ASSERT_TRUE(trend >= 1 && trend <= 5);
    const std::int32_t counter = *cell(first, 0, r).get<std::int32_t>();
    EXPECT_GT(counter, created[trend - 1]);
    // The first rows must lie just above the start readings: at most 2 above for trend 1, 6 for
    // trend 5. A counter carried on from the completed shift, after about 170 samples at 1 s,
    // would lie far beyond that.
    EXPECT_LE(counter, created[trend - 1] + 1 + trend) << "trend " << trend;
  }
}

TEST_F(Recorder, LiveDatesTheRowsOfAResumedShiftItCompletes) {
  // The running shift's last sample is due at 10 s before its end; live resumes the shift,
  // takes what is left of it and completes it. A dated row before midnight carries the shift's
  // date, one after it the next day's.
  struct Case {
    const char* now;
    const char* shiftDate;
    const char* lastStamp;
  };
  const Case cases[] = {
      {"01.03.2024 13:59:55", "01.03.2024", "01.03.2024 13:59:50"},  // every sample taken already
      {"02.03.2024 05:59:55", "01.03.2024", "02.03.2024 05:59:50"},  // the same past midnight
      {"02.03.2024 05:57:05", "01.03.2024", "02.03.2024 05:59:50"},  // samples left for live
  };
  int stores = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    // A new store for each case, so that workbook numbers and counts start afresh.
    store = (dir / ("resumed" + std::to_string(++stores) + ".db")).string();
    ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 1 --errors 0 --now '" + c.now + "'"), 0)
        << errors;
    // 1000 simulated seconds reach past the end of the shift in all the cases, the longest way
    // being 175 s from 05:57:05 to 06:00:00.
    ASSERT_EQ(run("live --store " + quoted(store) + " --speed 1000 --duration 1 --errors 0"), 0) << errors;
    ASSERT_EQ(workbookCount("L1"), 3) << "live completed the running shift";
    const Header h = header(2);
    EXPECT_EQ(h.date, c.shiftDate);
    const Variant rows = read("L1_2t!A13-A" + std::to_string(h.lastRow));
    const int count = h.lastRow - 12;
    ASSERT_GT(count, 0);
    EXPECT_EQ(text(cell(rows, 0, count - 1)), c.lastStamp);
    const std::string nextDate = std::string(c.lastStamp).substr(0, 10);
    for (int r = 0; r < count; ++r) {
      const std::string stamp = text(cell(rows, 0, r));
      // Most rows may carry a bare time, which says nothing about the date; only the dated ones
      // are checked.
      if (stamp.size() != kStamp.size()) continue;
      // In the shift from 22:00:00, "05:59:50" sorts below the start and needs the next date,
      // 02.03.2024. In the shift that ends at 14:00 both dates are the same, so either branch
      // gives the right answer.
      EXPECT_EQ(stamp.substr(0, 10), stamp.substr(11) >= h.start ? c.shiftDate : nextDate)
          << "row " << r + 13 << ": " << stamp;
    }
  }
}

TEST_F(Recorder, LiveRefusesARunningShiftWithUnusableHeaderCells) {
  // Each case damages one cell of a sound running shift; live must refuse at once, name the
  // cell, and leave the store as it was.
  struct Case {
    char sheet;
    std::int32_t row, column;
    StoredValue value;
    const char* named;
  };
  // Rows and columns count from 1, so column 8 is h and 12 is l. The cases vary type as well as
  // value: the text "10" and the double 10.0 are refused in B5 although they read like a number
  // that would do. The largest 32-bit values in B6 and B9 leave no room for a next serial or row.
  const Case cases[] = {
      {'t', 5, 2, std::int64_t{9223372036854775807}, "t!B5"},
      {'t', 5, 2, std::int64_t{0}, "t!B5"},
      {'t', 5, 2, std::int64_t{-10}, "t!B5"},
      {'t', 5, 2, std::string("10"), "t!B5"},
      {'t', 5, 2, 10.0, "t!B5"},
      {'t', 5, 2, std::monostate{}, "t!B5"},
      {'t', 5, 2, std::int64_t{100000}, "t!B5"},
      {'t', 6, 2, std::string("eins"), "t!B6"},
      {'t', 6, 2, std::int64_t{-1}, "t!B6"},
      {'t', 6, 2, std::int64_t{2147483647}, "t!B6"},
      {'t', 7, 2, std::string("31.02.2024"), "t!B7"},
      {'t', 7, 2, std::int64_t{20240301}, "t!B7"},
      {'t', 8, 2, std::string("25:00:00"), "t!B8"},
      {'t', 8, 3, std::string("6 Uhr"), "t!C8"},
      {'t', 9, 2, std::int64_t{2147483647}, "t!B9"},
      {'t', 9, 2, std::int64_t{9223372036854775807}, "t!B9"},
      {'t', 9, 2, std::int64_t{-1}, "t!B9"},
      {'t', 9, 2, std::string("500"), "t!B9"},
      {'d', 19, 2, std::int64_t{0}, "d!b19"},
      {'d', 19, 2, std::string("23:00:00"), "d!b19"},  // after the shift's end at 14:00
      {'d', 7, 8, std::int64_t{-1}, "d!h7"},
      {'d', 7, 12, std::int64_t{9223372036854775807}, "d!l7"},
      {'d', 15, 9, std::int64_t{9223372036854775807}, "d!i15"},
      {'d', 15, 10, std::int64_t{1}, "d!j15"},  // below its start counter
      {'d', 15, 11, std::string("12000"), "d!k15"},
  };
  int stores = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    store = (dir / ("hostile" + std::to_string(++stores) + ".db")).string();
    ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0 --now '01.03.2024 10:00:00'"), 0)
        << errors;
    std::vector<StoredCell> before;
    {
      ShiftStoreWriter w(store);
      const std::int64_t id = *w.findWorkbook("L1", 1);
      w.setStored(id, c.sheet, c.row, c.column, c.value);
      // Taken after the damage, so the later comparison shows only what live did. The block then
      // closes this writer before live opens the store.
      before = w.cells(id, 't');
    }
    // A recorder that accepted the damaged cell could loop or write without end at this speed; the
    // 30 s limit turns that into -1 instead of the expected 1.
    EXPECT_EQ(run("live --store " + quoted(store) + " --speed 100000 --duration 2", 30), 1);
    EXPECT_NE(errors.find(std::string(" in ") + c.named + " "), std::string::npos) << errors;
    EXPECT_NE(errors.find("not continued"), std::string::npos) << errors;
    ShiftStoreWriter w(store);
    EXPECT_EQ(w.workbooks().size(), 1u);
    const auto after = w.cells(*w.findWorkbook("L1", 1), 't');
    // Any recorded sample would add cells to sheet t, so an unchanged number of cells, together
    // with the single workbook, shows that nothing was recorded.
    EXPECT_EQ(after.size(), before.size());
  }
}

TEST_F(Recorder, LiveRecordsInBoundedStepsAndStopsOnTime) {
  // One-second samples at a million times real speed: live must still keep to its duration and
  // commit as it goes, so that a reader sees the recording grow while it catches up.
  ASSERT_EQ(run("create --store " + quoted(store) +
                " --shifts 0 --interval 1 --shift-hours 24 --errors 0 --now '01.03.2024 06:00:10'"),
            0)
      << errors;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    // Three seconds at this speed are 3,000,000 simulated seconds, or 15 million rows at five
    // trends a second. The duration has to end the run even when the simulated time has not been
    // caught up.
    execl(kRecorder.c_str(), kRecorder.c_str(), "live", "--store", store.c_str(), "--speed", "1000000",
          "--duration", "3", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Collects the distinct values of B9 seen from outside. One single commit at the end could show
  // only the row before and the row after, so four different values need several commits.
  std::set<std::int32_t> seen;
  int status = 0;
  pid_t done = 0;
  // Far more than the three seconds asked for, also under the sanitizers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (done == 0 && std::chrono::steady_clock::now() < deadline) {
    closeShiftStoreConnections();
    seen.insert(header(1).lastRow);
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    // The child is killed and reaped before FAIL returns, so no recorder goes on writing to the
    // store after the test.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "live ran far past its duration";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(seen.size(), 4u) << "the recording grew in steps a reader could see";
}

TEST_F(Recorder, LiveStopsCleanlyOnSignals) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0"), 0) << errors;
  // Both signals hit the same store in turn, so the second run also shows that live can resume
  // after the first was stopped.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const pid_t pid = start({"live", "--store", store, "--speed", "60"});
    ASSERT_GT(pid, 0);
    // Gives the recorder time to start and take over the signal. One that arrives earlier takes
    // the default action, and stop() would answer 143 or 130 instead of 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(stop(pid, sig), 0);
  }
  EXPECT_NO_THROW(ShiftStoreWriter{store});  // sound after the interruptions
  EXPECT_GE(header(1).lastRow, 12);
}

TEST_F(Recorder, ASecondWriterIsRefusedAndTheFirstKeepsRecording) {
  ASSERT_EQ(run("create --store " + quoted(store) +
                " --shifts 0 --interval 1 --errors 0 --now '01.03.2024 06:00:05'"),
            0)
      << errors;
  const auto csv = dir / "csv";
  std::filesystem::create_directory(csv);
  // This one-cell sheet is a marker: if A1 reads "replaced", an import got through; as long as it
  // reads "Schichtprotokoll", none did.
  std::ofstream(csv / "L1_1t.csv") << "\"replaced\"\n";
  const auto link = dir / "link.db";
  std::filesystem::create_symlink(store, link);

  const pid_t first = start({"live", "--store", store, "--speed", "20", "--errors", "0"});
  ASSERT_GT(first, 0);
  // Waiting for a new row proves that the first recorder is up and writing before the others try.
  // Without it, one of them could get in first.
  std::int32_t rows = rowsBeyond(header(1).lastRow);
  const std::string others[] = {
      "live --store " + quoted(store) + " --duration 1",
      "live --store " + quoted(link.string()) + " --duration 1",
      "create --store " + quoted(store) + " --shifts 0",
      "import " + quoted(csv.string()) + " --store " + quoted(store),
  };
  for (const auto& arguments : others) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments), 1);
    // The process number in the message must be that of the first writer, also for the run that
    // names the store through the symbolic link.
    EXPECT_NE(errors.find("being written by another recorder (process " + std::to_string(first) + ")"),
              std::string::npos)
        << errors;
  }
  // Three further growths after all the refusals show that the rejected commands did not disturb
  // the writer that was there first.
  for (int round = 0; round < 3; ++round) {
    const std::int32_t later = rowsBeyond(rows);
    ASSERT_GT(later, rows) << "the first writer goes on recording";
    rows = later;
  }
  EXPECT_EQ(workbookCount("L1"), 1);
  EXPECT_EQ(text(cell(read("L1_1t!A1"), 0, 0)), "Schichtprotokoll");
  EXPECT_EQ(stop(first, SIGTERM), 0);

  // A writer killed outright leaves no claim behind.
  const pid_t killed = start({"live", "--store", store, "--speed", "20", "--errors", "0"});
  ASSERT_GT(killed, 0);
  rowsBeyond(header(1).lastRow);
  // SIGKILL cannot be handled, so the recorder has no chance to tidy up. The import that follows
  // must still succeed at once.
  EXPECT_EQ(stop(killed, SIGKILL), 128 + SIGKILL);
  EXPECT_EQ(run("import " + quoted(csv.string()) + " --store " + quoted(store)), 0) << errors;
  EXPECT_EQ(text(cell(read("L1_1t!A1"), 0, 0)), "replaced");
}

// SQLite keeps the WAL and its locks per name: two writers through a hard link each took their own
// claim and the next checkpoint dropped the other's rows.
TEST_F(Recorder, AStoreWithTwoNamesIsWrittenThroughNeither) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0 --interval 5 --now '01.03.2024 07:00:00'"),
            0)
      << errors;
  const std::int32_t rows = header(1).lastRow;
  const auto hard = dir / "hard.db";
  std::filesystem::create_hard_link(store, hard);
  const auto csv = dir / "csv";
  std::filesystem::create_directory(csv);
  std::ofstream(csv / "L1_1t.csv") << "\"replaced\"\n";
  const std::string names[] = {quoted(store), quoted(hard.string())};
  // All four writing commands are tried through both names, the original one included: what counts
  // is that the file has two names, not which is used.
  for (const std::string& name : names)
    for (const std::string& arguments :
         {"live --store " + name + " --duration 1", "create --store " + name + " --shifts 0",
          "import " + quoted(csv.string()) + " --store " + name, "migrate --store " + name}) {
      SCOPED_TRACE(arguments);
      EXPECT_EQ(run(arguments), 1);
      EXPECT_NE(errors.find("has 2 names (hard links)"), std::string::npos) << errors;
    }
  closeShiftStoreConnections();
  EXPECT_EQ(header(1).lastRow, rows);
  EXPECT_EQ(text(cell(read("L1_1t!A1"), 0, 0)), "Schichtprotokoll");

  // With one name left the same import goes through, so the refusal depended on the link and left
  // nothing behind in the store.
  std::filesystem::remove(hard);
  EXPECT_EQ(run("import " + quoted(csv.string()) + " --store " + quoted(store)), 0) << errors;
  closeShiftStoreConnections();
  EXPECT_EQ(text(cell(read("L1_1t!A1"), 0, 0)), "replaced");
}

TEST_F(Recorder, CopyRefusesATargetThatIsTheSourceUnderAnotherName) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0 --now '01.03.2024 07:00:00'"), 0) << errors;
  const auto symbolic = dir / "symbolic.db";
  std::filesystem::create_symlink(store, symbolic);
  const auto folder = dir / "folder";
  std::filesystem::create_directory_symlink(dir, folder);
  const std::string before = fileBytes(store);
  // Three ways to reach the same file: a link to the file, a linked folder with the real file
  // name, and both together. Comparing the text of the paths would catch none of them.
  for (const std::string& to :
       {symbolic.string(), (folder / "store.db").string(), (folder / "symbolic.db").string()}) {
    SCOPED_TRACE(to);
    // Refused as a wrong command line, with status 2, and not as a failure while copying, which
    // gives 1.
    EXPECT_EQ(run("copy --store " + quoted(store) + " --to " + quoted(to)), 2);
    EXPECT_NE(errors.find("name the same store"), std::string::npos) << errors;
  }
  EXPECT_EQ(fileBytes(store), before);
}

// A full disk used to leave a store with its layout marker and no workbooks, and its lock file.
TEST_F(Recorder, CommandsThatRunOutOfSpaceLeaveNoNewStoreBehind) {
  const std::string source = (dir / "source.db").string();
  ASSERT_EQ(run("create --store " + quoted(source) + " --shifts 4 --interval 5"), 0) << errors;
  const auto csv = dir / "csv";
  ASSERT_EQ(run("export " + quoted(csv.string()) + " --store " + quoted(source)), 0) << errors;
  const std::string target = quoted(store);
  for (const std::string& arguments : {"create --store " + target + " --shifts 4 --interval 5",
                                       "import " + quoted(csv.string()) + " --store " + target,
                                       "copy --store " + quoted(source) + " --to " + target}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(runWithFilesUpTo(64, arguments), 1);
    EXPECT_NE(errors.find("trendrecorder: "), std::string::npos) << errors;
    // The database, SQLite's companion files and the recorder's lock file must all be gone, since
    // the store did not exist before the command.
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock"})
      EXPECT_FALSE(std::filesystem::exists(store + suffix)) << suffix;
    // The same command without the limit has to succeed now, which shows that the failed attempt
    // left no obstacle. It also supplies the existing store for the second half.
    EXPECT_EQ(run(arguments), 0) << errors;
    closeShiftStoreConnections();
    EXPECT_GE(workbookCount("L1"), 1);
    // A store that was there before keeps what it held when the command fails.
    const std::string held = text(cell(read("L1_1t!A13"), 0, 0));
    EXPECT_EQ(runWithFilesUpTo(64, arguments), 1);
    closeShiftStoreConnections();
    EXPECT_EQ(text(cell(read("L1_1t!A13"), 0, 0)), held);
    closeShiftStoreConnections();
    // Back to no store for the next command. remove() on a file that does not exist is no error,
    // so the companions need not be there.
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock"})
      std::filesystem::remove(store + suffix);
  }
}

TEST_F(Recorder, ExportAndImportKeepEveryCellAndItsType) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 1 --shift-hours 0.1"), 0) << errors;
  {
    ShiftStoreWriter w(store);
    // The network name contains an underscore itself, so the file name Netz_A_3d.csv can be read
    // back correctly only by splitting at the last one.
    const std::int64_t id = w.workbook("Netz_A", 3);
    // Pairs that a careless round trip would merge: the text "12" and the integer 12, or an
    // integer and the double 5.0. -9007199254740993 is -(2^53 + 1), which a double cannot hold, so
    // it changes if it passes through one.
    const std::vector<StoredValue> awkward = {std::string("a,b"),
                                              std::string("say \"hi\""),
                                              std::string("two\nlines\r\nand more"),
                                              std::string(" padded "),
                                              std::string("12"),
                                              std::string(""),
                                              std::string("Größe °C"),
                                              std::int64_t{12},
                                              std::int64_t{-9007199254740993},
                                              5.0,
                                              0.1,
                                              -1e-300,
                                              1e300};
    // Spreads the values over three columns from row 2 down, leaving empty cells between them: the
    // fifth value (i = 4) lands in row 6, column 2. Positions must survive as well as values.
    for (std::size_t i = 0; i < awkward.size(); ++i)
      w.setStored(id, 'd', static_cast<std::int32_t>(i + 2), static_cast<std::int32_t>(i % 3 + 1),
                  awkward[i]);
  }
  const auto exported = dir / "csv";
  ASSERT_EQ(run("export " + quoted(exported.string()) + " --store " + quoted(store)), 0) << errors;
  for (const char* name : {"L1_1t.csv", "L1_1d.csv", "L1_2t.csv", "L1_2d.csv", "Netz_A_3d.csv"})
    EXPECT_TRUE(std::filesystem::exists(exported / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(exported / "Netz_A_3t.csv"));  // an empty sheet gives no file
  const std::string csv = fileBytes((exported / "Netz_A_3d.csv").string());
  // A quote inside a quoted field is written twice, and 5.0 keeps its decimal point; without the
  // point it would come back as an integer.
  EXPECT_NE(csv.find("\"say \"\"hi\"\"\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"a,b\""), std::string::npos);
  EXPECT_NE(csv.find("5.0"), std::string::npos);

  const std::string copy = (dir / "copy.db").string();
  ASSERT_EQ(run("import " + quoted(exported.string()) + " --store " + quoted(copy)), 0) << errors;
  ShiftStoreWriter original(store), imported(copy);
  const auto books = original.workbooks();
  ASSERT_EQ(books.size(), imported.workbooks().size());
  for (const auto& book : books) {
    SCOPED_TRACE(book.network + "_" + std::to_string(book.number));
    const auto other = imported.findWorkbook(book.network, book.number);
    ASSERT_TRUE(other.has_value());
    for (char sheet : {'t', 'd'}) {
      const auto a = original.cells(book.id, sheet), b = imported.cells(*other, sheet);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].row, b[i].row);
        EXPECT_EQ(a[i].column, b[i].column);
        // The stored values are variants, so equality needs the same type as well as the same
        // content: integer 5 and double 5.0 differ.
        EXPECT_TRUE(a[i].value == b[i].value) << "row " << a[i].row << " column " << a[i].column;
      }
    }
  }
}

TEST_F(Recorder, AFailedImportChangesNothing) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0 --shift-hours 0.1"), 0) << errors;
  const auto csv = dir / "csv";
  std::filesystem::create_directory(csv);
  // This file is sound on its own and sits beside a broken one. It must not be applied either: the
  // import takes effect as a whole or not at all.
  std::ofstream(csv / "L1_1t.csv") << "\"replaced\",1\n";
  std::ofstream(csv / "L1_2t.csv") << "\"unterminated,1\n";
  // The name has no network, number and sheet letter, so the file is passed over instead of making
  // the import fail.
  std::ofstream(csv / "notes.csv") << "ignored\n";
  const std::string before = text(cell(read("L1_1t!A1"), 0, 0));
  EXPECT_EQ(run("import " + quoted(csv.string()) + " --store " + quoted(store)), 1);
  EXPECT_NE(errors.find("L1_2t.csv"), std::string::npos) << errors;
  closeShiftStoreConnections();
  EXPECT_EQ(text(cell(read("L1_1t!A1"), 0, 0)), before);
  EXPECT_EQ(workbookCount("L1"), 1);
  std::filesystem::remove(csv / "L1_2t.csv");
  EXPECT_EQ(run("import " + quoted(csv.string()) + " --store " + quoted(store)), 0) << errors;
  EXPECT_EQ(text(cell(read("L1_1t!A1"), 0, 0)), "replaced");
  EXPECT_TRUE(cell(read("L1_1t!A2"), 0, 0).isEmpty());  // the sheet was replaced, not merged
}

TEST_F(Recorder, ImportStoresEachFieldAsItStandsOrRefusesIt) {
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0 --shift-hours 0.1"), 0) << errors;
  const auto csv = dir / "csv";
  std::filesystem::create_directory(csv);
  const auto importing = [&](const std::string& content) {
    // Binary mode keeps the CR LF pairs as written, and trunc makes each call start from an empty
    // file, so only the latest content is imported.
    std::ofstream(csv / "L1_1d.csv", std::ios::binary | std::ios::trunc) << content;
    return run("import " + quoted(csv.string()) + " --store " + quoted(store));
  };
  // Unquoted numbers the store cannot hold unchanged; each is refused where it stands.
  const std::string refused[] = {"nan",
                                 "NaN",
                                 "-nan",
                                 "nan(7)",
                                 "inf",
                                 "-Infinity",
                                 "+INF",
                                 "1e999",
                                 "-1e999",
                                 "1e-400",
                                 "99999999999999999999",
                                 "-9223372036854775809"};
  const std::string before = text(cell(read("L1_1d!A6"), 0, 0));
  for (const auto& value : refused) {
    SCOPED_TRACE(value);
    EXPECT_EQ(importing("\"Trend\",\"two\nlines\"\r\n1," + value + ",3\r\n"), 1);
    EXPECT_NE(errors.find("L1_1d.csv, line 3, column 2: " + value + " "), std::string::npos) << errors;
    closeShiftStoreConnections();
    EXPECT_EQ(text(cell(read("L1_1d!A6"), 0, 0)), before) << "nothing imported";
  }

  struct Kept {
    std::string field;
    StoredValue stored;
  };
  // Unquoted fields become numbers when they read as one, and text otherwise, as with +-5 and
  // nanx. Quotes force text, so "nan" is legal there. 1e-310 is tiny but still a double, unlike
  // the refused 1e-400.
  const Kept kept[] = {
      {"+5", std::int64_t{5}},
      {"007", std::int64_t{7}},
      {"-0", std::int64_t{0}},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"1e2", 100.0},
      {"5.", 5.0},
      {"1e-310", 1e-310},
      {"+-5", std::string("+-5")},
      {"nanx", std::string("nanx")},
      {"\"nan\"", std::string("nan")},
      {"\"inf\"", std::string("inf")},
      {"abc", std::string("abc")},
      {"\"\"", std::string("")},
  };
  std::string row;
  // Each field is followed by a comma, so the line ends in an unquoted empty field. That one must
  // give no cell, while the quoted empty field before it is stored as an empty text.
  for (const Kept& k : kept) row += k.field + ",";
  ASSERT_EQ(importing(row + "\n"), 0) << errors;
  ShiftStoreWriter w(store);
  const std::int64_t id = *w.findWorkbook("L1", 1);
  for (std::size_t i = 0; i < std::size(kept); ++i)
    EXPECT_TRUE(w.cell(id, 'd', 1, static_cast<std::int32_t>(i + 1)) == kept[i].stored) << kept[i].field;
  EXPECT_EQ(w.cells(id, 'd').size(), std::size(kept)) << "the empty last field is no cell";
}

TEST_F(Recorder, ImportRefusesAFileBeyondTheLimitsWhereItPassesThem) {
  // The limits hold while reading: a refusal names the place where the file first passed one.
  ASSERT_EQ(run("create --store " + quoted(store) + " --shifts 0 --shift-hours 0.1"), 0) << errors;
  const auto csv = dir / "csv";
  std::filesystem::create_directory(csv);
  struct Case {
    const char* what;
    std::string content;
    std::string refusal;  // empty when the file is legal
  };
  // Each limit is tried at its last legal value and one beyond. 16383 commas put the next field in
  // column 16384, still allowed; one comma more makes it 16385. The quotes do not count towards
  // the length: a field of 1048576 characters passes although it takes two bytes more in the file.
  const Case cases[] = {
      {"a 20 MB line of commas", std::string(20000000, ','), "line 1, column 16385: more than 16384 columns"},
      {"a field in the last column", std::string(16383, ',') + "\"last\"\n", ""},
      {"a field one column too far", "\"first\"\n" + std::string(16384, ',') + "1\n",
       "line 2, column 16385: more than 16384 columns"},
      {"a long unquoted field", "1," + std::string(1048577, 'x'),
       "line 1, column 2: a field longer than 1048576 bytes"},
      {"a long quoted field", "\"" + std::string(1048577, 'x') + "\"",
       "line 1, column 1: a field longer than 1048576 bytes"},
      {"a field as long as allowed", "\"" + std::string(1048576, 'x') + "\"\n", ""},
      {"one row too many", std::string(1048576, '\n') + "1\n",
       "line 1048577, column 1: more than 1048576 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(csv / "L1_1t.csv", std::ios::binary | std::ios::trunc) << c.content;
    const int status = run("import " + quoted(csv.string()) + " --store " + quoted(store));
    if (c.refusal.empty()) {
      EXPECT_EQ(status, 0) << errors;
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(errors.find("L1_1t.csv, " + c.refusal), std::string::npos) << errors;
    }
  }
  closeShiftStoreConnections();
  // The row limit case after it was refused, so the field of maximum length must still stand in
  // A1, unshortened.
  EXPECT_EQ(std::get<std::string>(
                ShiftStoreWriter(store).cell(*ShiftStoreWriter(store).findWorkbook("L1", 1), 't', 1, 1)),
            std::string(1048576, 'x'))
      << "the last legal import stands";
}

TEST_F(Recorder, BadCommandLinesAndStoresExitWithAMessage) {
  const std::string text = (dir / "notes.txt").string();
  std::ofstream(text) << "not a store\n";
  const std::string s = quoted(store), out = quoted((dir / "out").string());
  // Status 2 stands for a command line that is refused, including a source folder that does not
  // exist; status 1 for a store that cannot be created, opened or found.
  const std::pair<std::string, int> cases[] = {
      {"", 2},
      {"frobnicate --store " + s, 2},
      {"create", 2},
      {"create --store", 2},
      {"create --store " + s + " --shifts abc", 2},
      {"create --store " + s + " --shifts -1", 2},
      {"create --store " + s + " --shifts 3x", 2},
      {"create --store " + s + " --interval 0", 2},
      {"create --store " + s + " --shift-hours 0", 2},
      {"create --store " + s + " --shift-hours nan", 2},
      {"create --store " + s + " --errors 2", 2},
      {"create --store " + s + " --speed 2", 2},
      {"create --store " + s + " --seed", 2},
      {"create --store " + s + " --network ''", 2},
      {"create --store " + s + " extra", 2},
      {"create --store " + s + " --now '31.02.2026 10:00:00'", 2},
      {"create --store " + s + " --now '22.12.2026 24:00:00'", 2},
      {"create --store " + s + " --now 22.12.2026", 2},
      {"live --store " + s + " --speed 0", 2},
      {"live --store " + s + " --duration -1", 2},
      {"import --store " + s, 2},
      {"import " + quoted((dir / "missing").string()) + " --store " + s, 2},
      {"export " + out, 2},
      {"export a b --store " + s, 2},
      {"create --store " + quoted((dir / "no" / "dir.db").string()), 1},
      {"create --store " + quoted(text), 1},
      {"live --store " + quoted(text) + " --duration 0", 1},
      {"export " + out + " --store " + quoted(text), 1},
      {"export " + out + " --store " + quoted((dir / "missing.db").string()), 1},
  };
  for (const auto& [arguments, status] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments), status);
    // The prefix shows that the message comes from the recorder itself and not from the shell or
    // `timeout`, whose output lands in the same file.
    EXPECT_NE(errors.find("trendrecorder: "), std::string::npos) << errors;
  }
  EXPECT_FALSE(std::filesystem::exists(store)) << "a refused command line creates no store";
  // The text file was offered as a store to three commands; refusing it must not alter a byte of
  // it.
  EXPECT_EQ(fileBytes(text), "not a store\n");
}

}  // namespace
}  // namespace vorel::testing
