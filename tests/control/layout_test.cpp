/*
 * Checks where setSize puts the chart area, the buttons and the scale labels, and what is left
 * standing when a size is too small. The expected numbers belong to the size 11835 by 7260 under
 * resolution class 1280, which the fixture registers. The other tests start from that same size
 * and compare against it.
 */
#include <gtest/gtest.h>

#include "control/trend.h"
#include "services/parameter_object.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

// The trend member is constructed before the constructor body registers the settings; they are in
// place by the time a test first calls setSize.
class Layout : public ControlFixtureBase, public ::testing::Test {
 public:
  Layout() {
    registerSettingsParameterObject(
        {{"parameter<.aufloesung>", "1280"}, {"Ch-1.param_client<.arabisch>", "0"}});
  }
  Trend trend{host};
};

TEST_F(Layout, DesignSizeAtTheDesignClass) {
  trend.setSize(11835, 7260);
  EXPECT_EQ(trend.Grafik.width(), 10050);
  EXPECT_EQ(trend.Grafik.height(), 5535);
  const std::pair<CommandButton*, float> buttons[] = {{&trend.Links, 1605},
                                                      {&trend.ZoomPlus, 3772.5f},
                                                      {&trend.Aktualisieren, 5910},
                                                      {&trend.ZoomMinus, 8047.5f},
                                                      {&trend.Rechts, 10215}};
  for (auto [b, left] : buttons) {
    // With the bottom edge at 7260, a top of 6360 means that each button is 900 high and sits
    // flush with the control's lower edge.
    EXPECT_EQ(b->top(), 6360) << b->name();
    EXPECT_EQ(b->left(), left) << b->name();
    EXPECT_EQ(b->top() + b->height(), 7260) << b->name();
  }
  const float bottomScaleLefts[] = {1605, 3397.5f, 5910, 8422.5f, 10215};
  // The steps are a quarter of Grafik's height: 5535 / 4 = 1383.75, so 30, 1413.75 and so on up to
  // 5565.
  const float leftScaleTops[] = {30, 1413.75f, 2797.5f, 4181.25f, 5565};
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(trend.ScalaUnten(i).top(), 5970) << i;
    EXPECT_EQ(trend.ScalaUnten(i).left(), bottomScaleLefts[i]) << i;
    EXPECT_EQ(trend.ScalaLinks(i).top(), leftScaleTops[i]) << i;
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(Layout, DoublingTheWidthMovesOnlyWhatHangsOnTheRightEdge) {
  trend.setSize(11835, 7260);
  const float linksLeft = trend.Links.left(), zoomPlus = trend.ZoomPlus.left(),
              rechtsLeft = trend.Rechts.left();
  const float scaleLeft = trend.ScalaLinks(2).left(), grafikWidth = trend.Grafik.width();
  trend.setSize(2 * 11835, 7260);
  EXPECT_EQ(trend.Grafik.width(), grafikWidth + 11835);
  EXPECT_EQ(trend.Links.left(), linksLeft);
  EXPECT_EQ(trend.ScalaLinks(2).left(), scaleLeft);
  // Only the direction is checked here, since ZoomPlus lies between the edges and takes a share of
  // the added width.
  EXPECT_GT(trend.ZoomPlus.left(), zoomPlus);
  EXPECT_EQ(trend.Rechts.left(), rechtsLeft + 11835);
}

TEST_F(Layout, ATooSmallControlKeepsGrafiksSizeAndDrawsNothing) {
  trend.setSize(11835, 7260);
  const auto before = trend.surface().pixels();
  // Grafik is 11835 - 10050 = 1785 narrower than the control, so a width of 1000 would leave it
  // -785.
  trend.setSize(1000, 7260);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].number, 380);
  EXPECT_EQ(reports()[0].procedure, "UserControl_Resize");
  // The failed resize must not stop halfway: Grafik and the button at the right edge both keep
  // their former values.
  EXPECT_EQ(trend.Grafik.width(), 10050);
  EXPECT_EQ(trend.Rechts.left(), 10215);
  trend.setSize(11835, 7260);
  // Going back to the valid size must give the same picture again, so the failure leaves no
  // lasting trace.
  EXPECT_EQ(trend.surface().pixels(), before);
}

}  // namespace
}  // namespace vorel::testing
