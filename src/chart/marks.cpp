#include "chart/marks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorel::chart {

namespace {
std::uint32_t colour(std::int32_t c) {
  return static_cast<std::uint32_t>(c);
}

std::uint32_t mix(std::uint32_t back, std::uint32_t front, int percent) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int b = static_cast<int>((back >> shift) & 0xFF), f = static_cast<int>((front >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>((b * (100 - percent) + f * percent + 50) / 100) << shift;
  }
  return out;
}

bool withoutValue(std::int16_t status) {
  return status == 57 || status == 66;
}

// The hatch lines are anchored to the raster, not to the band, so that the bands of several
// trends over one span draw the same pixels.
void hatch(Surface& g, int x1, int x2, std::uint32_t c, bool rising) {
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max(x1, 0);
  x2 = std::min(x2, g.width() - 1);
  for (int y = 0; y < g.height(); ++y) {
    const int phase = rising ? (x1 + y) % kHatchStep : ((x1 - y) % kHatchStep + kHatchStep) % kHatchStep;
    for (int x = x1 + (phase == 0 ? 0 : kHatchStep - phase); x <= x2; x += kHatchStep)
      g.fillPixels(x, y, x, y, c);
  }
}
}  // namespace

void placeErrorPoints(Punkte& P) {
  for (std::int32_t m = 1; m <= P.n; ++m) {
    Punkt& p = P.slots[static_cast<std::size_t>(m)];
    const Punkt& before = P.slots[static_cast<std::size_t>(m - 1)];
    if (!withoutValue(p.Status)) continue;
    if (p.X < before.X) p.X = before.X;
    if (p.Status == 66) {
      p.Y = before.Y;
      // The level rounded as the join rounds it, so that the join adds no stroke.
      const double level = std::nearbyint(before.Y);
      p.YMin = p.YMax = level > -2e9 && level < 2e9 ? static_cast<std::int32_t>(level) : before.YMax;
    }
  }
}

void errorBand(Surface& g, MarkStyle style, int x1, int x2, std::uint32_t c, std::uint32_t grafikBack) {
  if (x1 > x2) std::swap(x1, x2);
  // A sample lasts often less than a pixel; the band stays wide enough to be seen.
  if (x2 - x1 + 1 < kMinBandPixels) {
    x1 -= (kMinBandPixels - (x2 - x1 + 1)) / 2;
    x2 = x1 + kMinBandPixels - 1;
  }
  const int a = std::max(x1, 0), b = std::min(x2, g.width() - 1);
  // Only the background takes the tint: grid and curves keep their colours. Runs of background
  // are filled at once, as most rows of a band are nothing else.
  // Column by column, runs of background at once: most of a band's column is nothing else. The
  // hatch lines lie over everything, in the same pass.
  const bool hatched = style == MarkStyle::Hatched;
  const std::uint32_t tint = mix(grafikBack, c, hatched ? kTintPercent / 2 : kTintPercent);
  const std::vector<std::uint32_t>& px = g.pixels();
  const int w = g.width(), h = g.height();
  for (int x = a; x <= b; ++x) {
    const auto onHatch = [&](int y) { return hatched && (x + y) % kHatchStep == 0; };
    const auto background = [&](int y) { return px[static_cast<std::size_t>(y) * w + x] == grafikBack; };
    for (int y = 0; y < h;) {
      if (onHatch(y)) {
        g.fillPixels(x, y, x, y, c);
        ++y;
      } else if (!background(y)) {
        ++y;
      } else {
        int end = y;
        while (end + 1 < h && !onHatch(end + 1) && background(end + 1)) ++end;
        g.fillPixels(x, y, x, end, tint);
        y = end + 1;
      }
    }
  }
}

void noDataHatch(Surface& g, int x1, int x2, std::uint32_t c) {
  hatch(g, x1, x2, c, false);
}

void dashedLine(Surface& g, int x, std::uint32_t c) {
  for (int y = 0; y < g.height(); y += 6) g.verticalPixels(x, y, std::min(y + 4, g.height()), c);
  // A small flag at the top tells the marker line from a narrow band.
  for (int r = 0; r < 4; ++r) g.horizontalPixels(r, x - 3 + r, x + 4 - r, c);
}

void drawExplainedMark(const Trend& tr, Handler& h, Surface& g, const MarkPlace& at, double& Fehlerbeginn) {
  const tproperty& p = tr.Eigenschaften;
  const MarkStyle style = markStyle(tr);
  const std::uint32_t error = colour(p.FarbeFehler), back = colour(p.FarbeGrafikHintergrund);
  const int px = g.toPixelX(at.x);
  const int right = at.last ? g.toPixelX(at.W) : g.toPixelX(at.xNext);
  switch (at.status) {
    case 57:
      // Up to the next sample; after the last one only the closing call knows the error lasts.
      if (!at.last || at.closing) {
        h([&] { errorBand(g, style, px, std::max(px, right - 1), error, back); });
        h([&] { Fehlerbeginn = at.last ? at.W : at.xNext; });
      }
      break;
    case 66:
      h([&] { dashedLine(g, px, error); });
      if (at.rolling) h([&] { Fehlerbeginn = at.x; });
      break;
    case 68: {
      const std::uint32_t neutral = colour(p.FarbeHilfsLinien);
      // Before the shift: nothing drawn since the last stroke (rolling view) is a span without a
      // recorded shift. A shift without samples is no data up to the next point or the edge.
      if (at.rolling) {
        const int from = g.toPixelX(Fehlerbeginn);
        if (px - from >= 2) h([&] { noDataHatch(g, from, px - 1, neutral); });
      }
      if ((!at.last || at.closing) && right - px >= 2) h([&] { noDataHatch(g, px + 1, right - 1, neutral); });
      h([&] { g.verticalPixels(px, 0, g.height(), colour(p.FarbeScala)); });
      if (at.rolling) h([&] { Fehlerbeginn = at.x; });
      break;
    }
    default:
      break;
  }
}

}  // namespace vorel::chart
