#pragma once
// The curve strokes of a point drawn straight to Grafik's pixels, beside the tables that map
// columns and heights to pixels for them.
//
// Contract: DirectStrokes::draw leaves exactly what the guarded steps (the join to the previous
// level, the vertical and the horizontal stroke) leave, pixels, the point's heights and
// Fehlerbeginn, or, where one of those steps could fail, returns false having changed nothing.
//
// Invariant: the tables hold what the mappings give under the scale they were mapped under. The
// host may rescale the surface or resize Grafik while messages go through, so `refresh` runs
// before each point's lookups and drops the tables whose scale changed (RedrawCaches::dropStale).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "chart/geometry.h"
#include "chart/pixel_map.h"
#include "chart/points.h"
#include "chart/redraw_caches.h"
#include "chart/rounding.h"
#include "platform/controls.h"
#include "services/module_state.h"

namespace vorel::chart {

// The coordinates of xTwips and yTwips, with false where those would raise.
inline bool xTwipsChecked(const PlotGeometry& g, double X, float tppX, float& twips) {
  return xTwipsOf<Refusing>(g.StartPixel, X, tppX, twips);
}
inline bool yTwipsChecked(float grafikHeight, double h, float tppY, float& twips) {
  return yTwipsOf<Refusing>(grafikHeight, h, tppY, twips);
}

// The pixels of one trend's columns and heights, from the tables that every trend of a call and
// every redraw of a window meet again: each point's column is mapped for the stroke that ends
// there and again for the strokes that start there.
class StrokePixels {
 public:
  using Column = StrokePixelTables::Column;

  StrokePixels(RedrawCaches& caches, const PlotGeometry& geo, const ModuleState& m, const PictureBox& grafik)
      : caches_(caches),
        tables_(caches.strokePixels),
        geo_(geo),
        m_(m),
        grafik_(grafik),
        // The visible columns run from StartPixel on (a carried point may stand one before it).
        columnCount_(static_cast<std::size_t>(std::max<int>(geo.BreitePixel, 0)) + 3),
        rowCount_(static_cast<std::size_t>(std::max<int>(geo.HoehePixel, 0)) + 1),
        startBits_(std::bit_cast<std::uint64_t>(geo.StartPixel)),
        base_(std::fabs(geo.StartPixel) < 1e15 ? std::floor(geo.StartPixel) - 1 : 0.0) {}

  void refresh() {
    const Surface& g = grafik_.surface();
    const StrokeScale now{std::bit_cast<std::uint32_t>(m_.TwipsProPixelX),
                          std::bit_cast<std::uint32_t>(m_.TwipsProPixelY),
                          std::bit_cast<std::uint32_t>(grafik_.height()),
                          std::bit_cast<std::uint32_t>(g.twipsPerPixelX()),
                          std::bit_cast<std::uint32_t>(g.twipsPerPixelY()),
                          startBits_,
                          columnCount_,
                          rowCount_};
    // A nested plotting call may have taken the tables over; the caller stops after one anyway.
    if (checked_ && now == tables_.scale && tables_.columns.data() == columns_ &&
        tables_.rows.data() == rows_) [[likely]]
      return;
    checked_ = true;
    tppX_ = m_.TwipsProPixelX;
    tppY_ = m_.TwipsProPixelY;
    grafikHeight_ = grafik_.height();
    if (caches_.dropStale(now)) outside_ = Column{};
    columns_ = tables_.columns.data();
    rows_ = tables_.rows.data();
  }

  float tppY() const { return tppY_; }
  float grafikHeight() const { return grafikHeight_; }

  // Column X, or null where xTwips would raise.
  const Column* column(double X) {
    const double k = X - base_;
    Column* e =
        k >= 0 && k < static_cast<double>(columnCount_) ? columns_ + static_cast<std::size_t>(k) : &outside_;
    if (e->X == X && std::signbit(e->X) == std::signbit(X)) [[likely]] {  // -0 maps to twips of its own sign
      assert(e->pixel == grafik_.surface().toPixelX(e->twips));
      return e;
    }
    return mapColumn(*e, X);
  }

  // The pixel row of a whole height; false where yTwips would raise.
  bool row(std::int32_t height, int& py) {
    if (height >= 0 && static_cast<std::size_t>(height) < rowCount_ &&
        rows_[height] != StrokePixelTables::kUnmapped) [[likely]] {
      py = rows_[height];
      return true;
    }
    return mapRow(height, py);
  }

