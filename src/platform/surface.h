#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/clear_rounding.h"

namespace vorel {

// A persistent 32-bit pixel raster addressed in twips. Colours are 0x00BBGGRR.
// A twips coordinate maps to the pixel floor(twips / tpp + 0.5); a line paints its start pixel and
// not its end pixel; a box fills every pixel between its two corner pixels, both included; drawing
// outside the raster is clipped; setting the background colour clears the raster to it.
class Surface {
 public:
  void setTwipsPerPixel(float x, float y);
  float twipsPerPixelX() const { return tppX_; }
  float twipsPerPixelY() const { return tppY_; }

  // Resizes the raster; what fits stays, new pixels take the background colour.
  void resizePixels(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  void setBackColor(std::uint32_t color);  // clears
  std::uint32_t backColor() const { return backColor_; }
  void clear();

  void line(double x1, double y1, double x2, double y2, std::uint32_t color) {
    linePixels(toPixelX(x1), toPixelY(y1), toPixelX(x2), toPixelY(y2), color);
  }
  void box(double x1, double y1, double x2, double y2, std::uint32_t color) {
    fillPixels(toPixelX(x1), toPixelY(y1), toPixelX(x2), toPixelY(y2), color);
  }

  // Pixel operations, for drawing code that has already mapped its coordinates.
  void linePixels(int x1, int y1, int x2, int y2, std::uint32_t color);  // as line()
  void horizontalPixels(int y, int x1, int x2End, std::uint32_t color);  // x1 included, x2End excluded
  void verticalPixels(int x, int y1, int y2End, std::uint32_t color);    // y1 included, y2End excluded
  void fillPixels(int x1, int y1, int x2, int y2, std::uint32_t color);  // both corners included
  // As verticalPixels, but the stroke may wait: strokes of one colour in neighbouring columns are
  // then painted together row by row, one write per row for all of them, rather than one
  // cache line per pixel. Whatever reads the raster or paints over a waiting stroke in another
  // colour paints them first, so that no reader can tell the two apart.
  void verticalPixelsDeferred(int x, int y1, int y2End, std::uint32_t color);

  int toPixelX(double twips) const { return mapTwips(twips, tppX_, invX_); }
  int toPixelY(double twips) const { return mapTwips(twips, tppY_, invY_); }
  // The same mappings by division alone, as the reference for the multiplying ones.
  static int toPixelDividing(double twips, float tpp) { return mapTwipsDividing(twips, tpp); }
  static int toPixelMultiplying(double twips, float tpp) { return mapTwips(twips, tpp, 1.0 / tpp); }

  std::uint32_t pixel(int x, int y) const;  // 0 outside
  const std::vector<std::uint32_t>& pixels() const {
    paintWaiting();
    return pixels_;
  }
  // Paints what waits now rather than when it is next read, so that a drawing pays for its own.
  void paintWaiting() const {
    if (waiting_) paintWaitingRows();
    if (linesWaiting_) paintWaitingLines();
  }

  // Bumped by every change, so that a screen host knows when to repaint.
  std::uint64_t generation() const { return generation_; }
  // Takes over a saved copy's raster as a change of its own: the generation still only grows.
  void restore(const Surface& saved) {
    const std::uint64_t g = std::max(generation_, saved.generation_) + 1;
    *this = saved;
    generation_ = g;
  }

 private:
  // floor(twips / tpp + 0.5), by a multiply with the reciprocal where that is exact.
  static int mapTwips(double twips, float tpp, double inv) {
    int p = 0;
    return roundedClearOfHalf(twips, inv, p) ? p : mapTwipsDividing(twips, tpp);
  }
  static int mapTwipsDividing(double twips, float tpp) {
    double p = std::floor(twips / static_cast<double>(tpp) + 0.5);
    if (!(p > -1e9)) return -1000000000;  // NaN and far left
    if (p > 1e9) return 1000000000;
    return static_cast<int>(p);
  }
  void obliquePixels(int x1, int y1, int x2, int y2, std::uint32_t color);

  // The waiting strokes: one span of rows per column of kLanes neighbouring columns from
  // waitX_ on, empty where from == end, all in waitColor_, spanning the rows waitTop_ to
  // waitBottom_ (excluded). Painting them changes no pixel a reader could have seen, hence const.
  static constexpr int kLanes = 16;
  static constexpr int kAhead = 8;    // rows a vertical stroke asks for ahead
  static constexpr int kRowWise = 4;  // pixels a row's spans must hold on average for the rows to pay
  void paintWaitingRows() const;
  // n pixels of one column from p down.
  void paintColumn(std::uint32_t* p, int n, std::uint32_t color) const;
  // Before the pixels xa..xb by ya..yb (all included) are painted in `color`: strokes of the same
  // colour may stay in any order; a waiting stroke of another colour there is dropped where the
  // new pixels cover it all, else every waiting stroke is painted first.
  void beforePainting(int xa, int xb, int ya, int yb, std::uint32_t color) {
    if (waiting_ && color != waitColor_) coverWaiting(xa, xb, ya, yb);
    if (linesWaiting_) coverLines(xa, xb, ya, yb);
  }
  void coverWaiting(int xa, int xb, int ya, int yb) {
    const int a = std::max(xa, waitX_) - waitX_, b = std::min(xb, waitX_ + kLanes - 1) - waitX_;
    for (int k = a; k <= b; ++k)
      if (waitFrom_[k] < waitEnd_[k] && !(waitFrom_[k] >= ya && waitEnd_[k] <= yb + 1))
        return paintWaitingRows();
    // Over every lane with a mask: a loop over a..b alone becomes two calls to memset.
    for (int k = 0; k < kLanes; ++k)
      if (k >= a && k <= b) waitFrom_[k] = waitEnd_[k] = 0;
  }

  // The waiting full-height lines: each column with a line (lineAt_ set) waits to be painted
  // lineColor_ over its whole height, except in the rows painting since has covered (its covers).
  // Painted row by row, the lines of a block of kLanes columns share each row's cache lines
  // instead of taking one per pixel; where the covers leave few of their pixels, only those are
  // painted, down their columns. A line's pixel under a cover keeps what covered it.
  struct Rows {
    std::int32_t from, end;  // end excluded
  };
  struct OpenRun {
    std::int32_t x, from, end;
  };
  static constexpr std::size_t kMaxCovers = 8192;
  void fullHeightLine(int x, std::uint32_t color);
  // Before painting rows ya..yb (all included; ya > yb: scattered pixels) of the columns xa..xb.
  void coverLines(int xa, int xb, int ya, int yb) const;
  // The same from column xa on, which has a line: out of line, as most strokes meet none.
  void coverLinesFrom(int xa, int xb, int ya, int yb) const;
  void paintWaitingLines() const;
  void dropWaitingLines() const;
  // No line waits any more; the columns and their covers are already clear.
  void endWaitingLines() const;
  // The kLanes pixels from p on, asked for ahead: they may straddle two cache lines.
  static void askForLanes(const std::uint32_t* p) {
    __builtin_prefetch(p, 1);
    __builtin_prefetch(p + kLanes - 1, 1);
  }

  // What was painted since the raster was last all one colour, so that a clear repaints only that:
  // a few rectangles (pixel bounds, both included), or once they are too many, their bounding box.
  struct Area {
    int x1, y1, x2, y2;
    bool contains(int a1, int b1, int a2, int b2) const {
      return a1 >= x1 && b1 >= y1 && a2 <= x2 && b2 <= y2;
    }
  };
  static constexpr std::size_t kMaxAreas = 32;
  void markPainted(int x1, int y1, int x2, int y2) {
    if (!areasOverflowed_ && paintedAreas_.size() < kMaxAreas) {
      if (paintedAreas_.empty() || !paintedAreas_.back().contains(x1, y1, x2, y2))
        paintedAreas_.push_back({x1, y1, x2, y2});
    } else if (!areasOverflowed_) {
      areasOverflowed_ = true;
      paintedBounds_ = {x1, y1, x2, y2};
      for (const Area& f : paintedAreas_) growBounds(f.x1, f.y1, f.x2, f.y2);
      paintedAreas_.clear();
    } else {
      growBounds(x1, y1, x2, y2);
    }
  }
  void growBounds(int x1, int y1, int x2, int y2) {
    paintedBounds_.x1 = std::min(paintedBounds_.x1, x1);
    paintedBounds_.y1 = std::min(paintedBounds_.y1, y1);
    paintedBounds_.x2 = std::max(paintedBounds_.x2, x2);
    paintedBounds_.y2 = std::max(paintedBounds_.y2, y2);
  }
  void fill(const Area& f, std::uint32_t color);
  std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

  float tppX_ = 15.0f;
  float tppY_ = 15.0f;
  double invX_ = 1.0 / 15.0;
  double invY_ = 1.0 / 15.0;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t backColor_ = 0;
  mutable std::vector<std::uint32_t> pixels_;
  std::uint64_t generation_ = 0;
  mutable bool waiting_ = false;
  std::uint32_t waitColor_ = 0;
  int waitX_ = 0, waitTop_ = 0, waitBottom_ = 0;
  std::int32_t waitFrom_[kLanes] = {}, waitEnd_[kLanes] = {};
  mutable bool linesWaiting_ = false;
  std::uint32_t lineColor_ = 0;
  mutable int lineFirst_ = 0, lineLast_ = -1;        // columns with a line lie between them
  mutable std::vector<std::uint8_t> lineAt_;         // per column
  mutable std::vector<std::vector<Rows>> coversAt_;  // per column, empty where no line waits
  mutable std::size_t coverCount_ = 0;
  mutable std::vector<OpenRun> openRuns_;  // of one block's lines
  // Per row and lane, open runs starting there less those ending there; all 0 between uses.
  mutable std::vector<std::int32_t> lineDeltas_;
  // Outside them the raster has the background colour.
  bool areasOverflowed_ = false;
  Area paintedBounds_{0, 0, -1, -1};
  std::vector<Area> paintedAreas_;
};

inline void Surface::horizontalPixels(int y, int x1, int x2End, std::uint32_t color) {
  if (y < 0 || y >= height_) return;
  const int a = std::max(0, x1), b = std::min(width_, x2End);
  if (a >= b) return;
  beforePainting(a, b - 1, y, y, color);
  markPainted(a, y, b - 1, y);
  std::fill(row(y) + a, row(y) + b, color);
  ++generation_;
}

inline void Surface::verticalPixels(int x, int y1, int y2End, std::uint32_t color) {
  if (x < 0 || x >= width_) return;
  const int a = std::max(0, y1), b = std::min(height_, y2End);
  if (a >= b) return;
  if (a == 0 && b == height_ && width_ >= kLanes) return fullHeightLine(x, color);
  beforePainting(x, x, a, b - 1, color);
  markPainted(x, a, x, b - 1);
  paintColumn(row(a) + x, b - a, color);
  ++generation_;
}

// Each pixel is a cache line of its own: asked for ahead, their fetches overlap.
inline void Surface::paintColumn(std::uint32_t* p, int n, std::uint32_t color) const {
  const std::size_t stride = static_cast<std::size_t>(width_);
  for (; n > kAhead; --n, p += stride) {
    __builtin_prefetch(p + kAhead * stride, 1);
    *p = color;
  }
  for (; n > 0; --n, p += stride) *p = color;
}

inline void Surface::verticalPixelsDeferred(int x, int y1, int y2End, std::uint32_t color) {
  if (x < 0 || x >= width_) return;
  const int a = std::max(0, y1), b = std::min(height_, y2End);
  if (a >= b) return;
  const int k = x - waitX_;
  // A stroke joins the waiting ones where it shares their colour and their columns and does not
  // leave a gap in its own column's span.
  if (waiting_ && !(color == waitColor_ && k >= 0 && k < kLanes &&
                    (waitFrom_[k] == waitEnd_[k] || (a <= waitEnd_[k] && b >= waitFrom_[k]))))
    paintWaitingRows();
  if (!waiting_) {
    if (width_ < kLanes) return verticalPixels(x, y1, y2End, color);
    waiting_ = true;
    waitColor_ = color;
    waitX_ = std::min(x, width_ - kLanes);  // every lane inside the row
    waitTop_ = a;
    waitBottom_ = b;
    std::fill_n(waitFrom_, kLanes, 0);
    std::fill_n(waitEnd_, kLanes, 0);
  }
  if (linesWaiting_) coverLines(x, x, a, b - 1);
  std::int32_t& from = waitFrom_[x - waitX_];
  std::int32_t& end = waitEnd_[x - waitX_];
  if (from == end) {
    from = a;
    end = b;
  } else {
    from = std::min(from, a);
    end = std::max(end, b);
  }
  waitTop_ = std::min(waitTop_, a);
  waitBottom_ = std::max(waitBottom_, b);
  markPainted(x, a, x, b - 1);
  ++generation_;
}

inline void Surface::coverLines(int xa, int xb, int ya, int yb) const {
  const int a = std::max(xa, lineFirst_), b = std::min(xb, lineLast_);
  for (int x = a; x <= b; ++x)
    if (lineAt_[static_cast<std::size_t>(x)] != 0) return coverLinesFrom(x, b, ya, yb);
}

inline void Surface::linePixels(int px1, int py1, int px2, int py2, std::uint32_t color) {
  if (py1 == py2) {
    if (px1 <= px2)
      horizontalPixels(py1, px1, px2, color);
    else
      horizontalPixels(py1, px2 + 1, px1 + 1, color);
  } else if (px1 == px2) {
    if (py1 <= py2)
      verticalPixels(px1, py1, py2, color);
    else
      verticalPixels(px1, py2 + 1, py1 + 1, color);
  } else {
    obliquePixels(px1, py1, px2, py2, color);
  }
}

}  // namespace vorel
