/*
 * Drives the resolution logic with settings text and a fake host, then looks at the module state
 * and at the controls it moves. Most tests go through setClass, which registers the settings and
 * calls HoleAufloesung; that call leaves the class, the two factors and the twips per pixel in
 * moduleState(). PosObjekt then works from that shared state, so a class has to be set before a
 * control is placed. Failures don't arrive as exceptions here: they are collected and read back
 * through reports().
 */
#include <gtest/gtest.h>

#include "services/module_state.h"
#include "services/parameter_object.h"
#include "services/resolution.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

class Resolution : public ControlFixtureBase, public ::testing::Test {
 public:
  // Can be called again within one test, as the table loop does. The settings are registered first
  // and the resolution worked out last, against a design class of 1280.
  void setClass(const std::string& text, const std::string& rightToLeft = "0") {
    registerSettingsParameterObject(
        {{"parameter<.aufloesung>", text}, {"Ch-1.param_client<.arabisch>", rightToLeft}});
    // Drops the parameter object held in the module state, so that an object from an earlier call
    // does not answer with the earlier text.
    moduleState().parameterObject.reset();
    HoleAufloesung(host, 1280);
  }
};

TEST_F(Resolution, ClassesAndFactors) {
  struct Case {
    const char* text;
    std::int16_t resolutionClass;
    // Factors are relative to a 1280 x 1024 design: 1024 gives 1024/1280 = 0.8 and 768/1024 =
    // 0.75, and 800 gives 800/1280 = 0.625 and 600/1024 = 0.5859375. Widths between classes fall
    // to the class below (1100 to 1024, 900 to 800), but anything under 800 goes to 1280,
    // unscaled.
    float fx, fy;
  } cases[] = {{"1280", 1280, 1, 1},
               {"1500", 1280, 1, 1},
               {"1024", 1024, 0.8f, 0.75f},
               {"800", 800, 0.625f, 0.5859375f},
               {"799", 1280, 1, 1},
               {"0", 1280, 1, 1},
               {"900", 800, 0.625f, 0.5859375f},
               {"1100", 1024, 0.8f, 0.75f}};
  for (const Case& f : cases) {
    setClass(f.text);
    const ModuleState& m = moduleState();
    EXPECT_EQ(m.Aufloesung, f.resolutionClass) << f.text;
    EXPECT_EQ(m.AufloesungText, std::to_string(f.resolutionClass)) << f.text;
    EXPECT_EQ(m.FaktorX, f.fx) << f.text;
    EXPECT_EQ(m.FaktorY, f.fy) << f.text;
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(Resolution, TwipsPerPixelAndRightToLeftComeFromTheHostAndPanel) {
  // The two values differ, so a mix-up of the axes would show.
  host.tppX = 12;
  host.tppY = 20;
  setClass("1024", "True");
  EXPECT_EQ(moduleState().TwipsProPixelX, 12);
  EXPECT_EQ(moduleState().TwipsProPixelY, 20);
  EXPECT_EQ(moduleState().Arabisch, kTrue);
}

TEST_F(Resolution, WithoutAParameterObjectTheControlRunsUnscaled) {
  // Calls HoleAufloesung directly because setClass would register a parameter object.
  HoleAufloesung(host, 1280);
  const auto r = reports();
  // Stops the test here if the count is off, since r[0] is read next.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].number, 429);
  EXPECT_EQ(r[0].procedure, "HoleAufloesung");
  EXPECT_EQ(moduleState().Aufloesung, 1280);
  EXPECT_EQ(moduleState().FaktorX, 1);
  EXPECT_EQ(moduleState().FaktorY, 1);
}

TEST_F(Resolution, AnUnknownDesignClassKeepsFaktorY) {
  setClass("1024");
  // No new settings are registered before this second call. With the design class 1000 the class
  // becomes 1000, while FaktorY still holds the 0.75 that the first call worked out.
  HoleAufloesung(host, 1000);
  EXPECT_EQ(moduleState().FaktorY, 0.75f);
  EXPECT_EQ(moduleState().Aufloesung, 1000);
}

TEST_F(Resolution, PosObjektScalesGeometryAndFont) {
  setClass("1024", "-1");
  ScaleLabel label("ScalaLinks(0)");
  label.setGeometry(510, 210, 960, 390);
  label.setFont("Lucida Sans Unicode", 12, true);
  label.setAlignment(ScaleLabel::kAlignLeft);
  ChildControl* objekt = &label;
  // The four zeros mean "not given": the control's own geometry is scaled instead. 8 is the
  // minimum font size and 1280 the design class.
  PosObjekt(objekt, 0, 0, 0, 0, kTrue, 8, 1280, 15, 15, kFalse);
  // The pointer is passed by reference and cleared, so objekt must be set again before each
  // further call.
  EXPECT_EQ(objekt, nullptr);
  // 960 x 0.8 = 768 twips, which is 51.2 pixels of 15 twips; cut to 51 pixels that gives 765.
  EXPECT_EQ(label.width(), 765);
  EXPECT_EQ(label.left(), 405);    // 408 -> 27 pixels
  EXPECT_EQ(label.height(), 285);  // 292.5 -> 19 pixels
  // 12 x 0.75 = 9, written into the class name.
  EXPECT_EQ(label.fontClass(), "LSU9");
  EXPECT_EQ(label.fontSize(), 12);  // a label's font is its class
  EXPECT_EQ(label.alignment(), 4);  // right to left

  ScaleLabel centred("ScalaUnten(2)");
  centred.setAlignment(ScaleLabel::kAlignCenter);
  objekt = &centred;
  PosObjekt(objekt, 0, 0, 0, 0, kTrue, 8, 1280, 15, 15, kFalse);
  EXPECT_EQ(centred.alignment(), 7);
  ScaleLabel unaligned("ScalaUnten(0)");
  objekt = &unaligned;
  PosObjekt(objekt, 0, 0, 0, 0, kTrue, 8, 1280, 15, 15, kTrue);
  EXPECT_EQ(unaligned.alignment(), 1);

  CommandButton button("ZoomPlus");
  button.setGeometry(3300, 4425, 1500, 900);
  objekt = &button;
  PosObjekt(objekt, 0, 0, 0, 0, kFalse, 8, 1280, 15, 15, kFalse);
  // 1500 x 0.8 = 1200 is exactly 80 pixels, and 900 x 0.75 = 675 exactly 45, so cutting to whole
  // pixels changes nothing.
  EXPECT_EQ(button.width(), 1200);
  EXPECT_EQ(button.height(), 675);
  objekt = &button;
  PosObjekt(objekt, 123.5f, 7, 0, 0, kTrue, 8, 1280, 15, 15, kFalse);  // given values are set exactly
  EXPECT_EQ(button.height(), 123.5f);
  EXPECT_EQ(button.left(), 7);
  EXPECT_EQ(button.fontSize(), 8);  // 8.25 x 0.75 -> 6, raised to the minimum
  EXPECT_TRUE(reports().empty());
}

TEST_F(Resolution, PosObjektAppliesTheMinimumFontBelowTheDesignClassOnly) {
  setClass("800");
  ScaleLabel label("l");
  label.setFont("Lucida Sans Unicode", 10, true);
  ChildControl* objekt = &label;
  PosObjekt(objekt, 0, 0, 0, 0, kTrue, 8, 1280, 15, 15, kTrue);
  // 10 x 0.5859375 is about 5.9, which is below the minimum and becomes 8.
  EXPECT_EQ(label.fontClass(), "LSU8");
  setClass("1280");
  label.setFont("Lucida Sans Unicode", 6, true);
  label.setGeometry(1, 2, 3, 4);
  objekt = &label;
  PosObjekt(objekt, 0, 0, 0, 0, kTrue, 8, 1280, 15, 15, kTrue);
  // At the design class the font stays at 6 although the minimum passed is 8, and the width of 3
  // twips is not cut to whole pixels, which would make it 0.
  EXPECT_EQ(label.fontClass(), "LSU6");
  EXPECT_EQ(label.width(), 3);
}

TEST_F(Resolution, PosObjektReportsWhatItCannotReach) {
  setClass("1024");
  ChildControl* objekt = nullptr;
  PosObjekt(objekt, 0, 0, 0, 0, kTrue, 8, 1280, 15, 15, kFalse);
  // Needed because the loop below would also pass with no reports at all.
  EXPECT_FALSE(reports().empty());
  for (const auto& r : reports()) {
    EXPECT_EQ(r.number, 91);
    EXPECT_EQ(r.procedure, "PosObjekt");
  }
}

}  // namespace
}  // namespace vorel::testing
