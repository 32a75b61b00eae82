#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "chart/chart_state.h"
#include "chart/geometry.h"
#include "platform/controls.h"
#include "services/module_state.h"

namespace vorel::chart {

// The coordinates of xTwips and yTwips, with false where those would raise.
inline bool xTwipsSicher(const Geometrie& g, double X, float tppX, float& twips) {
  const double v = (X - g.StartPixel) * tppX;
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) return false;
  twips = static_cast<float>(v);
  return true;
}
inline bool yTwipsSicher(float grafikHoehe, double h, float tppY, float& twips) {
  const double v = grafikHoehe - h * tppY;
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
  twips = static_cast<float>(v);
  return true;
}

// The pixels of one trend's columns and heights as its curve strokes map them, from the tables in
// Pixeltabellen: each point's column is mapped for the stroke that ends there and again for the
// strokes that start there, and every trend meets the same columns and heights.
// The host may rescale the surface or resize Grafik while messages go through, so `erneuere` must
// run before the lookups of each point: it reads what the mappings depend on and starts a table
// afresh where that changed.
class Strichpixel {
 public:
  using Spalte = Pixeltabellen::Spalte;

  Strichpixel(Pixeltabellen& tab, const Geometrie& geo, const ModuleState& m, const PictureBox& grafik)
      : tab_(tab),
        geo_(geo),
        m_(m),
        grafik_(grafik),
        // The visible columns run from StartPixel on (a carried point may stand one before it).
        nSpalten_(static_cast<std::size_t>(std::max<int>(geo.BreitePixel, 0)) + 3),
        nZeilen_(static_cast<std::size_t>(std::max<int>(geo.HoehePixel, 0)) + 1),
        startBits_(std::bit_cast<std::uint64_t>(geo.StartPixel)),
        basis_(std::fabs(geo.StartPixel) < 1e15 ? std::floor(geo.StartPixel) - 1 : 0.0) {}

  void erneuere() {
    const Surface& g = grafik_.surface();
    const Abhaengig jetzt{m_.TwipsProPixelX, m_.TwipsProPixelY, grafik_.height(), g.twipsPerPixelX(),
                          g.twipsPerPixelY()};
    // A nested plotting call may have taken the tables over; the caller stops after one anyway.
    if (geprueft_ && jetzt.gleich(zuletzt_) && tab_.spaltenStart == startBits_ &&
        tab_.spalten.data() == spalten_ && tab_.zeilen.data() == zeilen_) [[likely]]
      return;
    geprueft_ = true;
    zuletzt_ = jetzt;
    const std::uint32_t tb = std::bit_cast<std::uint32_t>(jetzt.tppX),
                        fb = std::bit_cast<std::uint32_t>(jetzt.flaecheX);
    if (tb != tab_.spaltenTpp || fb != tab_.spaltenFlaeche || startBits_ != tab_.spaltenStart ||
        tab_.spalten.size() != nSpalten_) {
      tab_.spalten.assign(nSpalten_, Spalte{});
      tab_.spaltenTpp = tb, tab_.spaltenFlaeche = fb, tab_.spaltenStart = startBits_;
      gemerkt_ = Spalte{};
    }
    const std::uint32_t hb = std::bit_cast<std::uint32_t>(jetzt.hoehe),
                        ty = std::bit_cast<std::uint32_t>(jetzt.tppY),
                        fy = std::bit_cast<std::uint32_t>(jetzt.flaecheY);
    if (hb != tab_.zeilenHoehe || ty != tab_.zeilenTpp || fy != tab_.zeilenFlaeche ||
        tab_.zeilen.size() != nZeilen_) {
      tab_.zeilen.assign(nZeilen_, kOffen);
      tab_.zeilenHoehe = hb, tab_.zeilenTpp = ty, tab_.zeilenFlaeche = fy;
    }
    spalten_ = tab_.spalten.data();
    zeilen_ = tab_.zeilen.data();
  }

  float tppY() const { return zuletzt_.tppY; }
  float grafikHoehe() const { return zuletzt_.hoehe; }

  // Column X, or null where xTwips would raise.
  const Spalte* spalte(double X) {
    const double k = X - basis_;
    Spalte* e =
        k >= 0 && k < static_cast<double>(nSpalten_) ? spalten_ + static_cast<std::size_t>(k) : &gemerkt_;
    if (e->X == X && std::signbit(e->X) == std::signbit(X)) [[likely]]  // -0 maps to twips of its own sign
      return e;
    return bildeSpalte(*e, X);
  }

  // The row of a whole height; false where yTwips would raise.
  bool zeile(std::int32_t hoehe, int& py) {
    if (hoehe >= 0 && static_cast<std::size_t>(hoehe) < nZeilen_ && zeilen_[hoehe] != kOffen) [[likely]] {
      py = zeilen_[hoehe];
      return true;
    }
    return bildeZeile(hoehe, py);
  }

 private:
  [[gnu::noinline]] const Spalte* bildeSpalte(Spalte& e, double X) {
    float xi = 0;
    if (!xTwipsSicher(geo_, X, zuletzt_.tppX, xi)) return nullptr;
    const Surface& g = grafik_.surface();
    e = Spalte{X, xi, xi + zuletzt_.tppX, g.toPixelX(xi), 0};
    e.pe = g.toPixelX(e.ende);
    return &e;
  }
  [[gnu::noinline]] bool bildeZeile(std::int32_t hoehe, int& py) {
    float yt = 0;
    if (!yTwipsSicher(zuletzt_.hoehe, hoehe, zuletzt_.tppY, yt)) return false;
    py = grafik_.surface().toPixelY(yt);
    if (hoehe >= 0 && static_cast<std::size_t>(hoehe) < nZeilen_) zeilen_[hoehe] = py;
    return true;
  }

  // What the mappings read, compared bit for bit.
  struct Abhaengig {
    float tppX = 0, tppY = 0, hoehe = 0, flaecheX = 0, flaecheY = 0;
    bool gleich(const Abhaengig& o) const {
      return std::bit_cast<std::uint32_t>(tppX) == std::bit_cast<std::uint32_t>(o.tppX) &&
             std::bit_cast<std::uint32_t>(tppY) == std::bit_cast<std::uint32_t>(o.tppY) &&
             std::bit_cast<std::uint32_t>(hoehe) == std::bit_cast<std::uint32_t>(o.hoehe) &&
             std::bit_cast<std::uint32_t>(flaecheX) == std::bit_cast<std::uint32_t>(o.flaecheX) &&
             std::bit_cast<std::uint32_t>(flaecheY) == std::bit_cast<std::uint32_t>(o.flaecheY);
    }
  };

  static constexpr int kOffen = Pixeltabellen::kOffen;
  Pixeltabellen& tab_;
  const Geometrie& geo_;
  const ModuleState& m_;
  const PictureBox& grafik_;
  const std::size_t nSpalten_, nZeilen_;
  const std::uint64_t startBits_;
  const double basis_;
  bool geprueft_ = false;
  Abhaengig zuletzt_;
  Spalte* spalten_ = nullptr;
  int* zeilen_ = nullptr;
  Spalte gemerkt_;  // a column outside the table
};

}  // namespace vorel::chart