 private:
  [[gnu::noinline]] const Column* mapColumn(Column& e, double X) {
    float xi = 0;
    if (!xTwipsChecked(geo_, X, tppX_, xi)) return nullptr;
    const Surface& g = grafik_.surface();
    e = Column{X, xi, xi + tppX_, g.toPixelX(xi), 0};
    e.rightPixel = g.toPixelX(e.rightTwips);
    return &e;
  }
  [[gnu::noinline]] bool mapRow(std::int32_t height, int& py) {
    float yt = 0;
    if (!yTwipsChecked(grafikHeight_, height, tppY_, yt)) return false;
    py = grafik_.surface().toPixelY(yt);
    if (height >= 0 && static_cast<std::size_t>(height) < rowCount_) rows_[height] = py;
    return true;
  }

  RedrawCaches& caches_;
  StrokePixelTables& tables_;
  const PlotGeometry& geo_;
  const ModuleState& m_;
  const PictureBox& grafik_;
  const std::size_t columnCount_, rowCount_;
  const std::uint64_t startBits_;
  const double base_;
  bool checked_ = false;
  float tppX_ = 0, tppY_ = 0, grafikHeight_ = 0;
  Column* columns_ = nullptr;
  int* rows_ = nullptr;
  Column outside_;  // a column outside the table
};

// The join and the two curve strokes of one point, straight to the pixels.
class DirectStrokes {
 public:
  DirectStrokes(StrokePixels& pixels, Surface& surface, std::uint32_t Farbe, bool rolling,
                double& Fehlerbeginn)
      : pixels_(pixels), surface_(surface), Farbe_(Farbe), rolling_(rolling), Fehlerbeginn_(Fehlerbeginn) {}

  bool draw(Punkte& P, std::int32_t i, std::int16_t status) {
    auto pt = [&](std::int32_t k) -> Punkt& { return P.slots[static_cast<std::size_t>(k)]; };
    const std::int32_t n = P.n;
    Punkt& q = pt(i);
    std::int32_t ymin = q.YMin, ymax = q.YMax;
    if (i > 0 && pt(i - 1).Status != 68 && pt(i - 1).Status != 57) {
      // Without branches on the values: which of the two moves is as good as random.
      const double before = pt(i - 1).Y;
      const bool lower = ymin > before, higher = ymax < before;
      std::int32_t r = 0;
      if (!roundToInt32(before, r) && (lower || higher)) return false;
      ymin = lower ? r : ymin;
      ymax = higher ? r : ymax;
    }
    const bool vertical = ymin != ymax && status != 68;
    const bool horizontal = pt(i + 1).X != 0 && i < n && status != 68;
    float yTwips = 0, xTwips = 0;
    int p1 = 0, p2 = 0, px = 0;
    const StrokePixels::Column* next = nullptr;
    if (vertical || horizontal) {
      pixels_.refresh();
      const StrokePixels::Column* c = pixels_.column(q.X);
      if (c == nullptr) return false;
      xTwips = c->twips, px = c->pixel;  // before the next lookup, which may reuse the slot
      if (vertical && !(pixels_.row(ymin, p1) && pixels_.row(ymax, p2))) return false;
      if (horizontal && !(yTwipsChecked(pixels_.grafikHeight(), q.Y, pixels_.tppY(), yTwips) &&
                          (next = pixels_.column(pt(i + 1).X))))
        return false;
    }
    q.YMin = ymin;
    q.YMax = ymax;
    // The strokes of linePixels, without its dispatch: one vertical, one horizontal. The vertical
    // ones of neighbouring points wait to be painted together; a reader cannot tell.
    if (vertical) {
      if (p1 < p2)
        surface_.verticalPixelsDeferred(px, p1, p2, Farbe_);
      else if (p1 > p2)
        surface_.verticalPixelsDeferred(px, p2 + 1, p1 + 1, Farbe_);
      if (rolling_) Fehlerbeginn_ = xTwips;
    }
    if (horizontal) {
      const int py = surface_.toPixelY(yTwips), pe = next->rightPixel;
      if (px <= pe)
        surface_.horizontalPixels(py, px, pe, Farbe_);
      else
        surface_.horizontalPixels(py, pe + 1, px + 1, Farbe_);
      if (rolling_) Fehlerbeginn_ = next->rightTwips;
    }
    return true;
  }

 private:
  StrokePixels& pixels_;
  Surface& surface_;
  const std::uint32_t Farbe_;
  const bool rolling_;
  double& Fehlerbeginn_;
};

}  // namespace vorel::chart
