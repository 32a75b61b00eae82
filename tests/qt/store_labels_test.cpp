// What a store says about its trends and shifts, for the labels of a host: names and units from
// the d-sheet, names, dates and times from the headers, whatever the cells hold.
#include "qt/store_ranges.h"
#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

class StoreLabelsTest : public QtFixture {
 protected:
  void SetUp() override {
    store = storeOrSkip();
    if (store.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";
    registerComponents(store);
  }
  void put(int schicht, char blatt, int zeile, int spalte, const Variant& v) {
    closeShiftStoreConnections();
    ShiftStoreWriter writer(store.toStdString());
    writer.setCell(writer.workbook("L1", schicht), blatt, zeile, spalte, v);
  }
  QString store;
};

TEST_F(StoreLabelsTest, NamesAndUnitsAreTheDSheetsOwn) {
  // A d-sheet that says otherwise than the recorder would.
  put(1, 'd', 5, 8, Variant(std::string("Spindel")));
  put(1, 'd', 8, 8, Variant(std::string("U/min")));
  put(1, 'd', 5, 10, Variant());
  const auto labels = trendLabelsFromStore("L1", 1);
  ASSERT_TRUE(labels.has_value());
  EXPECT_EQ((*labels)[0].name, "Spindel");
  EXPECT_EQ((*labels)[0].unit, "U/min");
  EXPECT_EQ((*labels)[1].name, "Temperatur");
  EXPECT_EQ((*labels)[1].unit, QString::fromUtf8("°C"));
  EXPECT_TRUE((*labels)[2].name.isEmpty());  // no name: the host says "Trend 3"
  EXPECT_EQ((*labels)[4].name, "Lage");
  EXPECT_FALSE(trendLabelsFromStore("NOSUCHLINE", 1).has_value());
}

TEST_F(StoreLabelsTest, ShiftsAreListedWithNameDateAndTimes) {
  const std::vector<ShiftHeader> shifts = shiftsFromStore("L1");
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_EQ(shifts[0].number, 1);
  EXPECT_EQ(shifts[0].date, QDate(2026, 12, 22));
  EXPECT_EQ(shifts[0].start, "12:00");
  EXPECT_EQ(shifts[0].machine, "VT-L1-01");
  EXPECT_FALSE(shifts[0].identity.isEmpty());
  EXPECT_NE(shifts[0].identity, shifts[1].identity);
  EXPECT_EQ(shifts[1].start, "11:00");
  EXPECT_EQ(shifts[1].end, "12:00");
  EXPECT_GT(shifts[0].lastRow, 13);
  EXPECT_TRUE(shiftsFromStore("NOSUCHLINE").empty());
}

TEST_F(StoreLabelsTest, OddCellsGiveCleanTextsOrNone) {
  put(1, 't', 6, 3, Variant(std::string("Fr\xc3\xbch\tschicht\x01\n")));
  put(1, 't', 7, 2, Variant(std::string("kein Datum")));
  put(1, 't', 8, 2, Variant(3.5));
  put(1, 'd', 5, 8, Variant(std::string(1000, 'x')));
  put(1, 'd', 5, 9, Variant(std::string("\xff\xfe broken")));
  const auto header = shiftHeaderFromStore("L1", 1);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->name, QString::fromUtf8("Früh schicht"));
  EXPECT_FALSE(header->date.isValid());
  EXPECT_TRUE(header->start.isEmpty());
  const auto labels = trendLabelsFromStore("L1", 1);
  ASSERT_TRUE(labels.has_value());
  EXPECT_EQ((*labels)[0].name.size(), 48);
  EXPECT_TRUE((*labels)[0].name.endsWith(QChar(0x2026)));
  EXPECT_TRUE((*labels)[1].name.endsWith("broken"));
}

TEST(StoreDisplayTextTest, CutsOnlyBetweenCharacters) {
  const struct {
    std::string in;
    int max;
    const char* out;
  } cases[] = {
      {"Drehzahl", 48, "Drehzahl"},
      {"  a\tb\r\nc  ", 48, "a b c"},
      {"abcdef", 4, "abc\u2026"},
      // "e" with a combining acute accent is one character: it is kept or cut whole.
      {"abe\xcc\x81xyz", 4, "abe\xcc\x81\u2026"},
      {"ab\xf0\x9f\x98\x80xyz", 3, "ab\u2026"},
      {"", 48, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(storeDisplayText(c.in, c.max), QString::fromUtf8(c.out)) << c.in;
}

}  // namespace
}  // namespace vorel::qttest
