// The store side on its own: a running shift it cannot use is refused, not recorded into, and
// row times never run back with the clock.
#include <gtest/gtest.h>

#include "collector_fixture.h"
#include "platform/date.h"
#include "shift_book.h"

namespace trendrecorder::collector {
namespace {

using vorel::testing::ScratchDirectory;

// Drives ShiftBook directly against a store writer, with times passed in as arguments instead of
// taken from a running clock. One test feeds it a row whose time goes back; the other damages one
// cell of a stored running shift at a time and expects open to throw. The configuration here
// supplies the shifts from which the fixture builds the calendar, and a book is opened on that
// calendar before rows are written.
Config config() {
  return parseConfig(R"(network = "L1"
shifts = ["06:00", "14:00", "22:00"]
time_zone = "Europe/Berlin"
[source]
kind = "lines"
[[trend]]
number = 1
name = "A"
)",
                     "c.toml");
}

// The hours are UTC on 14 May 2026, when Berlin is two hours ahead, so at(8, 0, 5) is 10:00:05
// there. The result is in milliseconds.
Millis at(int h, int m, int s) {
  return (vorel::daysFromCivil(2026, 5, 14) * 86400 + h * 3600 + m * 60 + s) * 1000;
}

Row value(Millis when, double v) {
  Row r;
  r.at = when;
  r.trend = 1;
  r.value = v;
  return r;
}

// Members are initialised in the order they are declared: store needs dir, and calendar needs cfg.
class ShiftBookTest : public ::testing::Test {
 protected:
  void SetUp() override { useTimeZone("Europe/Berlin"); }
  void TearDown() override { useTimeZone(""); }
  ScratchDirectory dir{"collector_book_"};
  std::string store = dir.path("store.db");
  Config cfg = config();
  ShiftCalendar calendar{cfg.shifts};
};

TEST_F(ShiftBookTest, RowTimesAndTheCurrentTimeNeverRunBackWithTheClock) {
  auto writer = vorel::openStoreWriter(store);
  ShiftBook book(*writer, cfg);
  book.open(calendar, at(8, 0, 0));  // 10:00 in Berlin
  book.noteCounter(7);               // the first counter the machine reports starts the shift
  book.noteCounter(8);
  book.write({value(at(8, 0, 5), 1)}, at(8, 0, 5), 7);
  book.write({value(at(7, 0, 0), 2)}, at(7, 0, 0), 8);  // the clock an hour back
  // Row 14 holds the second value. It came with 09:00 Berlin time but keeps the 10:00:05 of the
  // row before it, and so does the current time in d!B19.
  EXPECT_EQ(writer->cell(*writer->findWorkbook("L1", 1), 't', 14, 1),
            vorel::StoredValue(std::string("10:00:05")));
  EXPECT_EQ(writer->cell(*writer->findWorkbook("L1", 1), 'd', 19, 2),
            vorel::StoredValue(std::string("10:00:05")));
  EXPECT_EQ(writer->cell(*writer->findWorkbook("L1", 1), 'd', 7, 8), vorel::StoredValue(std::int64_t{7}));
  EXPECT_EQ(writer->cell(*writer->findWorkbook("L1", 1), 'd', 15, 8), vorel::StoredValue(std::int64_t{8}));
}

TEST_F(ShiftBookTest, ARunningShiftWithUnusableCellsIsRefusedAndLeftAsItIs) {
  {
    auto writer = vorel::openStoreWriter(store);
    ShiftBook book(*writer, cfg);
    book.open(calendar, at(8, 0, 0));
    book.write({value(at(8, 0, 5), 1)}, at(8, 0, 5), 7);
  }
  struct Case {
    char sheet;
    int row, column;
    vorel::StoredValue damage;
    const char* message;
  };
  // Each entry breaks one cell by type, range or form: "13" is text instead of a whole number,
  // 99999 seconds is more than 27 hours, and 31 February does not exist.
  const Case cases[] = {
      {'t', 9, 2, std::string("13"), "t!B9 (the last row) not a whole number"},
      {'t', 9, 2, std::int64_t{-5}, "t!B9 (the last row) not a whole number"},
      {'t', 5, 3, std::int64_t{99999}, "t!C5 (the shift's UTC offset)"},
      {'t', 7, 2, std::string("31.02.2026"), "t!B7 not a date"},
      {'t', 8, 2, std::string("25:00:00"), "t!B8 not a time"},
      {'t', 8, 3, std::string(""), "t!C8 not a time"},
      {'t', 6, 2, 1.5, "t!B6 (the shift's number)"},
      {'d', 19, 2, std::string("later"), "d!b19 not a time"},
      {'d', 15, 8, std::string("many"), "d!h15 (the end counter)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto writer = vorel::openStoreWriter(store);
    const std::int64_t id = *writer->findWorkbook("L1", 1);
    // The good value is put back at the end of the round, so the next case meets a single damaged
    // cell.
    const vorel::StoredValue before = writer->cell(id, c.sheet, c.row, c.column);
    writer->setStored(id, c.sheet, c.row, c.column, c.damage);
    ShiftBook book(*writer, cfg);
    try {
      // 10:01 still lies in the 06:00 to 14:00 shift stored above, so open has to resume that
      // shift and read its cells.
      book.open(calendar, at(8, 1, 0));
      ADD_FAILURE() << "continued";
    } catch (const vorel::RuntimeError& e) {
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
    EXPECT_EQ(writer->workbooks().size(), 1u);
    EXPECT_EQ(writer->cell(id, c.sheet, c.row, c.column), c.damage) << "left as it is";
    writer->setStored(id, c.sheet, c.row, c.column, before);
  }
}

}  // namespace
}  // namespace trendrecorder::collector
