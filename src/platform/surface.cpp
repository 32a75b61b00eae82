#include "platform/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vorel {

// Zero, negative or NaN sizes fall back to 15. The reciprocals must follow the sizes, because
// mapTwips multiplies by them.
void Surface::setTwipsPerPixel(float x, float y) {
  tppX_ = x > 0 ? x : 15.0f;
  tppY_ = y > 0 ? y : 15.0f;
  invX_ = 1.0 / static_cast<double>(tppX_);
  invY_ = 1.0 / static_cast<double>(tppY_);
}

void Surface::resizePixels(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  paintWaiting();
  std::vector<std::uint32_t> next(static_cast<std::size_t>(width) * height, backColor_);
  int w = std::min(width, width_), h = std::min(height, height_);
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, w,
                next.begin() + static_cast<std::ptrdiff_t>(y) * width);
  pixels_.swap(next);
  width_ = width;
  height_ = height;
  // The new pixels take the colour of the last clear: only setBackColor changes it, and clears.
  ++generation_;
}

void Surface::setBackColor(std::uint32_t color) {
  if (color != backColor_) {  // every pixel changes colour
    areasOverflowed_ = true;
    paintedBounds_ = {0, 0, width_ - 1, height_ - 1};
  }
  // Must precede clear(), which paints with this colour.
  backColor_ = color;
  clear();
}

void Surface::fill(const Area& f, std::uint32_t color) {
  // Areas recorded before a shrink may reach past the raster, so they are clipped again here.
  const int xa = std::max(0, f.x1), xb = std::min(width_ - 1, f.x2);
  const int ya = std::max(0, f.y1), yb = std::min(height_ - 1, f.y2);
  if (xa > xb || ya > yb) return;
  // One row by hand, the others copied from it: copying runs at memory speed.
  std::uint32_t* first = row(ya) + xa;
  const std::size_t n = static_cast<std::size_t>(xb - xa + 1);
  std::fill_n(first, n, color);
  for (int y = ya + 1; y <= yb; ++y) std::memcpy(row(y) + xa, first, n * sizeof(std::uint32_t));
}

void Surface::clear() {
  waiting_ = false;  // inside the painted areas, which take the background colour now
  if (linesWaiting_) dropWaitingLines();
  if (areasOverflowed_)
    fill(paintedBounds_, backColor_);
  else
    for (const Area& f : paintedAreas_) fill(f, backColor_);
  areasOverflowed_ = false;
  paintedAreas_.clear();
  ++generation_;
}

// Four lanes at a time, each row read and written whole: a lane outside its span keeps its pixel.
// Where the spans cover little of the rows they reach, painting them one by one writes less.
void Surface::paintWaitingRows() const {
  waiting_ = false;
  long covered = 0;
  for (int k = 0; k < kLanes; ++k) covered += waitEnd_[k] - waitFrom_[k];
  if (covered < kRowWise * (waitBottom_ - waitTop_)) {
    const std::size_t stride = static_cast<std::size_t>(width_);
    for (int k = 0; k < kLanes; ++k)
      paintColumn(pixels_.data() + static_cast<std::size_t>(waitFrom_[k]) * stride + waitX_ + k,
                  waitEnd_[k] - waitFrom_[k], waitColor_);
    return;
  }
  using Quad = std::int32_t __attribute__((vector_size(16)));
  constexpr int kQuads = kLanes / 4;
  Quad from[kQuads], end[kQuads];
  std::memcpy(from, waitFrom_, sizeof from);
  std::memcpy(end, waitEnd_, sizeof end);
  const Quad color = Quad{} + static_cast<std::int32_t>(waitColor_);
  const std::size_t stride = static_cast<std::size_t>(width_);
  std::uint32_t* p = pixels_.data() + static_cast<std::size_t>(waitTop_) * stride + waitX_;
  const int prefetchEnd = waitBottom_ - kAhead;
  for (int y = waitTop_; y < waitBottom_; ++y, p += stride) {
    if (y < prefetchEnd) askForLanes(p + kAhead * stride);
    const Quad row = Quad{} + y;
    for (int q = 0; q < kQuads; ++q) {
      Quad r;
      std::memcpy(&r, p + 4 * q, sizeof r);
      const Quad inside = (row >= from[q]) & (row < end[q]);
      r = (r & ~inside) | (color & inside);
      std::memcpy(p + 4 * q, &r, sizeof r);
    }
  }
}

void Surface::fullHeightLine(int x, std::uint32_t color) {
  if (linesWaiting_ && color != lineColor_) paintWaitingLines();
  beforePainting(x, x, 0, height_ - 1, color);
  markPainted(x, 0, x, height_ - 1);
  if (!linesWaiting_) {
    const std::size_t w = static_cast<std::size_t>(width_);
    if (lineAt_.size() != w) lineAt_.assign(w, 0);
    coversAt_.resize(w);
    const std::size_t deltas = (static_cast<std::size_t>(height_) + 1) * kLanes;
    if (lineDeltas_.size() != deltas) lineDeltas_.assign(deltas, 0);
    linesWaiting_ = true;
    lineColor_ = color;
    lineFirst_ = lineLast_ = x;
  }
  lineFirst_ = std::min(lineFirst_, x);
  lineLast_ = std::max(lineLast_, x);
  lineAt_[static_cast<std::size_t>(x)] = 1;  // any older line here was covered whole just now
  ++generation_;
}

