#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/surface.h"

namespace vorel::testing {
namespace {

// The primitives pixel by pixel: each pixel of the raster asks whether it belongs to the figure.
class Raster {
 public:
  static long pixelOf(double twips, float tpp) {
    const double p = std::floor(twips / static_cast<double>(tpp) + 0.5);
    if (!(p > -1e9)) return -1000000000;
    return p > 1e9 ? 1000000000 : static_cast<long>(p);
  }

  // Returns whether a pixel was painted.
  template <class Inside>
  bool paint(Inside inside, std::uint32_t c) {
    bool any = false;
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x)
        if (inside(x, y)) {
          px[static_cast<std::size_t>(y * w + x)] = c;
          any = true;
        }
    return any;
  }
  // Axis-parallel only: from the start pixel towards the end pixel, the end excluded.
  bool line(long x1, long y1, long x2, long y2, std::uint32_t c) {
    return paint(
        [&](long x, long y) {
          if (y1 == y2) return y == y1 && (x1 <= x2 ? x >= x1 && x < x2 : x <= x1 && x > x2);
          return x == x1 && (y1 <= y2 ? y >= y1 && y < y2 : y <= y1 && y > y2);
        },
        c);
  }
  bool box(long x1, long y1, long x2, long y2, std::uint32_t c) {
    return paint(
        [&](long x, long y) {
          return x >= std::min(x1, x2) && x <= std::max(x1, x2) && y >= std::min(y1, y2) &&
                 y <= std::max(y1, y2);
        },
        c);
  }
  void resize(long nw, long nh, std::uint32_t back) {
    std::vector<std::uint32_t> next(static_cast<std::size_t>(nw * nh), back);
    for (long y = 0; y < std::min(h, nh); ++y)
      for (long x = 0; x < std::min(w, nw); ++x)
        next[static_cast<std::size_t>(y * nw + x)] = px[static_cast<std::size_t>(y * w + x)];
    px.swap(next);
    w = nw;
    h = nh;
  }

