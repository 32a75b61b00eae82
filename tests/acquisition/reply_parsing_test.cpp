/*
 * Hands hand-built reply cells to DatenInFeld and checks the entries it stores, how far Zeiger
 * moves and which error numbers it reports. The fixture sets up the shift start, counter starts
 * and offsets that entries are computed from; block turns row literals into a cell array, parse
 * passes it on, and zeiger, entry and acquisitionReports read the outcome back. Within a test the
 * state accumulates, so a second parse appends behind the first unless the test resets Daten and
 * Zeiger. The final test calls DatensatzDimensionierung directly, without a reply.
 */
#include <gtest/gtest.h>

#include "acquisition/acquisition_fixture.h"
#include "platform/date.h"

namespace vorel::testing {
namespace {

// Dates count in days with the time as the fraction, so 22:00 adds 22/24 of a day.
const double kBeginn = DateSerial(2024, 3, 1) + 22.0 / 24;  // 01.03.2024 22:00:00
constexpr std::int32_t kSekundenVersatz = 100;

// A shift that began at 22:00 on 1 March, with offsets on both axes.
class ReplyParsingTest : public AcquisitionTest {
 protected:
  // Start and offset differ from trend to trend, so an entry computed with another trend's values
  // fails the comparison.
  ReplyParsingTest() {
    trend->ZeitFormat("DD.MM.YYYY");
    auto header = cells(6, 12);
    // Cells are addressed column first: this is column 1, row 6.
    header->at(1, 6) = "01.03.2024";
    trend->Kopfdaten(1) = header;
    trend->SchichtBeginn(1) = kBeginn;
    trend->SekundenVersatz = kSekundenVersatz;
    for (int t = 1; t <= 5; ++t) {
      // An entry's Takte is the counter less Anfang plus TaktVersatz: counter 3500 on trend 3
      // gives 3500 - 3000 + 30 = 530.
      trend->TaktStand(t, 1).Anfang = 1000 * t;
      trend->TaktVersatz(t) = 10 * t;
    }
  }

  // Rows are written as they read, while the array takes the column first. A smaller columns value
  // drops cells from the right of each row; it must not exceed the number of cells a row has.
  static Variant block(const std::vector<Row>& rows, std::int32_t columns = 5) {
    auto b = cells(columns, static_cast<std::int32_t>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::int32_t c = 0; c < columns; ++c)
        b->at(c, static_cast<std::int32_t>(r)) = rows[r][static_cast<std::size_t>(c)];
    return b;
  }