void Surface::coverLinesFrom(int xa, int xb, int ya, int yb) const {
  if (ya > yb) return paintWaitingLines();
  const Rows rows{std::max(ya, 0), std::min(yb + 1, height_)};
  const bool whole = rows.from == 0 && rows.end == height_;
  for (int x = xa; x <= xb; ++x) {
    std::uint8_t& line = lineAt_[static_cast<std::size_t>(x)];
    if (line == 0) continue;
    std::vector<Rows>& covers = coversAt_[static_cast<std::size_t>(x)];
    if (whole) {
      line = 0;  // nothing of it would show
      coverCount_ -= covers.size();
      covers.clear();
    } else {
      covers.push_back(rows);
      ++coverCount_;
    }
  }
  if (coverCount_ > kMaxCovers) paintWaitingLines();
}

void Surface::dropWaitingLines() const {
  for (int x = lineFirst_; x <= lineLast_; ++x) {
    lineAt_[static_cast<std::size_t>(x)] = 0;
    coversAt_[static_cast<std::size_t>(x)].clear();
  }
  endWaitingLines();
}

void Surface::endWaitingLines() const {
  linesWaiting_ = false;
  coverCount_ = 0;
  lineFirst_ = 0;
  lineLast_ = -1;
}

// Per block of kLanes columns: first the rows each line's covers leave open. Where those are
// fewer than kRowWise pixels a row, each line is painted down its column in its open rows;
// otherwise row by row, a lane painting a row inside one of its open runs, counted from the runs'
// starts and ends as the rows go down.
void Surface::paintWaitingLines() const {
  const std::size_t stride = static_cast<std::size_t>(width_);
  const int rows = height_;
  using Quad = std::int32_t __attribute__((vector_size(16)));
  constexpr int kQuads = kLanes / 4;
  const Quad color = Quad{} + static_cast<std::int32_t>(lineColor_);
  for (int x0 = lineFirst_ / kLanes * kLanes; x0 <= lineLast_; x0 += kLanes) {
    const int base = std::min(x0, width_ - kLanes);  // every lane inside the row
    const int xEnd = std::min(x0 + kLanes, lineLast_ + 1);
    openRuns_.clear();
    long open = 0;
    for (int x = x0; x < xEnd; ++x) {
      std::uint8_t& line = lineAt_[static_cast<std::size_t>(x)];
      if (line == 0) continue;
      line = 0;
      std::vector<Rows>& covers = coversAt_[static_cast<std::size_t>(x)];
      std::sort(covers.begin(), covers.end(), [](const Rows& l, const Rows& r) { return l.from < r.from; });
      int y = 0;
      for (const Rows& c : covers) {
        if (c.from > y) openRuns_.push_back({x, y, c.from});
        y = std::max(y, static_cast<int>(c.end));
      }
      if (y < rows) openRuns_.push_back({x, y, rows});
      covers.clear();
    }
    for (const OpenRun& r : openRuns_) open += r.end - r.from;
    std::uint32_t* p = pixels_.data() + base;
    if (open < static_cast<long>(kRowWise) * rows) {
      for (const OpenRun& r : openRuns_)
        paintColumn(p + static_cast<std::size_t>(r.from) * stride + (r.x - base), r.end - r.from, lineColor_);
      continue;
    }
    auto delta = [&](int y, int x) -> std::int32_t& {
      return lineDeltas_[static_cast<std::size_t>(y) * kLanes + static_cast<std::size_t>(x - base)];
    };
    for (const OpenRun& r : openRuns_) {
      ++delta(r.from, r.x);
      --delta(r.end, r.x);
    }
    Quad count[kQuads] = {};
    for (int y = 0; y < rows; ++y, p += stride) {
      if (y + kAhead < rows) askForLanes(p + kAhead * stride);
      const std::int32_t* d = &lineDeltas_[static_cast<std::size_t>(y) * kLanes];
      for (int q = 0; q < kQuads; ++q) {
        Quad step, r;
        std::memcpy(&step, d + 4 * q, sizeof step);
        count[q] += step;
        const Quad inside = count[q] != 0;
        std::memcpy(&r, p + 4 * q, sizeof r);
        r = (r & ~inside) | (color & inside);
        std::memcpy(p + 4 * q, &r, sizeof r);
      }
    }
    for (const OpenRun& r : openRuns_) delta(r.from, r.x) = delta(r.end, r.x) = 0;
  }
  endWaitingLines();
}

std::uint32_t Surface::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  paintWaiting();
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Surface::fillPixels(int x1, int y1, int x2, int y2, std::uint32_t color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int ya = std::max(0, y1), yb = std::min(height_ - 1, y2);
  int xa = std::max(0, x1), xb = std::min(width_ - 1, x2);
  if (xa > xb || ya > yb) return;
  beforePainting(xa, xb, ya, yb, color);
  markPainted(xa, ya, xb, yb);
  fill(Area{xa, ya, xb, yb}, color);
  ++generation_;
}

// Oblique lines (only a host's own drawings): Bresenham without the end pixel, clipped by pixel.
void Surface::obliquePixels(int px1, int py1, int px2, int py2, std::uint32_t color) {
  const int xa = std::max(0, std::min(px1, px2)), xb = std::min(width_ - 1, std::max(px1, px2));
  const int ya = std::max(0, std::min(py1, py2)), yb = std::min(height_ - 1, std::max(py1, py2));
  if (xa <= xb && ya <= yb) {
    beforePainting(xa, xb, 0, -1, color);  // covering no span whole: its pixels are scattered
    markPainted(xa, ya, xb, yb);
  }
  long dx = std::labs(static_cast<long>(px2) - px1), dy = -std::labs(static_cast<long>(py2) - py1);
  int sx = px1 < px2 ? 1 : -1, sy = py1 < py2 ? 1 : -1;
  long error = dx + dy;
  long x = px1, y = py1;
  long steps = std::max(dx, -dy);
  for (long i = 0; i < steps && i < 100000; ++i) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
    long e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
  ++generation_;
}

}  // namespace vorel
