// The fast path for ordinary rows against the step-by-step parsing, which decides: both run on
// the same random and damaged input, and their entries, pointers, reports and requests must be
// the same.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/ordinary_rows.h"
#include "control/trend.h"
#include "platform/date.h"
#include "platform/registry.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "shiftstore/foreign_store.h"
#include "shiftstore/reader_connection.h"
#include "shiftstore/shift_store.h"
#include "support/fake_datenquelle.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

// What a parse or a reload leaves behind that either path could get wrong.
struct Outcome {
  // Compared first, because it sets how many entries each of the six trends contributes:
  // Kapazitaet + 1, as entry 0 counts too.
  std::int32_t kapazitaet = 0;
  std::vector<std::vector<Datensatz>> entries;  // trends 0 to 5, entries 0 to Kapazitaet
  std::vector<std::int32_t> zeiger;
  std::vector<std::int32_t> rowsTaken;  // after each block
  std::vector<ErrorReport> reports;
  std::vector<std::string> requests;
  std::vector<std::string> messages;
  // Not expected to be equal in the two runs: expectSame wants 0 from the careful one, and the
  // tests set their own bound for the fast one.
  std::int64_t fastRows = 0;
};

// Expects a fresh Outcome: the entries are reset here, but pointers and reports are appended to
// what `o` already holds.
void collect(Trend& T, const std::shared_ptr<ErrorJournal>& journal, Outcome& o) {
  o.kapazitaet = T.Daten.Kapazitaet();
  o.entries.assign(6, {});
  for (int t = 0; t < 6; ++t)
    for (std::int32_t e = 0; e <= o.kapazitaet; ++e)
      o.entries[static_cast<std::size_t>(t)].push_back(T.Daten.get(t, e));
  for (int t = 1; t <= 5; ++t) o.zeiger.push_back(T.Zeiger(t));
  for (const auto& run : journal->runs())
    for (std::uint64_t i = 0; i < run.count; ++i) {
      // The journal folds repeated reports into one run with a count. They are unfolded here, so a
      // run of 3 gives three reports: the first keeps its `first` mark, the other two get kFalse.
      // Two journals that fold differently therefore do not compare equal by their runs alone, but
      // report by report.
      ErrorReport r = run.report;
      if (i > 0) r.first = kFalse;
      o.reports.push_back(r);
    }
  o.fastRows = T.acquisition_->fastRows;
}

// Compares entry by entry, so that a failure names the first entry that differs.
void expectSame(const Outcome& careful, const Outcome& fast) {
  // Must hold before the loops, which index the fast entries with the careful run's sizes. A
  // failed ASSERT leaves only this function; the calling test goes on with its next statement.
  ASSERT_EQ(careful.kapazitaet, fast.kapazitaet);
  for (std::size_t t = 0; t < careful.entries.size(); ++t)
    for (std::size_t e = 0; e < careful.entries[t].size(); ++e) {
      const Datensatz &a = careful.entries[t][e], &b = fast.entries[t][e];
      ASSERT_TRUE(a == b) << "trend " << t << " entry " << e << ": Zeitpunkt " << a.Zeitpunkt << " / "
                          << b.Zeitpunkt << ", Zaehler " << a.Zaehler << " / " << b.Zaehler << ", Wert "
                          << a.Wert << " / " << b.Wert << ", Sekunden " << a.Sekunden << " / " << b.Sekunden
                          << ", Takte " << a.Takte << " / " << b.Takte << ", Status " << a.Status << " / "
                          << b.Status;
    }
  EXPECT_EQ(careful.zeiger, fast.zeiger);
  EXPECT_EQ(careful.rowsTaken, fast.rowsTaken);
  // Asserted, not just expected, since the loop below reads fast.reports at the careful run's
  // indices.
  ASSERT_EQ(careful.reports.size(), fast.reports.size());
  for (std::size_t i = 0; i < careful.reports.size(); ++i)
    EXPECT_TRUE(careful.reports[i] == fast.reports[i])
        << "report " << i << ": " << careful.reports[i].number << " " << careful.reports[i].description
        << " / " << fast.reports[i].number << " " << fast.reports[i].description;
  EXPECT_EQ(careful.requests, fast.requests);
  EXPECT_EQ(careful.messages, fast.messages);
  // Shows that the switch to careful rows took effect. Without this, two fast runs could agree
  // with each other and the comparison would prove nothing. It also makes the order of the
  // arguments matter.
  EXPECT_EQ(careful.fastRows, 0);
}