  long w = 0, h = 0;
  std::vector<std::uint32_t> px;
};

// Random strokes and boxes in twips and in pixels, with clipping, negative, huge and undefined
// coordinates, between clears, colour changes and resizes: the surface must paint exactly what
// the pixel-by-pixel raster paints, and count a change for every primitive that painted.
TEST(Surface, PaintsWhatThePixelByPixelRasterPaints) {
  std::mt19937 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double far[] = {-1e12, -40000.0, 1e12, 1e300, -1e300, std::nan(""), HUGE_VAL};
  auto twips = [&]() -> double {
    if (pick(12) == 0) return far[pick(7)];
    return (pick(900) - 150) * (pick(4) == 0 ? 7.3 : 15.0);
  };
  auto pixel = [&]() { return pick(10) == 0 ? (pick(2) ? 2000000000 : -2000000000) : pick(80) - 10; };

  for (float tpp : {15.0f, 12.0f}) {
    Surface s;
    Raster r;
    s.setTwipsPerPixel(tpp, tpp);
    s.setBackColor(1);
    s.resizePixels(37, 23);
    r.resize(37, 23, 1);
    for (int step = 0; step < 3000; ++step) {
      const std::uint32_t c = 100 + static_cast<std::uint32_t>(pick(5));
      const std::uint64_t before = s.generation();
      bool painted = true;
      int op = pick(9);
      if (step >= 1500 && op >= 7 && pick(12) != 0) op = pick(7);  // long runs without a clear
      switch (op) {
        case 0:
        case 1: {  // a horizontal or vertical line in twips
          double a = twips(), b = twips(), k = twips();
          if (pick(2)) {
            s.line(a, k, b, k, c);
            painted = r.line(Raster::pixelOf(a, tpp), Raster::pixelOf(k, tpp), Raster::pixelOf(b, tpp),
                             Raster::pixelOf(k, tpp), c);
          } else {
            s.line(k, a, k, b, c);
            painted = r.line(Raster::pixelOf(k, tpp), Raster::pixelOf(a, tpp), Raster::pixelOf(k, tpp),
                             Raster::pixelOf(b, tpp), c);
          }
          break;
        }
        case 2:
        case 3: {
          double x1 = twips(), y1 = twips(), x2 = twips(), y2 = twips();
          s.box(x1, y1, x2, y2, c);
          painted = r.box(Raster::pixelOf(x1, tpp), Raster::pixelOf(y1, tpp), Raster::pixelOf(x2, tpp),
                          Raster::pixelOf(y2, tpp), c);
          break;
        }
        case 4: {  // already mapped
          int a = pixel(), b = pixel(), k = pixel();
          if (pick(2)) {
            s.linePixels(a, k, b, k, c);
            painted = r.line(a, k, b, k, c);
          } else {
            s.linePixels(k, a, k, b, c);
            painted = r.line(k, a, k, b, c);
          }
          break;
        }
        case 5: {
          int x1 = pixel(), y1 = pixel(), x2 = pixel(), y2 = pixel();
          s.fillPixels(x1, y1, x2, y2, c);
          painted = r.box(x1, y1, x2, y2, c);
          break;
        }
        case 6: {  // oblique: its own pixels are not compared, but a clear must remove them
          int x1 = pixel(), y1 = pixel(), x2 = x1 + 1 + pick(30), y2 = y1 - 1 - pick(30);
          if (pick(2)) std::swap(x1, x2);
          s.linePixels(x1, y1, x2, y2, c);
          r.px = s.pixels();
          break;
        }
        case 7: {
          if (pick(3) == 0) {
            s.setBackColor(static_cast<std::uint32_t>(pick(3)));
          } else {
            s.clear();
          }
          r.px.assign(r.px.size(), s.backColor());
          break;
        }
        default: {
          if (pick(4) == 0) {
            int w = 20 + pick(30), h = 10 + pick(30);
            painted = w != r.w || h != r.h;  // an unchanged size changes nothing
            s.resizePixels(w, h);
            r.resize(w, h, s.backColor());
          } else {
            s.setBackColor(static_cast<std::uint32_t>(pick(3)));  // may paint over a resized margin
            r.px.assign(r.px.size(), s.backColor());
          }
        }
      }
      ASSERT_EQ(s.width(), r.w);
      ASSERT_EQ(s.height(), r.h);
      ASSERT_EQ(s.pixels(), r.px) << "step " << step << " tpp " << tpp;
      if (painted) {
        ASSERT_EQ(s.generation(), before + 1) << "step " << step;
      } else {
        ASSERT_EQ(s.generation(), before) << "step " << step;
      }
    }
  }
}

// The multiplying map must give the dividing one's pixel for every coordinate: random bit patterns
// of floats and doubles (NaN, infinities and subnormals included), a sweep over all float
// exponents, and the coordinates right at and around each half pixel, where a rounding could tip.
TEST(Surface, MultiplyingMapGivesTheQuotientsPixel) {
  std::mt19937_64 rng(17);
  std::vector<float> tpps = {15.0f,
                             12.0f,
                             10.0f,
                             20.0f,
                             7.5f,
                             1440.0f / 110.0f,
                             1440.0f / 144.0f,
                             1440.0f / 168.0f,
                             1.0f,
                             3.0f,
                             0.1f,
                             1e-30f,
                             1e30f,
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::infinity()};
  for (int k = 0; k < 24; ++k) tpps.push_back(std::uniform_real_distribution<float>(0.5f, 40.0f)(rng));
  auto bits32 = [](std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  };
  auto bits64 = [](std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
  };
  for (float tpp : tpps) {
    auto check = [&](double twips) {
      ASSERT_EQ(Surface::toPixelMultiplying(twips, tpp), Surface::toPixelDividing(twips, tpp))
          << std::hexfloat << twips << " / " << tpp;
    };
    for (int k = 0; k < 100000; ++k) {
      check(bits32(static_cast<std::uint32_t>(rng())));
      check(bits64(rng()));
    }
    for (std::uint64_t b = 0; b < (1ull << 32); b += 65521) check(bits32(static_cast<std::uint32_t>(b)));
    // Twips of the usual ranges, which the callers narrow to single precision.
    for (int k = 0; k < 100000; ++k) {
      const double t = std::uniform_real_distribution<double>(-70000.0, 70000.0)(rng);
      check(t);
      check(static_cast<float>(t));
    }
    for (long k = -5000; k <= 5000; ++k) {
      const double half = (static_cast<double>(k) + 0.5) * tpp;
      float f = static_cast<float>(half);
      double d = half;
      for (int n = 0; n < 8; ++n) {
        f = std::nextafter(f, -HUGE_VALF);
        d = std::nextafter(d, -HUGE_VAL);
      }
      for (int n = 0; n < 16; ++n) {
        check(f);
        check(d);
        f = std::nextafter(f, HUGE_VALF);
        d = std::nextafter(d, HUGE_VAL);
      }
      check(static_cast<double>(k) * tpp);
    }
  }
}

// A clear after many figures (beyond the few areas remembered one by one), and after resizes that
// bring in pixels of an older background colour, leaves nothing behind.
TEST(Surface, ClearLeavesOnlyTheBackgroundAfterAnyHistory) {
  struct Case {
    int figures;
    bool grow;
    std::uint32_t newBackground;
  };
  for (const Case& f :
       {Case{3, false, 7}, Case{200, false, 7}, Case{5, true, 7}, Case{5, true, 9}, Case{200, true, 9}}) {
    Surface s;
    s.setBackColor(7);
    s.resizePixels(50, 40);
    for (int i = 0; i < f.figures; ++i) {  // apart from one another
      const int x = i % 25 * 2, y = i / 25 * 5;
      s.linePixels(x, y, x, y + 2, 1);
      s.fillPixels(x, y + 3, x, y + 3, 2);
      s.linePixels(x + 1, y, x + 2, y + 4, 3);
    }
    if (f.grow) {
      s.setBackColor(9);
      s.linePixels(0, 5, 50, 5, 4);
      s.resizePixels(60, 45);  // the new margin takes colour 9
      s.resizePixels(55, 45);
    }
    s.setBackColor(f.newBackground);
    const std::size_t n = f.grow ? 55 * 45 : 50 * 40;
    EXPECT_EQ(s.pixels(), std::vector<std::uint32_t>(n, f.newBackground)) << f.figures << " " << f.grow;
  }
}

// Vertical strokes and full-height lines that wait must leave what strokes painted at once leave,
// whatever comes between them: strokes of the same colour in the same or neighbouring columns
// (joining, apart, at the right edge), lines in the same columns again, other colours over or
// beside them, clears, resizes, copies and reads. The immediate surface paints each full column
// in two halves, which never wait.
TEST(Surface, WaitingStrokesLeaveWhatImmediateOnesLeave) {
  struct Case {
    const char* name;
    int width, height;
    int steps;
    int columns;  // where the strokes fall
    int lines;    // per cent of the steps that paint a full column
  };
  for (const Case& f :
       {Case{"narrow band", 40, 30, 4000, 6, 10}, Case{"wide", 70, 25, 4000, 70, 10},
        Case{"right edge", 20, 20, 3000, 24, 10}, Case{"narrower than a batch", 9, 12, 500, 9, 10},
        Case{"many lines", 70, 25, 6000, 70, 40}, Case{"many lines, tall", 40, 90, 3000, 40, 40}}) {
    std::mt19937 rng(11);
    Surface deferred, direct;
    for (Surface* s : {&deferred, &direct}) {
      s->setBackColor(7);
      s->resizePixels(f.width, f.height);
    }
    Surface copyDeferred = deferred, copyDirect = direct;
    int x = 0;
    for (int step = 0; step < f.steps; ++step) {
      const std::uint64_t deferredBefore = deferred.generation(), directBefore = direct.generation();
      const unsigned kind = rng() % 100;
      // Half the spans short, so that figures of other colours cover some of them whole.
      const int y1 = static_cast<int>(rng() % (f.height + 4)) - 2;
      const int y2 =
          rng() % 2 ? y1 + static_cast<int>(rng() % 6) - 1 : static_cast<int>(rng() % (f.height + 4)) - 2;
      const unsigned move = rng() % 4;  // mostly the same or the next column
      x = move == 0 ? static_cast<int>(rng() % (f.columns + 2)) - 1 : move == 1 ? x : x + 1;
      const std::uint32_t c = rng() % 8 == 0 ? 3 : 1;
      const int lines = 70 - f.lines;
      if (kind < static_cast<unsigned>(lines)) {
        deferred.verticalPixelsDeferred(x, y1, y2, c);
        direct.verticalPixels(x, y1, y2, c);
      } else if (kind < 70) {
        const std::uint32_t line = rng() % 4 == 0 ? 6 : 2;
        deferred.linePixels(x, rng() % 2 ? -1 : 0, x, f.height + static_cast<int>(rng() % 2), line);
        direct.verticalPixels(x, 0, f.height / 2, line);
        direct.verticalPixels(x, f.height / 2, f.height, line);
      } else if (kind < 80) {
        const std::uint32_t either = rng() % 2 ? 1 : 2;
        for (Surface* s : {&deferred, &direct}) s->horizontalPixels(y1, x - 3, x + 2, either);
      } else if (kind < 85) {
        const int w = static_cast<int>(rng() % 5);
        for (Surface* s : {&deferred, &direct}) s->fillPixels(x, y1, x + w, y2, 4);
      } else if (kind < 88) {
        for (Surface* s : {&deferred, &direct}) s->linePixels(x, y1, x + 5, y2, 5);
      } else if (kind < 90) {
        for (Surface* s : {&deferred, &direct}) s->clear();
      } else if (kind < 91) {
        // A third lower at times: full-height lines still reach both edges then.
        for (Surface* s : {&deferred, &direct})
          s->resizePixels(f.width + 1 - step % 2, f.height - step % 3 / 2 * (f.height / 3));
      } else if (kind < 93) {
        copyDeferred = deferred;  // taken while strokes wait, then restored later
        copyDirect = direct;
      } else if (kind < 94) {
        deferred.restore(copyDeferred);
        direct.restore(copyDirect);
      } else if (kind < 96) {
        ASSERT_EQ(deferred.pixel(x, y1), direct.pixel(x, y1)) << f.name << " step " << step;
      } else if (kind < 97) {
        ASSERT_EQ(deferred.pixels(), direct.pixels()) << f.name << " step " << step;
      }
      ASSERT_EQ(deferred.generation() > deferredBefore, direct.generation() > directBefore)
          << f.name << " step " << step;
    }
    EXPECT_EQ(deferred.pixels(), direct.pixels()) << f.name;
    EXPECT_EQ(copyDeferred.pixels(), copyDirect.pixels()) << f.name;
    deferred.clear();
    EXPECT_EQ(deferred.pixels(), std::vector<std::uint32_t>(deferred.pixels().size(), deferred.backColor()))
        << f.name;
  }
}

}  // namespace
}  // namespace vorel::testing