  // Note the changed order of arguments: DatenInFeld takes the shift before the first-block flag.
  // With the flag set, start entries are written ahead of the rows, so Zeiger is already 1 when
  // the first sample arrives.
  void parse(const Variant& reply, Boolean firstBlock = kFalse, std::int16_t shift = 1) {
    trend->DatenInFeld(reply, shift, firstBlock);
  }
};

TEST_F(ReplyParsingTest, FirstBlockStartsEveryTrendAtTheShiftStart) {
  parse(block({{Variant(), 1, 1, 2.0, Variant()}}), kTrue);  // no rows: column A of row 0 is empty
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
  // Field order is Zeitpunkt, Zaehler, Wert, Sekunden, Takte, Status. At the shift start nothing
  // has elapsed, so Sekunden and Takte are the bare offsets: 100 and 30 for trend 3, with Zaehler
  // 3000.
  for (int t = 1; t <= 5; ++t)
    EXPECT_EQ(entry(t, 0), (Datensatz{kBeginn, 1000 * t, 0.0, kSekundenVersatz, 10 * t, 68}));
  EXPECT_TRUE(acquisitionReports().empty());
}

TEST_F(ReplyParsingTest, SamplesGetPositionsFromTheShiftStartAndOffsets) {
  parse(block({
      {"22:00:10", 1010, 1, "12.25", Variant()},
      {"06:00:05", 3500, 3, 7, Variant()},                // after midnight: the next day
      {"02.03.2024 06:00:06", 3501, 3, -1.5, Variant()},  // date and time in column A
      {"22:10:00", 2005, 2, "read ERROR 3", 57},          // value error
      {"22:11:00", 2006, 0, 1.0, Variant()},              // no trend: ignored
      {"22:12:00", 2007, 6, 1.0, Variant()},              // no trend: ignored
  }));
  // Six rows leave four entries: one each for trends 1 and 2, two for trend 3. Trend numbers 0 and
  // 6 move no pointer and, as the last check shows, raise no report either.
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{1, 1, 2, 0, 0}));
  Datensatz sample = entry(1, 0);
  // A time of day is rarely an exact binary fraction, so it is compared within 1e-9 days, under
  // 0.1 ms. Zeitpunkt is then zeroed so that the remaining fields can be compared exactly in one
  // go.
  EXPECT_NEAR(sample.Zeitpunkt, kBeginn + 10.0 / 86400, 1e-9);
  sample.Zeitpunkt = 0;
  // Zaehler keeps the counter as received, while Takte is relative: 1010 - 1000 + 10 = 20. The
  // value arrived as text and is stored as a number.
  EXPECT_EQ(sample, (Datensatz{0, 1010, 12.25, kSekundenVersatz + 10, 10 + 10, 0}));
  Datensatz midnight = entry(3, 0);
  EXPECT_NEAR(midnight.Zeitpunkt, DateSerial(2024, 3, 2) + (6 * 3600 + 5) / 86400.0, 1e-9);
  // From 22:00:00 to 06:00:05 is 8 * 3600 + 5 = 28805 seconds. A time earlier than the shift start
  // is taken as the following day; without that step the distance would be negative.
  EXPECT_EQ(midnight.Sekunden, kSekundenVersatz + 28805);
  EXPECT_EQ(midnight.Takte, 3500 - 3000 + 30);
  // The row that carries its own date continues the count by one second, so both forms of column A
  // lead to the same time axis.
  EXPECT_EQ(entry(3, 1).Sekunden, kSekundenVersatz + 28806);
  EXPECT_DOUBLE_EQ(entry(3, 1).Wert, -1.5);
  // Text containing ERROR in the value column, in either case, gives value 0 and takes Status from
  // the column after it. The counter of the row is still kept.
  Datensatz valueError = entry(2, 0);
  EXPECT_DOUBLE_EQ(valueError.Wert, 0);
  EXPECT_EQ(valueError.Status, 57);
  EXPECT_EQ(valueError.Zaehler, 2005);
  EXPECT_TRUE(acquisitionReports().empty());
}

TEST_F(ReplyParsingTest, RowErrorMarksEveryTrendAtTheShiftStart) {
  // ERROR in the counter column makes the whole row an error, with the code in the column that
  // otherwise holds the trend number. The row's own time, 22:30:00, is not used: the entries sit
  // at kBeginn.
  parse(block({{"22:30:00", "xERRORx", 66, Variant(), Variant()}}));
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
  // Zaehler includes the takt offset here, unlike in the entry a first block starts with: trend 3
  // gets 3030 instead of 3000.
  for (int t = 1; t <= 5; ++t)
    EXPECT_EQ(entry(t, 0), (Datensatz{kBeginn, 1000 * t + 10 * t, 0.0, kSekundenVersatz, 10 * t, 66}));
}

TEST_F(ReplyParsingTest, ParsingEndsAtTheFirstEmptyColumnA) {
  parse(block(
      {{"22:00:01", 1, 1, 1.0, Variant()}, {"", 2, 1, 2.0, Variant()}, {"22:00:03", 3, 1, 3.0, Variant()}}));
  // The third row is valid but lies behind the empty cell, so it adds nothing.
  EXPECT_EQ(trend->Zeiger(1), 1);
  parse(block({{" ", 1, 1, 1.0, Variant()}}));  // a blank is not empty
  EXPECT_EQ(trend->Zeiger(1), 2);
}

TEST_F(ReplyParsingTest, StopRequestEndsTheBlock) {
  trend->Abbruch = kTrue;
  parse(block({{"22:00:01", 1, 1, 1.0, Variant()}}), kTrue);
  // Even with the first-block flag set there is no start entry, so the stop is noticed before
  // those are written.
  EXPECT_EQ(trend->Zeiger(1), 0);
  // Abbruch is cleared so that Beenden alone has to stop the second call.
  trend->Abbruch = kFalse;
  trend->Eigenschaften.Beenden = 1;
  parse(block({{"22:00:01", 1, 1, 1.0, Variant()}}), kTrue);
  EXPECT_EQ(trend->Zeiger(1), 0);
}

