// The members added after the control's own interface: live following, each trend's name and unit.
#include <gtest/gtest.h>

#include "control/com_identity.h"
#include "control/trend.h"
#include "support/fake_host.h"

namespace vorel {
namespace {

// The host belongs to a base class, so it exists before the trend that is built on it and outlives
// it. GoogleTest makes a new fixture for each test, so no stored name or report carries over.
class ExtensionPropertiesTest : public ::testing::Test, public testing::ControlFixtureBase {
 protected:
  Trend trend{host};
};

// Extension slots must lie beyond the control's own and must not overlap one another.
TEST_F(ExtensionPropertiesTest, NameAndUnitFollowTheControlsOwnSlotsAndLeaveThemAsTheyAre) {
  EXPECT_EQ(Trend::members().size(), 28u);  // the control's own interface is untouched
  int lastSlot = com::kDispatchMemberCount;
  for (const Trend::Member& m : Trend::extensionMembers()) {
    EXPECT_GT(m.slot, lastSlot) << m.name;
    EXPECT_LT(m.dispid, 0x6803002F) << m.name;  // after BildZeigen in DISPID order
    // Comparing addresses, not contents, also catches duplicates: if two entries shared an id or a
    // name, the lookup could return just one of them and the other would fail here.
    EXPECT_EQ(Trend::findMember(m.dispid), &m);
    EXPECT_EQ(Trend::findMember(m.name), &m);
    // An extension takes two slots, so one at slot 41 also fills 42 and the next may start at 43
    // at the earliest.
    lastSlot = m.slot + 1;
  }
  // The spellings differ in case from the members' names on purpose, because the lookup by name
  // ignores case.
  EXPECT_EQ(Trend::findMember("mitlaufen")->dispid, 0x6803002E);
  EXPECT_EQ(Trend::findMember("trendname")->dispid, 0x6803002D);
  EXPECT_EQ(Trend::findMember("TRENDEINHEIT")->dispid, 0x6803002C);
  EXPECT_EQ(Trend::findMember("MarkenStil")->dispid, 0x6803002B);
  EXPECT_EQ(Trend::findMember("zeitachsedatum")->dispid, 0x6803002A);
  EXPECT_EQ(Trend::findMember("SkalaTrend")->dispid, 0x68030029);
}

TEST_F(ExtensionPropertiesTest, ChartExtensionsAreOffInABareControlAndKeepWhatIsWritten) {
  EXPECT_EQ(trend.get_MarkenStil(), 0);
  EXPECT_EQ(trend.get_ZeitachseDatum(), kFalse);
  EXPECT_EQ(trend.get_SkalaTrend(), 0);
  // Any value is stored as written; values that name no style or trend leave the chart as it is.
  trend.putProperty("MarkenStil", Variant(std::int32_t{9}));
  trend.putProperty("ZeitachseDatum", Variant(std::int32_t{1}));
  trend.putProperty("SkalaTrend", Variant("4"));
  EXPECT_EQ(trend.getProperty("MarkenStil").toInt16(), 9);
  EXPECT_EQ(trend.get_ZeitachseDatum(), 1);
  EXPECT_EQ(trend.getProperty("SkalaTrend").toInt16(), 4);
  // Text that is no number and 70000, above the 16-bit maximum of 32767, fail in the conversion.
  // The caller gets an exception and the host gets no report.
  EXPECT_THROW(trend.putProperty("MarkenStil", Variant("Schraffur")), RuntimeError);
  EXPECT_THROW(trend.putProperty("SkalaTrend", Variant(std::int32_t{70000})), RuntimeError);
  EXPECT_TRUE(reports().empty());
}

TEST_F(ExtensionPropertiesTest, StoredPerTrendAndReachedThroughDispatch) {
  trend.put_TrendName(2, "Temperatur");
  trend.putProperty("TrendEinheit", Variant("°C"), std::int16_t{2});
  trend.putProperty("TrendName", Variant(std::int32_t{42}), std::int16_t{5});  // converted to text
  EXPECT_EQ(trend.getProperty("TrendName", std::int16_t{2}).toString(), "Temperatur");
  EXPECT_EQ(trend.get_TrendEinheit(2), "°C");
  EXPECT_EQ(trend.get_TrendName(5), "42");
  EXPECT_EQ(trend.get_TrendName(1), "");
  EXPECT_THROW(trend.getProperty("TrendName"), RuntimeError);  // index missing: a failed call
  EXPECT_TRUE(reports().empty());
}

TEST_F(ExtensionPropertiesTest, NumberOutOfRangeIsReportedUnderThePropertysName) {
  for (const char* name : {"TrendName", "TrendEinheit"}) {
    SCOPED_TRACE(name);
    const std::size_t before = reports().size();
    // 0 and 6 are the nearest numbers outside trends 1 to 5. A refused write and a refused read
    // report once each, which makes the four new reports counted below for each name.
    for (std::int16_t n : {0, 6}) {
      trend.putProperty(name, Variant("x"), n);
      EXPECT_EQ(trend.getProperty(name, n).toString(), "");
    }
    const auto all = reports();
    ASSERT_EQ(all.size(), before + 4);
    for (std::size_t i = before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].number, 9);
      EXPECT_EQ(all[i].procedure, name);
    }
  }
}

}  // namespace
}  // namespace vorel