// A control on its own module state and journal, so that both runs count their reports alike.
struct Control {
  std::shared_ptr<ErrorJournal> journal = std::make_shared<ErrorJournal>();
  // Declared before `trend`, which is built on it, so that the host is also destroyed after the
  // trend.
  FakeHost host;
  std::unique_ptr<Trend> trend;
  // Both runs live in one process, so module state and registry are emptied before anything is
  // registered. Whatever a test registers itself has to come after this constructor, which would
  // otherwise clear it. The row mode is set last, before the control has been given any rows.
  explicit Control(bool careful) {
    resetModuleState();
    ComponentRegistry::current().clear();
    journal->setQuiet(true);
    registerErrorJournal(journal);
    trend = std::make_unique<Trend>(host);
    acquisition::setCarefulRowsOnly(*trend, careful);
  }
  // Members are destroyed only after this body has run, so the trend is released by hand: it has
  // to go while the registry and the module state are still as it knew them.
  ~Control() {
    trend.reset();
    ComponentRegistry::current().clear();
    resetModuleState();
  }
};

// ---- DatenInFeld on blocks of random rows.

// How a block's shift and the control around it are set up.
struct Setting {
  // Also the suffix of the test's name, so it must be unique among the settings and made of
  // letters, digits and underscores only. The settings use designated initializers, which must
  // follow the order in which these fields are declared.
  const char* name;
  std::int16_t schicht = 1;
  const char* format = "DD.MM.YYYY";
  bool headerArray = true;
  const char* headerDate = "01.03.2024";
  std::int32_t sekundenVersatz = 100;
  std::int32_t anfang = 1000;
  std::int32_t versatz = 10;
  std::int32_t startZeiger = 0;  // the pointers' start, near a growth of the store when high
  bool variants = false;         // cells as variants, with the types a packed reply cannot hold
  bool wholeRows = false;        // rows of a text of 8 bytes, two integers and a double held whole
  bool fastPath = true;          // some rows can take the fast path: the shift and its date can be read
};

// Makes the same rows again for the same seed, which lets the careful and the fast run see equal
// input without sharing it. That depends on the order of the draws: the cells of a row are drawn
// inside braces, which are evaluated left to right, whereas the arguments of a function call would
// have no fixed order.
class RandomRows {
 public:
  RandomRows(unsigned seed, bool variants) : rng_(seed), variants_(variants) {}

  // The clock runs on from one block to the next, as the generator is kept between calls. Zero
  // rows give an empty block and draw nothing.
  std::vector<Row> block(std::int32_t rows) {
    std::vector<Row> b;
    for (std::int32_t r = 0; r < rows; ++r) b.push_back(row());
    return b;
  }

