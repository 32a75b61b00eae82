// Rasters to PNG, pictures from files, and the composite picture of the whole control.
#include <fcntl.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "host_runner.h"
#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "qt/composite_render.h"
#include "qt/image_io.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

// Fonts need an application; without a display it renders offscreen.
void ensureApplication() {
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
  // static and outlive the call.
  static int argc = 1;
  static char name[] = "test_trendhost";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    // The last argument 0 keeps a value that is already set, so a platform chosen by the caller
    // wins over offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application is never deleted; it lives until the process ends, and later calls find it
    // through instance().
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
  }
}

// A 1 x 1 GIF whose only pixel is pure red.
const unsigned char kRedGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// An OLE colour (0x00BBGGRR) as Qt's RGB without alpha, to compare with pixel() & 0xFFFFFF.
QRgb rgbOf(std::uint32_t ole) {
  // For example 0x00332211 gives red 0x11, green 0x22 and blue 0x33, so 0x112233. qRgb sets the
  // alpha byte to 0xFF, and the mask takes it off again.
  return qRgb(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF) & 0xFFFFFFu;
}

TEST(ImageIo, PicturesLoadOrFailWithTheirNumbers) {
  ensureApplication();
  HostScratch scratch;
  std::string gif = scratch.path("red.gif");
  std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(kRedGif), sizeof kRedGif);
  PicturePtr p = loadPictureFile(gif);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->file, gif);
  ASSERT_EQ(p->width, 1);
  ASSERT_EQ(p->height, 1);
  EXPECT_EQ(p->pixels[0], 0xFF0000FFu);  // opaque red as 0xAABBGGRR

  struct Case {
    std::string file;
    std::int32_t number;
  };
  // Two outcomes are told apart: 53 when there is no file to read at the path, 481 when a file
  // exists but its bytes do not decode as a picture.
  const Case cases[] = {{scratch.path("missing.gif"), 53},
                        {scratch.write("broken.gif", "GIF89a but nothing after"), 481},
                        {scratch.path(""), 53},  // a folder is no picture file
                        {"", 53}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      loadPictureFile(c.file);
      // Reached only when the load returns instead of throwing. An exception of another type is
      // not caught here and fails the test through the framework.
      ADD_FAILURE() << "loaded";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.number);
    }
  }
}