// Cells that cannot be read: reported under DatenInFeld, the field stays as it was, the rest of
// the entry is written and Zeiger moves on.
struct BadCell {
  const char* name;
  // May be null. Runs after the loop has set the date format, so it can replace it.
  std::function<void(Trend&)> prepare;
  Row row;
  // Error numbers in the order they are reported, not as a set.
  std::vector<double> reported;
  // Null where no entry is written and there is nothing to look at.
  std::function<void(const Datensatz&)> check;
  // Expected Zeiger(1) after the row; 0 when the trend number is unreadable, since the row then
  // belongs to no trend.
  std::int32_t zeiger1 = 1;
};

TEST_F(ReplyParsingTest, UnreadableCellsAreReportedNeverFatal) {
  // An array inside a cell converts neither to a number nor to text, which raises 13.
  auto nested = Variant(cells(1, 1));
  // Two cases need working out. The number 5 in column A is read as hour 5, which is before 22:00
  // and so falls on 2 March. The code 40000 is above 32767, the largest 16-bit value, so Status
  // keeps 0.
  const BadCell cases[] = {
      {"counter overflow",
       nullptr,
       {"22:00:01", "99999999999", 1, 4.0, Variant()},
       {6},
       [](const Datensatz& d) {
         // Takte is still computed, from the counter that stayed 0: 0 - 1000 + 10 = -990.
         EXPECT_EQ(d.Zaehler, 0);
         EXPECT_EQ(d.Takte, 0 - 1000 + 10);
         EXPECT_DOUBLE_EQ(d.Wert, 4.0);
         EXPECT_EQ(d.Sekunden, kSekundenVersatz + 1);
       }},
      {"date format without year",
       [](Trend& t) { t.ZeitFormat("DD.MM"); },
       {"22:00:01", 5, 1, 4.0, Variant()},
       {5, 6},  // the time, then the position computed from it
       [](const Datensatz& d) {
         // Zeitpunkt stays 0, which is too far from the shift start for the seconds between them
         // to be held; Sekunden therefore stays 0 as well.
         EXPECT_EQ(d.Zeitpunkt, 0);
         EXPECT_EQ(d.Sekunden, 0);
         EXPECT_EQ(d.Zaehler, 5);
         EXPECT_DOUBLE_EQ(d.Wert, 4.0);
       }},
      {"array as trend number", nullptr, {"22:00:01", 5, nested, 4.0, Variant()}, {13}, nullptr, 0},
      {"array as value",
       nullptr,
       {"22:00:01", 5, 1, nested, 3},
       {13, 13},
       [](const Datensatz& d) {
         EXPECT_EQ(d.Wert, 0);
         EXPECT_EQ(d.Status, 3);  // the failed ERROR test counts as taken
       }},
      {"number as time",
       nullptr,
       {5, 5, 1, 4.0, Variant()},
       {},
       [](const Datensatz& d) { EXPECT_NEAR(d.Zeitpunkt, DateSerial(2024, 3, 2) + 5.0 / 24, 1e-9); }},
      {"error code overflow",
       nullptr,
       {"22:00:01", 5, 1, "ERROR", 40000},
       {6},
       [](const Datensatz& d) { EXPECT_EQ(d.Status, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new journal for each case keeps the reports of earlier rows out of the comparison.
    journal = std::make_shared<ErrorJournal>();
    journal->setQuiet(true);
    registerErrorJournal(journal);
    resetModuleState();
    // An earlier case leaves a format without a year behind, so the full one is set again before
    // prepare may change it.
    trend->ZeitFormat("DD.MM.YYYY");
    if (c.prepare) c.prepare(*trend);
    trend->Daten.reset();
    // Resetting trend 1 is enough, as no case writes to another trend.
    trend->Zeiger(1) = 0;
    parse(block({c.row}));
    std::vector<double> numbers;
    for (const auto& r : acquisitionReports()) {
      numbers.push_back(r.number);
      EXPECT_EQ(r.procedure, "DatenInFeld");
    }
    EXPECT_EQ(numbers, c.reported);
    EXPECT_EQ(trend->Zeiger(1), c.zeiger1);
    if (c.check) c.check(entry(1, 0));
  }
}

TEST_F(ReplyParsingTest, ReplyOfUnexpectedShapeIsReported) {
  parse(Variant("no cells"), kTrue);
  EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{1, 1, 1, 1, 1}));  // the start entries still come
  ASSERT_EQ(acquisitionReports().size(), 1u);
  EXPECT_EQ(acquisitionReports()[0].number, 13);

  parse(block({{"22:00:01", 5, 1, 4.0, Variant()}}, 3));  // columns D and E missing
  // One start entry from the call above plus this row, which is kept although its value could not
  // be read.
  EXPECT_EQ(trend->Zeiger(1), 2);
  // One report from the first call plus three from this row.
  EXPECT_EQ(acquisitionReports().size(), 4u);  // the value, the ERROR test and the code after it
  EXPECT_EQ(acquisitionReports()[1].number, 9);

  parse(block({{"22:00:01", 5, 1, 4.0, Variant()}}), kTrue, 29);  // no such shift entry
  // The start entry and the sample are both written although shift 29 has no entry: 2 + 2 = 4.
  EXPECT_EQ(trend->Zeiger(1), 4);
}

// A reply as the store answers it, packed, gives the entries and reports the same cells held as
// variants give: every kind of cell the store holds, in every role a row gives it.
TEST_F(ReplyParsingTest, APackedReplyParsesLikeTheSameCellsAsVariants) {
  const std::vector<Row> rows = {
      {"22:00:10", 1010, 1, "12.25", Variant()},
      {"22:00:11", "1011", "2", 12.5, Variant()},
      {"06:00:05", 3500, 3, 7, Variant()},
      {"02.03.2024 06:00:06", 3501, 3, -1.5, Variant()},
      {"22:10:00", 2005, 2, "read ERROR 3", 57},
      {"22:10:01", 2006, 2, "ERROR", "58"},
      {"22:11:00", 2006, 0, 1.0, Variant()},
      {"22:30:00", "xERRORx", 66, Variant(), Variant()},
      {"22:30:01", "ERROR", "67", Variant(), Variant()},
      {"22:00:01", "99999999999", 1, 4.0, Variant()},
      {"22:00:02", 5, 1, "ERROR", 40000},
      {"22:00:03", 5, 40000, 4.0, Variant()},
      {"22:00:04", 5, 1.5, 4.0, Variant()},
      {"22:00:05", 5, 2.5, 4.0, Variant()},
      {"6:0:7", 5, 4, 4.0, Variant()},
      {" 22:00:05", 5, 5, 4.0, Variant()},
      {"", 5, 5, 4.0, Variant()},  // ends the block
      {"22:00:06", 5, 5, 4.0, Variant()},
  };
  auto packed = makePackedCellArray(5, static_cast<std::int32_t>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::int32_t c = 0; c < 5; ++c) {
      const Variant& v = rows[r][static_cast<std::size_t>(c)];
      const auto row = static_cast<std::int32_t>(r);
      // get yields null for a type the cell does not hold, so at most one put runs per cell and an
      // empty Variant leaves its packed cell untouched.
      if (const auto* i = v.get<std::int32_t>()) packed->putInt32(c, row, *i);
      if (const auto* d = v.get<double>()) packed->putDouble(c, row, *d);
      if (const auto* t = v.get<std::string>()) packed->putText(c, row, *t);
    }
  // Runs one reply from a cleared state and returns the entries with the error numbers. Zeiger is
  // cleared for all five trends because the rows touch each of them, and it also bounds which
  // entries are read back.
  auto outcome = [&](const Variant& reply) {
    journal = std::make_shared<ErrorJournal>();
    journal->setQuiet(true);
    registerErrorJournal(journal);
    resetModuleState();
    trend->Daten.reset();
    for (int t = 1; t <= 5; ++t) trend->Zeiger(t) = 0;
    parse(reply, kTrue);
    std::vector<Datensatz> entries;
    for (int t = 1; t <= 5; ++t)
      for (std::int32_t e = 0; e < trend->Zeiger(t); ++e) entries.push_back(entry(t, e));
    std::vector<double> reported;
    for (const auto& report : acquisitionReports()) reported.push_back(report.number);
    return std::make_pair(entries, reported);
  };
  const auto asVariants = outcome(block(rows));
  const auto asPacked = outcome(Variant(packed));
  // Must come after the parse: it would fail if reading the cells had turned the array into
  // variants.
  EXPECT_TRUE(packed->packed());  // parsed in place
  EXPECT_EQ(asPacked.first, asVariants.first);
  EXPECT_EQ(asPacked.second, asVariants.second);
  // Equality alone would also hold if both forms went wrong alike, so the numbers themselves are
  // fixed too.
  EXPECT_EQ(asVariants.second, (std::vector<double>{6, 6, 6}));  // counter, code, trend number
}

// Each row's entry dimensions the store for every trend, not only its own: a row of trend 1
// grows it when trend 3 stands at Kapazitaet, and rows short of it leave it alone.
TEST_F(ReplyParsingTest, EveryRowGrowsTheStoreWhenAnyPointerReachesKapazitaet) {
  struct Case {
    std::int32_t zeiger3;
    std::int32_t expected;
  };
  for (const Case& c : {Case{999, 1000}, Case{1000, 2000}}) {
    SCOPED_TRACE(c.zeiger3);
    trend->Daten.reset();
    // One growth gives 1000 places, the limit both cases are set against.
    trend->Daten.grow();
    for (int t = 1; t <= 5; ++t) trend->Zeiger(t) = 0;
    // At 999 there is still room and the store stays at 1000. At 1000 the first row grows it to
    // 2000, and the second finds 1000 below 2000 and leaves it.
    trend->Zeiger(3) = c.zeiger3;
    parse(block({{"22:00:10", 1010, 1, 1.0, Variant()}, {"22:00:11", 1011, 1, 2.0, Variant()}}));
    EXPECT_EQ(trend->Daten.Kapazitaet(), c.expected);
    EXPECT_EQ(zeiger(), (std::vector<std::int32_t>{2, 0, c.zeiger3, 0, 0}));
    EXPECT_EQ(entry(1, 1).Wert, 2.0);
  }
  EXPECT_TRUE(acquisitionReports().empty());
}

TEST(DatensatzDimensionierung, GrowsOnceWhenAPointerReachesKapazitaet) {
  struct Case {
    // Index 0 belongs to trend 1.
    std::array<std::int32_t, 5> zeiger;
    // Calls of grow before the test, each adding 1000 places.
    int growthsBefore;
    std::int32_t expected;
  };
  // The pointers behave as if tested in turn against the capacity as it stands by then. Five
  // pointers at 1000 grow it once, since 2000 then exceeds the rest. With 1000 and 2000, the first
  // growth to 2000 is met by the second pointer, which brings 3000. An empty store has capacity 0,
  // so even pointers at 0 make it grow.
  const Case cases[] = {
      {{999, 1000, 0, 0, 0}, 1, 2000},  {{999, 999, 999, 999, 999}, 1, 1000},
      {{0, 0, 0, 0, 0}, 0, 1000},       {{1000, 1000, 1000, 1000, 1000}, 1, 2000},
      {{1000, 2000, 0, 0, 0}, 1, 3000},
  };
  ControlFixtureBase base;
  Trend trend(base.host);
  for (const auto& c : cases) {
    trend.Daten.reset();
    for (int i = 0; i < c.growthsBefore; ++i) trend.Daten.grow();
    // Fills place 999 to show below that growing keeps what is stored; an empty store has no such
    // place yet.
    if (c.growthsBefore > 0) trend.Daten.put(1, 999, Datensatz{1, 2, 3, 4, 5, 6});
    for (int t = 1; t <= 5; ++t) trend.Zeiger(t) = c.zeiger[static_cast<std::size_t>(t - 1)];
    trend.DatensatzDimensionierung(1);
    EXPECT_EQ(trend.Daten.Kapazitaet(), c.expected);
    if (c.growthsBefore > 0) {
      EXPECT_EQ(trend.Daten.get(1, 999), (Datensatz{1, 2, 3, 4, 5, 6}));
    }
    // The place whose index equals Kapazitaet reads as an empty entry.
    EXPECT_EQ(trend.Daten.get(2, c.expected), Datensatz{});
  }
}

}  // namespace
}  // namespace vorel::testing