 private:
  // A number from 0 to n - 1; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Moves on by one or two seconds in about a third of the calls, so neighbouring rows often share
  // a time. The first text is 22:58:20 (second 82700) or up to two seconds later.
  std::string clock() {
    if (pick(3) == 0) second_ += 1 + pick(2);
    const int s = second_ % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return text;
  }
  // Half of the cases are odd ones at the edges of the conversion to 32 bits. The ordinary counter
  // follows the clock with a jitter of 0 to 4: at second 82700 it is 249100 to 249104, so within
  // one second it can also fall.
  Variant counter() {
    switch (pick(12)) {
      case 0:
        return std::int32_t{INT32_MAX - pick(3)};
      case 1:
        return std::int32_t{INT32_MIN + pick(3)};
      case 2:
        return 3.0e9;  // beyond 32 bits
      case 3:
        return 2.5 + pick(2);  // rounded half to even
      case 4:
        return std::string(pick(2) ? "12e3" : " 77x");
      // A date only where the reply is made of variants: replyOf packs 32-bit integers, doubles
      // and texts, and would leave a cell of another type unwritten.
      case 5:
        return variants_ ? Variant(DateValue{45000.5}) : Variant(std::int32_t{7});
      default:
        return std::int32_t{1000 + second_ * 3 + pick(5)};
    }
  }
  // Half of the cases give an ordinary trend 1 to 5. The rest are numbers that need rounding,
  // texts, an empty cell, the neighbours 0 and 6, and values beyond 16 bits.
  Variant trendNumber() {
    switch (pick(16)) {
      case 0:
        return 2.5;  // 2
      case 1:
        return 3.5;  // 4
      case 2:
        return 1.0e9;  // beyond 16 bits
      case 3:
        return std::string(pick(2) ? "3" : " 4");
      case 4:
        return std::int32_t{pick(2) ? 0 : 6};
      case 5:
        return std::int32_t{70000};
      case 6:
        return Variant();
      case 7:
        return variants_ ? (pick(2) ? Variant(std::int16_t{5}) : Variant::fromBoolean(kTrue)) : Variant(1.0);
      default:
        return std::int32_t{1 + pick(5)};
    }
  }
  Variant value() {
    switch (pick(12)) {
      case 0:
        return std::string("ERROR 3");
      case 1:
        return std::string("12.5x");
      case 2:
        return Variant();
      case 3:
        return std::int32_t{pick(1000) - 500};
      case 4:
        return variants_ ? Variant(1.5f) : Variant(-0.0);
      default:
        return std::uniform_real_distribution<double>(-1e3, 1e3)(rng_);
    }
  }
  // About a quarter of the times are odd. Several of those are 8 bytes long like an ordinary time,
  // so a test of the length alone does not tell them apart.
  Variant timeCell() {
    switch (pick(30)) {
      case 0:
        return std::string("02.03.2024 ") + clock();  // a date of its own
      case 1:
        return std::string("6:00:05");
      case 2:
        return std::string("99:99:99");
      case 3:
        return std::string("ab:cd:ef");
      case 4:
        // Seven characters but 8 bytes, so this text passes the length test in putWhole and can be
        // held whole.
        return std::string("0\xC3\xA9:00:0");  // not ASCII
      case 5:
        return std::int32_t{120000};
      case 6:
        return 0.25;
      case 7:
        // Keeps the length of 8 but shifts the digits: 22:58:20 becomes a blank followed by
        // 22:58:2.
        return std::string(" ") + clock().substr(0, 7);
      default:
        return clock();
    }
  }
  Row row() {
    // Half of the rows get the plain integer 57, a quarter the text 57 and a quarter 70000, which
    // is beyond 16 bits. It is drawn before the row's kind, so it uses up random numbers even
    // where the row leaves it out.
    Variant e = pick(4) == 0 ? Variant(std::string("57")) : Variant(std::int32_t{pick(3) == 0 ? 70000 : 57});
    switch (pick(40)) {
      case 0:  // a row error
        return {clock(), std::string(pick(2) ? "Error" : "xERRORx"), std::int32_t{pick(4) == 0 ? 40000 : 66},
                Variant(), Variant()};
      case 1:  // ends the block
        return {pick(2) ? Variant() : Variant(std::string()), std::int32_t{1}, std::int32_t{1}, 1.0,
                Variant()};
      default:
        return {timeCell(), counter(), trendNumber(), value(), e};
    }
  }

