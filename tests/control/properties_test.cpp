/*
 * Exercises the control's properties through the typed accessors and through dispatch by name or
 * id, and pins down how the two ways of failing differ. A trend number out of range in an indexed
 * accessor is reported to the host and the read yields 0, whereas a dispatch call that cannot be
 * made throws and leaves no report. Reports pile up within a test, so the checks count from a size
 * taken beforehand.
 */
#include <gtest/gtest.h>

#include "control/com_identity.h"
#include "control/trend.h"
#include "support/fake_host.h"

namespace vorel {
namespace {

class PropertiesTest : public ::testing::Test, public testing::ControlFixtureBase {
 protected:
  Trend trend{host};
};

TEST_F(PropertiesTest, StartAndBeendenStayOppositeAsymmetrically) {
  trend.put_Start(1);  // non-zero counts as True
  EXPECT_EQ(trend.get_Start(), 1);
  EXPECT_EQ(trend.get_Beenden(), kFalse);

  // The 1 is stored but does not clear Start, so both properties read 1 here. Only the exact kTrue
  // written further down turns Start off.
  trend.put_Beenden(1);  // only exactly True terminates
  EXPECT_EQ(trend.get_Beenden(), 1);
  EXPECT_EQ(trend.get_Start(), 1);

  trend.put_Start(kFalse);
  EXPECT_EQ(trend.get_Start(), kFalse);
  EXPECT_EQ(trend.get_Beenden(), kTrue);

  trend.put_Start(kTrue);
  trend.put_Beenden(kTrue);
  EXPECT_EQ(trend.get_Start(), kFalse);
  EXPECT_EQ(trend.get_Beenden(), kTrue);
  // The reloads that the writes start may report their own failures (no data source here); the
  // accessors themselves report nothing.
  for (const auto& r : reports()) {
    EXPECT_NE(r.procedure, "Start");
    EXPECT_NE(r.procedure, "Beenden");
  }
}

TEST_F(PropertiesTest, IndexedPropertiesReportOutOfRangeUnderTheirName) {
  // Reading through double lets one loop serve flags, colours and scale limits alike. The written
  // values are all non-zero, so a stored value cannot be mistaken for the 0 that a refused read
  // returns.
  struct Case {
    const char* name;
    std::function<void(std::int16_t)> write;
    std::function<double(std::int16_t)> read;
  };
  std::vector<Case> cases = {
      {"TrendAktiv", [&](std::int16_t n) { trend.put_TrendAktiv(n, kTrue); },
       [&](std::int16_t n) { return trend.get_TrendAktiv(n); }},
      {"Farbe", [&](std::int16_t n) { trend.put_Farbe(n, 0xFF); },
       [&](std::int16_t n) { return trend.get_Farbe(n); }},
      {"ScalaMin", [&](std::int16_t n) { trend.put_ScalaMin(n, 3.5); },
       [&](std::int16_t n) { return trend.get_ScalaMin(n); }},
      {"ScalaMax", [&](std::int16_t n) { trend.put_ScalaMax(n, 7.5); },
       [&](std::int16_t n) { return trend.get_ScalaMax(n); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = reports().size();
    for (std::int16_t n : {0, 6, -1}) {
      c.write(n);
      EXPECT_EQ(c.read(n), 0);
    }
    auto all = reports();
    // Three bad numbers, each written and read once, give six reports.
    ASSERT_EQ(all.size(), before + 6);
    for (std::size_t i = before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].number, 9);
      EXPECT_EQ(all[i].procedure, c.name);
    }
    for (std::int16_t n = 1; n <= 5; ++n) {
      c.write(n);
      EXPECT_NE(c.read(n), 0);
    }
    EXPECT_EQ(reports().size(), before + 6);
  }
  // The report that opens the whole test, from TrendAktiv with number 0, must carry the mark of a
  // first report.
  EXPECT_EQ(reports().front().first, kTrue);
}

// The values sit at the ends of their types or outside the usual flags, such as -32768 for a
// 16-bit number and 5 for a flag, so clamping or turning a flag into kTrue would show.
TEST_F(PropertiesTest, EveryOtherValueIsStoredUnchanged) {
  trend.put_SchichtNummer(-32768);
  trend.put_VorgabeSekTakt(2147483647);
  trend.put_NetzwerkBezeichnung("Linie_1 Größe");
  trend.put_ScalaXAnfang(-1e300);
  trend.put_FarbeFehler(-1);
  trend.put_SchichtwechselVonAussen(5);
  trend.put_BAnzeigen(kFalse);
  EXPECT_EQ(trend.get_SchichtNummer(), -32768);
  EXPECT_EQ(trend.get_VorgabeSekTakt(), 2147483647);
  EXPECT_EQ(trend.get_NetzwerkBezeichnung(), "Linie_1 Größe");
  EXPECT_EQ(trend.get_ScalaXAnfang(), -1e300);
  EXPECT_EQ(trend.get_FarbeFehler(), -1);
  EXPECT_EQ(trend.get_SchichtwechselVonAussen(), 5);
  EXPECT_EQ(trend.get_BAnzeigen(), kFalse);
  EXPECT_TRUE(reports().empty());
}

TEST_F(PropertiesTest, DispatchTableHasEveryMemberInSlotOrder) {
  // The control's own members first, extensions after them.
  const auto& members = Trend::members();
  ASSERT_GE(members.size(), 28u);
  int slots = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& m = members[i];
    EXPECT_EQ(m.slot, slots + 1) << m.name;
    // A property takes two slots and any other member one, so a property at slot 1 puts the next
    // member at slot 3. A member inserted in the middle shifts all later slots and fails here.
    slots += m.kind == Trend::MemberKind::Property ? 2 : 1;
    if (i == 27) {
      EXPECT_EQ(slots, com::kDispatchMemberCount);
    }
  }
  // The first extension starts directly after the slots counted for the first 28 members.
  EXPECT_EQ(Trend::findMember("Mitlaufen")->slot, com::kDispatchMemberCount + 1);
  EXPECT_EQ(Trend::findMember(0x6803002F)->name, std::string("BildZeigen"));
  EXPECT_EQ(Trend::findMember("rahmen")->dispid, 0x6003004A);
  EXPECT_EQ(Trend::findMember(0x12345), nullptr);
}

TEST_F(PropertiesTest, DispatchConvertsValuesAndFailsCallsItCannotMake) {
  trend.putProperty("SchichtNummer", Variant(2.5));
  EXPECT_EQ(trend.get_SchichtNummer(), 2);  // round half to even
  trend.putProperty("Farbe", Variant(std::int32_t{255}), std::int16_t{3});
  EXPECT_EQ(trend.getProperty("Farbe", std::int16_t{3}).toInt32(), 255);
  // Here the member is found by id and handed over directly; the NetzwerkBezeichnung read below
  // shows which property it reached.
  trend.putProperty(*Trend::findMember(0x68030042), Variant("L1"));
  trend.putProperty("Beenden", Variant(std::int32_t{1}));  // a Boolean keeps the 1 that was written
  EXPECT_EQ(trend.get_Beenden(), 1);
  trend.putProperty("SchichtwechselVonAussen", Variant("True"));
  EXPECT_EQ(trend.get_SchichtwechselVonAussen(), kTrue);
  EXPECT_EQ(trend.get_NetzwerkBezeichnung(), "L1");

  // 40000 exceeds the 16-bit maximum of 32767, so the conversion throws instead of wrapping round.
  EXPECT_THROW(trend.putProperty("SchichtNummer", Variant(40000.0)), RuntimeError);
  EXPECT_THROW(trend.putProperty("Unbekannt", Variant(1.0)), RuntimeError);
  EXPECT_THROW(trend.getProperty("BildZeigen"), RuntimeError);
  EXPECT_THROW(trend.putProperty("Farbe", Variant(1.0)), RuntimeError);  // index missing
  EXPECT_TRUE(reports().empty());                                        // failed calls are not reports
}

TEST_F(PropertiesTest, TaktStandChecksBothIndices) {
  // Trend 5 with index 28 is the highest pair accepted. The second call sees the 7, so TaktStand
  // hands out the stored entry itself and not a copy. Bad indices throw here, unlike in the
  // indexed properties.
  trend.TaktStand(5, 28).Ende = 7;
  EXPECT_EQ(trend.TaktStand(5, 28).Ende, 7);
  EXPECT_THROW(trend.TaktStand(1, 29), RuntimeError);
  EXPECT_THROW(trend.TaktStand(0, 1), RuntimeError);
  EXPECT_THROW(trend.TaktStand(6, 1), RuntimeError);
}

}  // namespace
}  // namespace vorel