// The host reads the file that the path resolution opened, not what its name leads to later.
TEST(ImageIo, PicturesLoadFromTheOpenedFile) {
  ensureApplication();
  HostScratch scratch;
  std::string gif = scratch.path("red.gif");
  std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(kRedGif), sizeof kRedGif);
  // The descriptor is taken while the name still leads to the good GIF; it has to come before the
  // rename.
  FileDescriptor fd(::open(gif.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  // The rename puts an undecodable file under the same name, while the descriptor still refers to
  // the first file. A loader that reopened the path would read the wrong bytes.
  std::rename(scratch.write("other.gif", "GIF89a but nothing after").c_str(), gif.c_str());
  PicturePtr p = loadPictureFile(fd.get(), gif);
  ASSERT_TRUE(p);
  // The path argument still names the picture, although the pixels come from the descriptor.
  EXPECT_EQ(p->file, gif);
  EXPECT_EQ(p->pixels, std::vector<std::uint32_t>{0xFF0000FFu});
  try {
    // A descriptor of -1 must give 481, the number of an unreadable picture, and not the 53 of a
    // missing file.
    loadPictureFile(-1, gif);
    ADD_FAILURE() << "loaded without a file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 481);
  }
}

TEST(ImageIo, SurfacePngIsPixelForPixel) {
  ensureApplication();
  HostScratch scratch;
  Surface s;
  s.resizePixels(7, 3);
  // The back colour has three different channel values, so swapping red and blue on the way to the
  // PNG would show: 0x00332211 must come back as 0x112233.
  s.setBackColor(0x00332211);
  s.fillPixels(2, 1, 4, 1, 0x000000FF);  // red
  s.fillPixels(6, 2, 6, 2, 0x00FF0000);  // blue
  std::string file = scratch.path("s.png");
  ASSERT_TRUE(writeSurfacePng(s, file));
  QImage back(QString::fromStdString(file));
  ASSERT_EQ(back.size(), QSize(7, 3));
  // Each pixel is compared with what the surface itself reports, so this checks the conversion and
  // the row layout, not the filling.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(back.pixel(x, y) & 0xFFFFFFu, rgbOf(s.pixel(x, y)) & 0xFFFFFFu) << x << "," << y;

  // A surface that was never sized has nothing to write, and a missing folder is not created; both
  // are reported by the return value, not by an exception.
  Surface empty;
  EXPECT_FALSE(writeSurfacePng(empty, scratch.path("empty.png")));
  EXPECT_FALSE(writeSurfacePng(s, scratch.path("no/such/folder/s.png")));
}

class CompositeTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  // Members are built before this body runs, so trend is constructed before the application is
  // ensured. The application does exist by the time a test body renders.
  CompositeTest() { ensureApplication(); }

  // Pixel rectangle of a child at 15 twips per pixel.
  static QRect rectOf(const ChildControl& c) {
    // Position and size are rounded separately. A label at 1500, 4500 of 3000 x 450 twips becomes
    // a rectangle at 100, 300 of 200 x 30 pixels.
    return QRect(qRound(c.left() / 15), qRound(c.top() / 15), qRound(c.width() / 15),
                 qRound(c.height() / 15));
  }

  // Columns of the rectangle in which some pixel has the colour.
  static std::pair<int, int> columnsWith(const QImage& image, QRect r, QRgb colour) {
    // Both stay -1 when no pixel matches. The match is exact, so blended edge pixels of
    // antialiased text do not count, and the result covers only the fully coloured columns.
    int first = -1, last = -1;
    // QRect's right() and bottom() are the last pixels inside the rectangle, hence the inclusive
    // loops.
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if ((image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }

  Trend trend{host};
};

TEST_F(CompositeTest, ShowsOnlyVisibleChildrenOverTheSurface) {
  // Surface, chart background and chart corner get three different colours, so a single pixel
  // tells which layer was drawn on top.
  trend.surface().setBackColor(0x00C0C0C0);
  trend.Grafik.setBackColor(0x00004000);
  // The fill corners are inclusive: 0,0 to 0,0 colours the one top left pixel, which later shows
  // that the chart is placed without an offset.
  trend.Grafik.surface().fillPixels(0, 0, 0, 0, 0x000000FF);
  QImage hidden = renderComposite(trend);
  ASSERT_EQ(hidden.size(), QSize(trend.surface().width(), trend.surface().height()));
  QRect g = rectOf(trend.Grafik);
  EXPECT_EQ(hidden.pixel(g.center()) & 0xFFFFFFu, rgbOf(0xC0C0C0));

  trend.Grafik.setVisible(kTrue);
  QImage shown = renderComposite(trend);
  EXPECT_EQ(shown.pixel(g.center()) & 0xFFFFFFu, rgbOf(0x004000));
  EXPECT_EQ(shown.pixel(g.topLeft()) & 0xFFFFFFu, rgbOf(0x0000FF));
  // One pixel left of the chart must still be surface, so the child may not spill over its
  // rectangle.
  EXPECT_EQ(shown.pixel(g.left() - 1, g.top()) & 0xFFFFFFu, rgbOf(0xC0C0C0));
}

TEST_F(CompositeTest, LabelsDrawTheirTextInTheirColoursAndAlignment) {
  struct Case {
    std::int16_t alignment;
    bool nearLeft;
    bool nearRight;
  };
  // Value 1 puts the text near the left edge, 4 near the right and 7 near neither. The last case
  // returns to 4 after the centred one.
  const Case cases[] = {{1, true, false}, {4, false, true}, {7, false, false}, {1 + 3, false, true}};
  ScaleLabel& label = trend.ScalaUnten(1);
  label.setGeometry(1500, 4500, 3000, 450);  // wide enough that the text leaves room
  label.setVisible(kTrue);
  label.setByDispid(ScaleLabel::kDispidBackColor, Variant(std::int32_t{0x00FF0000}));
  label.setByDispid(ScaleLabel::kDispidForeColor, Variant(std::int32_t{0x00FFFFFF}));
  label.setText("88");
  QRect r = rectOf(label);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    label.setAlignment(c.alignment);
    QImage image = renderComposite(trend);
    EXPECT_EQ(image.pixel(r.topLeft()) & 0xFFFFFFu, rgbOf(0xFF0000));  // background
    auto [first, last] = columnsWith(image, r, rgbOf(0xFFFFFF));
    // This must stop the test before the distances are computed: with first at -1, the difference
    // to r.left() would be negative and would pass as near the left edge.
    ASSERT_GE(first, 0) << "no text drawn";
    // The rectangle is 200 pixels wide, so near means fewer than 50 columns between the edge and
    // the text.
    EXPECT_EQ(first - r.left() < r.width() / 4, c.nearLeft) << first;
    EXPECT_EQ(r.right() - last < r.width() / 4, c.nearRight) << last;
  }
}

TEST_F(CompositeTest, LabelFontSizeComesFromItsFontClass) {
  ScaleLabel& label = trend.ScalaLinks(0);
  EXPECT_EQ(labelFontPoints(label), 12);  // design font
  label.setMember("FontClass", Variant("LSU9"));
  EXPECT_EQ(labelFontPoints(label), 9);
  // A class without a number after its prefix gives the design size again; the 9 set just before
  // must not linger.
  label.setMember("FontClass", Variant("LSUx"));
  EXPECT_EQ(labelFontPoints(label), 12);

  // A larger class draws wider text.
  label.setGeometry(600, 4500, 6000, 900);
  label.setVisible(kTrue);
  label.setByDispid(ScaleLabel::kDispidForeColor, Variant(std::int32_t{0x000000FF}));
  label.setText("0000");
  label.setAlignment(1);
  // Measures the drawn text as the distance between its first and last coloured columns, or 0 when
  // nothing was drawn.
  auto width = [&](const char* fontClass) {
    label.setMember("FontClass", Variant(fontClass));
    auto [first, last] = columnsWith(renderComposite(trend), rectOf(label), rgbOf(0x0000FF));
    return last - first;
  };
  // The nominal sizes differ by a factor of 24 / 8 = 3. Asking only for more than 2 leaves room
  // for hinting and rounding.
  EXPECT_GT(width("LSU24"), width("LSU8") * 2);
}

TEST_F(CompositeTest, ButtonsShowPictureBevelAndGreyWhenDisabled) {
  auto picture = std::make_shared<Picture>();
  picture->width = picture->height = 8;
  picture->pixels.assign(64, 0xFF0000FFu);  // opaque red
  CommandButton& b = trend.ZoomPlus;
  b.setPicture(picture);
  b.setBackColor(0x00C0C0C0);
  QRect r = rectOf(b);

  QImage hidden = renderComposite(trend);
  // A hidden button must leave its centre looking like the background one button height further
  // down.
  EXPECT_EQ(hidden.pixel(r.center()), renderComposite(trend).pixel(r.center() + QPoint(0, r.height())));

  b.setVisible(kTrue);
  b.setEnabled(kTrue);
  QImage enabled = renderComposite(trend);
  EXPECT_EQ(enabled.pixel(r.center()) & 0xFFFFFFu, rgbOf(0x0000FF));
  // Three pixels in lies past the bevel but outside the 8 x 8 picture, which shows in the middle,
  // so the button's own back colour must be there.
  EXPECT_EQ(enabled.pixel(r.left() + 3, r.top() + 3) & 0xFFFFFFu, rgbOf(0xC0C0C0));  // face
  // A white top left corner with a black bottom right one makes the raised look.
  EXPECT_EQ(enabled.pixel(r.topLeft()) & 0xFFFFFFu, rgbOf(0xFFFFFF));                // raised
  EXPECT_EQ(enabled.pixel(r.bottomRight()) & 0xFFFFFFu, rgbOf(0));

  b.setEnabled(kFalse);
  // Equal channels are enough to prove the greying, since the enabled picture is pure red here;
  // the exact shade is left open.
  QColor grey = QColor(renderComposite(trend).pixel(r.center()));
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
}

TEST(TrendHostImages, PngOptionsWriteDecodableImagesAtTheHostsTwips) {
  ensureApplication();
  HostScratch scratch;
  struct Case {
    const char* twips;
    QSize control;
  };
  // One number serves both axes, two are x and y. From 789 x 484 pixels at 15 twips: 789 * 15 / 30
  // = 394.5, rounded to 395, and 484 * 15 / 20 = 363.
  const Case cases[] = {{"15", QSize(789, 484)}, {"30,20", QSize(395, 363)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twips);
    std::string png = scratch.path("all.png"), surface = scratch.path("surface.png"),
                grafik = scratch.path("grafik.png");
    HostRun r =
        scratch.run("set FarbeHinterGrund &HC0C0C0\nset BAnzeigen True\n",
                    {"--twips", c.twips, "--png", png, "--surface-png", surface, "--grafik-png", grafik});
    // Both rounds write to the same file names, so a failed run has to stop here before the images
    // of the round before are read as its own.
    ASSERT_EQ(r.status, 0) << r.err;
    QImage all(QString::fromStdString(png)), raw(QString::fromStdString(surface)),
        chart(QString::fromStdString(grafik));
    EXPECT_EQ(all.size(), c.control);
    EXPECT_EQ(raw.size(), c.control);
    ASSERT_FALSE(chart.isNull());
    const nlohmann::json& g = r.state["controls"]["Grafik"];
    // The state gives the chart's width in twips. One pixel of tolerance covers the rounding to
    // whole pixels.
    EXPECT_NEAR(chart.width(), g["width"].get<double>() / r.state["module"]["TwipsProPixelX"].get<double>(),
                1.0);
  }
}

}  // namespace
}  // namespace vorel::testing