  std::mt19937 rng_;
  bool variants_;
  int second_ = 22 * 3600 + 3500;  // runs past midnight within a few blocks
};

// The row held whole where its first four cells have the types a store's common row has.
bool putWhole(CellArray& b, std::int32_t r, const Row& row) {
  // Each get answers null when the cell holds another type, so the row is taken only if all four
  // types fit exactly; a counter of 2.5 or a text trend number sends it back to the caller. On
  // false nothing has been written.
  const auto* a = row[0].get<std::string>();
  const auto* counter = row[1].get<std::int32_t>();
  const auto* trend = row[2].get<std::int32_t>();
  const auto* value = row[3].get<double>();
  if (a == nullptr || a->size() != 8 || counter == nullptr || trend == nullptr || value == nullptr)
    return false;
  // The text is passed as a bare pointer without a length, which is why exactly 8 bytes were
  // required above. The fifth cell is not part of the whole row and is left to the caller.
  CellArray::PackedWriter(b).sampleRow(b.packedIndex(0, r), a->data(), *counter, *trend, *value);
  return true;
}

Variant replyOf(const std::vector<Row>& rows, bool variants, bool wholeRows = false) {
  const auto n = static_cast<std::int32_t>(rows.size());
  if (variants) {
    auto b = cells(5, n);
    for (std::int32_t r = 0; r < n; ++r)
      for (std::int32_t c = 0; c < 5; ++c)
        b->at(c, r) = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    return b;
  }
  auto b = std::make_shared<CellArray>(5, n, CellArray::Packed{});
  for (std::int32_t r = 0; r < n; ++r)
    for (std::int32_t c = 0; c < 5; ++c) {
      // With the first four cells written as one, c jumps to 4 and this same pass goes on to write
      // the fifth cell in the usual way. If putWhole declines, c stays 0 and the row is written
      // cell by cell.
      if (c == 0 && wholeRows && putWhole(*b, r, rows[static_cast<std::size_t>(r)])) c = 4;
      const Variant& v = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // An empty variant matches none of the three types, so its cell stays as the new packed
      // array has it.
      if (const auto* i = v.get<std::int32_t>())
        b->putInt32(c, r, *i);
      else if (const auto* d = v.get<double>())
        b->putDouble(c, r, *d);
      else if (const auto* s = v.get<std::string>())
        b->putText(c, r, *s);
    }
  return b;
}

// Feeds one fresh control twelve blocks in a row, so pointers, entries and takt counts left by one
// block are the start of the next. Called twice with the same setting and seed, it differs only in
// `careful`.
Outcome parseBlocks(bool careful, const Setting& s, unsigned seed) {
  Control c(careful);
  Trend& T = *c.trend;
  T.ZeitFormat(s.format);
  if (s.headerArray) {
    auto header = cells(6, 12);
    // Column first, both counted from 0: this is row 7, column B of the sheet, the cell in which
    // writeStore puts the date too.
    header->at(1, 6) = s.headerDate;
    T.Kopfdaten(1) = header;
    T.Kopfdaten(2) = header;
  } else {
    T.Kopfdaten(1) = std::string("no array");
  }
  // 22:00 on the header's default date, a little before the generator's first time of 22:58:20.
  T.SchichtBeginn(1) = DateSerial(2024, 3, 1) + 22.0 / 24;
  T.SekundenVersatz = s.sekundenVersatz;
  for (int t = 1; t <= 5; ++t) {
    // Multiplied in 32 bits, which is why the settings near overflow divide by 5: INT32_MIN / 5 is
    // -429496729, and times 5 gives -2147483645, which still fits. An undivided limit would
    // overflow here, in the test itself.
    T.TaktStand(t, 1).Anfang = s.anfang * t;
    T.TaktVersatz(t) = s.versatz * t;
  }
  if (s.startZeiger != 0) {
    while (T.Daten.Kapazitaet() < s.startZeiger + 3) T.Daten.grow();
    // Trend 3 starts three entries ahead, so the trends do not reach the end of the store
    // together. With startZeiger 996 it starts at 999 and the others at 996; the loop above has
    // made room up to that entry.
    for (int t = 1; t <= 5; ++t) T.Zeiger(t) = s.startZeiger + (t == 3 ? 3 : 0);
  }
  Outcome o;
  RandomRows random(seed, s.variants);
  for (int b = 0; b < 12; ++b) {
    // Blocks grow from 40 to 117 rows, except block 5, which is empty and checks that a reply
    // without rows is treated alike on both paths.
    const Variant reply = replyOf(random.block(b == 5 ? 0 : 40 + b * 7), s.variants, s.wholeRows);
    // The last argument is true for the first block and once more for block 7, when the control
    // already holds data.
    T.DatenInFeld(reply, s.schicht, toBoolean(b == 0 || b == 7));
    o.rowsTaken.push_back(T.acquisition_->rowsTaken);
  }
  collect(T, c.journal, o);
  return o;
}

class FastRowsOnRandomBlocks : public ::testing::TestWithParam<Setting> {};

TEST_P(FastRowsOnRandomBlocks, GiveWhatTheStepsGive) {
  const Setting& s = GetParam();
  std::int64_t fastRows = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome careful = parseBlocks(true, s, seed);
    const Outcome fast = parseBlocks(false, s, seed);
    expectSame(careful, fast);
    EXPECT_FALSE(careful.reports.empty());  // the odd rows were there
    // Summed over the seeds, because the check after the loop works both ways: some fast rows
    // where the setting allows them, and not a single one in six seeds where it does not.
    fastRows += fast.fastRows;
  }
  // Where the shift and its date can be read, ordinary rows took the fast path.
  EXPECT_EQ(fastRows > 0, s.fastPath);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FastRowsOnRandomBlocks,
    ::testing::Values(
        Setting{"packed"}, Setting{.name = "variants", .variants = true},
        Setting{.name = "rows_held_whole", .wholeRows = true},
        Setting{.name = "rows_held_whole_near_overflow",
                .sekundenVersatz = INT32_MAX - 5000,
                .anfang = INT32_MIN / 5,
                .versatz = INT32_MAX / 5,
                .startZeiger = 996,
                .wholeRows = true},
        Setting{.name = "two_digit_years", .format = "DD.MM.YY", .headerDate = "01.03.24"},
        Setting{.name = "format_without_year", .format = "DD.MM", .fastPath = false},
        Setting{.name = "date_that_rolls_over", .headerDate = "31.13.2024"},
        Setting{.name = "no_header_array", .headerArray = false, .fastPath = false},
        Setting{.name = "shift_entry_beyond_the_table", .schicht = 29, .fastPath = false},
        Setting{.name = "shift_entry_zero", .schicht = 0, .fastPath = false},
        Setting{.name = "seconds_near_overflow", .sekundenVersatz = INT32_MAX - 5000},
        Setting{.name = "counters_near_overflow", .anfang = INT32_MIN / 5, .versatz = INT32_MAX / 5},
        Setting{.name = "growth_of_the_store", .startZeiger = 996},
        Setting{.name = "negative_pointers", .startZeiger = -2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Whole reloads from a SQLite store, damaged and changing under the reload.

// A reply as the control got it, and the same item read at the same moment as variants, cell by
// cell, on a connection of its own.
struct KeptReply {
  std::string item;
  Variant reply;
  std::shared_ptr<CellArray> reference;
};

// Records every item asked for, in order, and whether it was answered; keeps the replies where
// `kept` is given.
class RecordingSource : public Datenquelle {
 public:
  // Borrows the log and the list of kept replies, so both must outlive the source. The file name
  // is needed only when replies are kept.
  RecordingSource(std::shared_ptr<Datenquelle> inner, std::vector<std::string>& log,
                  std::vector<KeptReply>* kept = nullptr, std::string file = {})
      : inner_(std::move(inner)), log_(log), kept_(kept), file_(std::move(file)) {}
  void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rate) override {
    // Logged before the call, so a subscription that fails is recorded too. Lesen logs after its
    // call instead, since its entry says whether the read succeeded.
    log_.push_back("Anmelden " + item);
    inner_->Anmelden(item, mode, rate);
  }
  void Abmelden() override { inner_->Abmelden(); }
  void Lesen(const std::string& item, Variant& result, std::int16_t p, std::int32_t flags) override {
    try {
      inner_->Lesen(item, result, p, flags);
      log_.push_back(item);
      if (kept_ != nullptr) {
        struct stat info {};
        ::stat(file_.c_str(), &info);
        // Opened anew for each reply, so the reference does not come through the connection that
        // answered the control. A RuntimeError raised here would be logged and thrown like a
        // failed read, and the two request lists would then differ.
        ReaderConnection connection(file_, info.st_dev, info.st_ino);
        const ParsedItem parsed = *parseItem(item);
        auto cells = makeCellArray(static_cast<std::int32_t>(parsed.columns()),
                                   static_cast<std::int32_t>(parsed.rows()));
        connection.readReply(parsed, *cells);
        kept_->push_back({item, result, cells});
      }
    } catch (const RuntimeError& e) {
      log_.push_back(item + " failed: " + e.description());
      // Passed on, so the control meets the failure just as it would without the recorder.
      throw;
    }
  }

 private:
  std::shared_ptr<Datenquelle> inner_;
  std::vector<std::string>& log_;
  std::vector<KeptReply>* kept_;
  std::string file_;
};

struct StoreCase {
  // Serves as the test's name too, under the same limits as the name of a Setting.
  const char* name;
  int layout = 2;
  std::int16_t mode = 3;
  bool damaged = false;      // a truncated record in shift 2
  int shiftChangeRound = 0;  // a shift change in this round of message processing
};

constexpr int kShifts = 4;

std::string timeText(int seconds) {
  // Brings any number of seconds into one day. The remainder of a negative number is negative in
  // C++, hence the added day: -3600 gives 23:00:00. The end of shift 1, 90000, gives 01:00:00.
  seconds = ((seconds % 86400) + 86400) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// Four shifts of two hours, mostly ordinary rows, with odd ones among them.
void writeStore(const std::string& file, int layout) {
  // The tables of layout 1 must be there before the writer opens the file; for layout 2 the writer
  // starts on a new file and sets it up itself.
  if (layout == 1) runSql(file, kDocumentedSchema);
  ShiftStoreWriter writer(file);
  // A fixed seed, so each call writes the same rows and the careful and the fast run reload equal
  // stores.
  std::mt19937 rng(7);
  writer.transaction([&] {
    for (int n = 1; n <= kShifts; ++n) {
      // Shift 1 starts at 23:00 and runs past midnight to 01:00; each older shift starts two hours
      // earlier, down to 17:00 for shift 4.
      const int start = 23 * 3600 - (n - 1) * 7200;
      const int rows = 1400 + 150 * n;
      std::vector<std::vector<Variant>> header(12, std::vector<Variant>(6));
      header[6][1] = std::string(start >= 0 ? "01.03.2024" : "29.02.2024");
      header[6][2] = std::string("DD.MM.YYYY");
      header[7][1] = timeText(start);
      header[7][2] = timeText(start + 7200);
      // The number of the last data row: data starts in row 13, so the 1550 rows of shift 1 end in
      // row 1562.
      header[8][1] = std::int32_t{12 + rows};
      writer.writeSheet("L1", n, 't', header, 1);
      std::vector<std::vector<Variant>> data;
      for (int i = 0; i < rows; ++i) {
        // Spreads the rows evenly over the 7200 seconds, so times never fall within a shift, and
        // deals them to trends 1 to 5 in turn. Five of the 60 kinds are odd, which leaves about
        // eleven rows in twelve ordinary.
        const int s = start + i * 7200 / rows, t = i % 5 + 1;
        const int kind = static_cast<int>(rng() % 60);
        if (kind == 0)
          data.push_back({timeText(s), std::string("Error"), std::int32_t{66}});
        else if (kind == 1)
          data.push_back({timeText(s), std::int32_t{t * 1000 + i}, std::int32_t{t}, std::string("ERROR"),
                          std::int32_t{57}});
        else if (kind == 2)
          data.push_back(
              {std::string("01.03.2024 ") + timeText(s), std::int32_t{t * 1000 + i}, std::int32_t{t}, 1.5});
        else if (kind == 3)
          data.push_back({timeText(s), 5.0e9, std::int32_t{t}, 2.5});
        else if (kind == 4)
          data.push_back({timeText(s), std::string("12"), 2.5, std::string("7.25")});
        else
          data.push_back(
              {timeText(s), std::int32_t{t * 1000 + i}, std::int32_t{t}, std::sin(i * 0.01 * t) * 100.0});
      }
      writer.writeSheet("L1", n, 't', data, 13);
      const std::int64_t id = writer.workbook("L1", n);
      for (int t = 1; t <= 5; ++t) {
        // Columns H to L for trends 1 to 5. Rows 7 and 15 enclose the trend's ordinary counters,
        // which run from t * 1000 to below t * 1000 + rows.
        writer.setCell(id, 'd', 7, 7 + t, std::int32_t{t * 1000});
        writer.setCell(id, 'd', 15, 7 + t, std::int32_t{t * 1000 + rows});
      }
      writer.setCell(id, 'd', 19, 2, timeText(start + 7200));
    }
  });
}

// Cuts one record of shift 2 in half, as a damaged file would hold it.
void damage(const std::string& file, int layout) {
  // In layout 1 there is no block to cut, so one time cell gets a two-byte blob, a type the writer
  // does not store. An UPDATE that matches no row succeeds silently; for layout 2 the test
  // notices, as it looks for the failed read.
  runSql(
      file,
      layout == 2
          ? "UPDATE row_block SET cells = substr(cells, 1, length(cells) / 2) WHERE block = 3 AND blatt = 't'"
            " AND mappe = (SELECT id FROM mappe WHERE nummer = 2)"
          : "UPDATE zelle SET wert = x'00ff' WHERE zeile = 200 AND spalte = 1 AND blatt = 't'"
            " AND mappe = (SELECT id FROM mappe WHERE nummer = 2)");
}

// Each run on a store of its own, made afresh under the same name.
Outcome reload(bool careful, const StoreCase& k, const std::filesystem::path& dir,
               std::vector<KeptReply>* kept = nullptr) {
  const std::string file = (dir / "store.db").string();
  // The -wal and -shm files go with the store: SQLite could otherwise take a leftover log for that
  // of the new file of the same name.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
  writeStore(file, k.layout);
  if (k.damaged) damage(file, k.layout);
  Control c(careful);
  Outcome o;
  registerShiftStore(file, c.host);
  // Follows registerShiftStore, so that the control gets its source wrapped in the recorder. The
  // factory holds references to locals of this function and is cleared from the registry when `c`
  // is destroyed.
  ComponentRegistry::current().registerFactory<Datenquelle>(
      kDatenquelleClass, [&]() -> std::shared_ptr<Datenquelle> {
        return std::make_shared<RecordingSource>(std::make_shared<ShiftStoreSource>(file, c.host), o.requests,
                                                 kept, file);
      });
  // Declared outside the callback so that the writer stays open for the rest of the reload, as
  // another program's would, and is closed only once the outcome has been collected.
  std::unique_ptr<ShiftStoreWriter> writer;
  if (k.shiftChangeRound > 0)
    c.host.at(k.shiftChangeRound, [&] {
      writer = std::make_unique<ShiftStoreWriter>(file);
      writer->shiftChange("L1");
    });
  Trend& T = *c.trend;
  T.Eigenschaften.NetzwerkBezeichnung = "L1";
  T.Eigenschaften.SchichtNummer = 1;
  T.Eigenschaften.AufnahmeArt = k.mode;
  T.Eigenschaften.MaxSchichten = kShifts;
  T.Eigenschaften.VorgabeSekTakt = kShifts * 7200;
  T.NeuEinlesen();
  o.rowsTaken.push_back(T.acquisition_->rowsTaken);
  o.messages = c.host.messages;
  collect(T, c.journal, o);
  writer.reset();
  // The next run deletes the store and makes a new one under the same name, so no connection to
  // the old file may stay open.
  closeShiftStoreConnections();
  return o;
}

class FastRowsOnAStore : public ::testing::TestWithParam<StoreCase> {
 protected:
  FastRowsOnAStore() {
    // mkdtemp replaces the X's in place, so it needs a writable string, and the path is built from
    // `pattern` only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "ordinary-rows-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
  }
  ~FastRowsOnAStore() override {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
};

TEST_P(FastRowsOnAStore, ReloadsAsTheSteps) {
  const StoreCase& k = GetParam();
  const Outcome careful = reload(true, k, dir);
  std::vector<KeptReply> kept;
  // Only the fast run keeps its replies, as the question is whether reading them by the fast path
  // left them intact.
  const Outcome fast = reload(false, k, dir, &kept);
  expectSame(careful, fast);
  // Each reply, after the fast path read it, reads cell by cell as the variants decoded from the
  // same records; only a layout-2 store holds its common rows whole.
  std::int64_t heldWhole = 0;
  for (const KeptReply& r : kept) {
    SCOPED_TRACE(r.item);
    const CellArray& a = r.reply.array();
    ASSERT_EQ(a.columns(), r.reference->columns());
    ASSERT_EQ(a.rows(), r.reference->rows());
    for (std::int32_t row = 0; row < a.rows(); ++row) {
      heldWhole += a.sampleRow(row) != nullptr;
      for (std::int32_t column = 0; column < a.columns(); ++column) {
        const CellRef x = a.cell(column, row), y = r.reference->cell(column, row);
        ASSERT_EQ(x.type, y.type) << column << "," << row;
        ASSERT_EQ(x.text, y.text) << column << "," << row;
        ASSERT_EQ(x.number, y.number) << column << "," << row;
      }
    }
    EXPECT_TRUE(r.reply == Variant(r.reference));
  }
  // The limit is well below what the data offers: shift 1 alone has about 1400 ordinary rows. It
  // therefore also holds where damage or a shift change upsets the reload.
  EXPECT_EQ(heldWhole > 500, k.layout == 2);
  EXPECT_GT(fast.fastRows, 500);
  EXPECT_FALSE(careful.reports.empty());
  // Only the cut record has to make a read fail. For the bad cell of layout 1 it is enough that
  // both paths treat it alike.
  if (k.damaged && k.layout == 2) {
    bool failedRead = false;
    for (const auto& r : careful.requests)
      failedRead = failedRead || r.find("damaged record") != std::string::npos;
    EXPECT_TRUE(failedRead);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FastRowsOnAStore,
    ::testing::Values(StoreCase{"layout2_mode3"}, StoreCase{.name = "layout2_mode1", .mode = 1},
                      StoreCase{.name = "layout1_mode3", .layout = 1},
                      StoreCase{.name = "damaged_record", .damaged = true},
                      StoreCase{.name = "damaged_cell_layout1", .layout = 1, .damaged = true},
                      StoreCase{.name = "shift_change_in_the_middle", .shiftChangeRound = 40},
                      StoreCase{.name = "shift_change_mode1", .mode = 1, .shiftChangeRound = 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorel::testing
