#include "chart/points.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/summaries.h"
#include "chart/value_range.h"
#include "platform/checked.h"

namespace vorel::chart {

void bauePunkteSchrittweise(const Trend& tr, Handler& h, const Bauauftrag& A, Punkte& P) {
  const Geometrie& g = *A.g;
  for (std::int32_t e = A.a; e <= A.b; ++e) {
    if (h.when([&] { return tr.abbruchVerlangt(); })) break;
    Datensatz d;
    if (h.when([&] {
          d = tr.Daten.get(A.t, e);
          return d.Zeitpunkt == 0.0 && d.Status == 0;
        }))
      continue;
    if (P.n + 2 >= P.PunktMax) {
      P.PunktMax += 500;
      P.slots.resize(static_cast<std::size_t>(P.PunktMax) + 1);
    }
    Punkt& q = P.slots[static_cast<std::size_t>(P.n)];
    h([&] { q.X = spalte(g, g.takte ? d.Takte : d.Sekunden); });
    h([&] { q.Y = hoehe(g, A.ScalaMin, A.Spanne, d.Wert); });
    h([&] { q.Status = d.Status; });
    h([&] { q.YMin = q.YMax = toInt32(q.Y); });
    if (P.n > 0) {
      Punkt& v = P.slots[static_cast<std::size_t>(P.n) - 1];
      if (q.X == v.X && v.Status == 0) {
        if (q.YMin < v.YMin) v.YMin = q.YMin;
        if (q.YMax > v.YMax) v.YMax = q.YMax;
        v.Y = q.Y;
        if (q.Status == 0) --P.n;
      }
    }
    ++P.n;
  }
  --P.n;
}

namespace {

constexpr std::int64_t kMinPos = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kEndPos = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;

// Columns of positions, and the positions at which a column begins, so that most entries find
// their column by two comparisons instead of a division. The column function rises with the
// position, so the bounds are exact.
struct Spalten {
  std::int16_t BP;
  double ZB;

  double von(std::int64_t pos) const { return std::floor(static_cast<double>(pos * BP) / ZB); }

  // The first position whose column is at least `ziel`.
  std::int64_t ersteMit(double ziel) const {
    if (BP == 0) return ziel <= 0 ? kMinPos : kEndPos;
    double schaetzung = std::ceil(ziel * ZB / BP);
    std::int64_t e = !(schaetzung > static_cast<double>(kMinPos)) ? kMinPos
                     : schaetzung >= static_cast<double>(kEndPos) ? kEndPos
                                                                  : static_cast<std::int64_t>(schaetzung);
    int schritte = 0;
    while (e > kMinPos && von(e - 1) >= ziel && ++schritte < 64) --e;
    while (e < kEndPos && von(e) < ziel && ++schritte < 128) ++e;
    if (schritte >= 64) {  // a poor estimate: bisect
      std::int64_t lo = kMinPos, hi = kEndPos;
      while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (von(mid) >= ziel)
          hi = mid;
        else
          lo = mid + 1;
      }
      e = lo;
    }
    return e;
  }
};

// The column starts of a window's columns, kept from one trend and one redraw to the next.
class Grenzen {
 public:
  static constexpr std::size_t kMax = 1 << 16;

  Grenzen(const Spalten& s, Spaltengrenzen& cache) : s_(s), c_(cache) {
    if (c_.BreitePixel != s.BP || !(c_.ZeitBreite == s.ZB)) {
      c_.BreitePixel = s.BP;
      c_.ZeitBreite = s.ZB;
      c_.grenzen.clear();
    }
  }
  // Spalten::ersteMit, from the cache where it holds the column or can be extended to it.
  std::int64_t ersteMit(double ziel) {
    if (ziel == letzteZiel_) return letzteE_;  // a column's end is asked again as the next one's start
    letzteE_ = ersteMitNeu(ziel);
    letzteZiel_ = ziel;
    return letzteE_;
  }

 private:
  std::int64_t ersteMitNeu(double ziel) {
    if (!std::isfinite(ziel)) return s_.ersteMit(ziel);
    if (c_.grenzen.empty()) c_.erste = ziel;
    const double k = ziel - c_.erste;
    const std::size_t n = c_.grenzen.size();
    if (k >= 0 && k < static_cast<double>(n)) return c_.grenzen[static_cast<std::size_t>(k)];
    const std::int64_t e = s_.ersteMit(ziel);
    if (k == static_cast<double>(n) && n < kMax) c_.grenzen.push_back(e);
    return e;
  }

  const Spalten& s_;
  Spaltengrenzen& c_;
  double letzteZiel_ = std::numeric_limits<double>::quiet_NaN();
  std::int64_t letzteE_ = 0;
};

// Heights as the step-wise build computes them, with `false` where that would fail.
struct Hoehen {
  double ScalaMin, Spanne, HP;
  bool von(double v, double& h) const {
    double d = v - ScalaMin;
    if (!std::isfinite(d)) return false;
    double m = d * HP;
    if (!std::isfinite(m)) return false;
    h = m / Spanne;
    return std::isfinite(h);
  }
  static bool gerundet(double h, std::int32_t& r) { return rundeInt32(h, r); }
  // The rounded height of v alone, as von and gerundet give it.
  bool gerundetVon(double v, double kehrwert, std::int32_t& r) const {
    const double d = v - ScalaMin;
    if (!std::isfinite(d)) return false;
    const double m = d * HP;
    return std::isfinite(m) && gerundeterQuotient(m, Spanne, kehrwert, r);
  }
};

// The point that later samples of its column still join. Its samples' values are gathered raw:
// heights rise (or fall) with the value, so the extremes give the point's rounded range.
struct OffenerPunkt {
  bool offen = false;
  Punkt p;
  bool basis = false;  // p's heights stand (a carried point); samples widen them
  double vmin = kKeine, vmax = -kKeine, vletzt = 0;
  std::int64_t lo = 0, hi = 0;  // the positions of p's column; empty when none is open
  static constexpr double kKeine = std::numeric_limits<double>::infinity();
};

}  // namespace

bool bauePunkteSchnell(Trend& tr, const Bauauftrag& A, Punkte& P) {
  const Geometrie& g = *A.g;
  if (!std::isfinite(A.Spanne) || A.Spanne == 0.0 || !std::isfinite(A.ScalaMin)) return false;
  if (!zeitBreiteBrauchbar(g.ZeitBreite) || g.BreitePixel < 0) return false;
  if (2147483648.0 / g.ZeitBreite >= 4.0e15) return false;  // columns beyond exact integers
  const Spalten spalten{g.BreitePixel, g.ZeitBreite};
  Grenzen grenzen(spalten, tr.chart_->spaltengrenzen);
  const Hoehen hoehen{A.ScalaMin, A.Spanne, static_cast<double>(g.HoehePixel)};
  const double kehrwert = 1.0 / A.Spanne;

  std::vector<Punkt>& out = P.slots;
  const bool getragen = P.n == 1;
  const Punkt erster = out[0];
  out.clear();
  OffenerPunkt op;
  // The last closed column and where the next one begins: columns mostly follow one another.
  bool vorige = false;
  double vorigeSpalte = 0;
  std::int64_t vorigesEnde = 0;
  auto oeffne = [&](const Punkt& p, bool basis) {
    op.offen = true;
    op.p = p;
    op.basis = basis;
    op.vmin = OffenerPunkt::kKeine;
    op.vmax = -OffenerPunkt::kKeine;
    op.lo = vorige && p.X == vorigeSpalte + 1 ? vorigesEnde : grenzen.ersteMit(p.X);
    op.hi = grenzen.ersteMit(p.X + 1);
  };
  if (getragen) {
    if (!std::isfinite(erster.X) || erster.X != std::floor(erster.X)) return false;
    if (erster.Status == 0)
      oeffne(erster, true);
    else
      out.push_back(erster);
  }
  // The rounded heights of a column's extremes, lowest first, and the height of its last value.
  auto spaltenHoehen = [&](double vmin, double vmax, double vletzt, std::int32_t& lo, std::int32_t& hi,
                           double& hl) {
    std::int32_t r1, r2;
    if (!hoehen.gerundetVon(vmin, kehrwert, r1) || !hoehen.gerundetVon(vmax, kehrwert, r2) ||
        !hoehen.von(vletzt, hl))
      return false;
    lo = std::min(r1, r2);
    hi = std::max(r1, r2);
    return true;
  };
  auto schliesse = [&]() {
    if (!op.offen) return true;
    op.offen = false;
    vorige = true;
    vorigeSpalte = op.p.X;
    vorigesEnde = op.hi;
    op.lo = op.hi = 0;
    if (op.vmin <= op.vmax) {
      double hl;
      std::int32_t lo, hi;
      if (!spaltenHoehen(op.vmin, op.vmax, op.vletzt, lo, hi, hl)) return false;
      // Built whole rather than patched in op.p: a wide read of fields just written narrowly stalls.
      out.push_back(Punkt{op.p.X, hl, op.basis ? std::min(op.p.YMin, lo) : lo,
                          op.basis ? std::max(op.p.YMax, hi) : hi, op.p.Status});
      return true;
    }
    out.push_back(op.p);
    return true;
  };
  auto sammle = [&](double v) {
    if (v < op.vmin) op.vmin = v;
    if (v > op.vmax) op.vmax = v;
    op.vletzt = v;
  };
  // Any entry that is not an ordinary sample of the open point's column.
  auto eintrag = [&](std::int32_t pos, double v, std::int16_t status) {
    if (v != v) return false;
    double X;
    if (pos >= op.lo && pos < op.hi) {
      X = op.p.X;
      sammle(v);
      if (status == 0) return true;
      // A sample with a status joins the open point and then stands as a point of its own.
      if (!schliesse()) return false;
    } else {
      if (!schliesse()) return false;
      // Mostly the column after the last one.
      X = vorige && pos >= vorigesEnde && pos < grenzen.ersteMit(vorigeSpalte + 2) ? vorigeSpalte + 1
                                                                                   : spalten.von(pos);
      if (status == 0) {
        oeffne(Punkt{X, 0.0, 0, 0, 0}, false);
        sammle(v);
        return true;
      }
    }
    double h;
    std::int32_t r;
    if (!hoehen.von(v, h) || !Hoehen::gerundet(h, r)) return false;
    out.push_back(Punkt{X, h, r, r, status});
    return true;
  };

  const bool mitUebersicht = std::int64_t{A.b} - A.a >= kSummaryMinRange;
  PositionSummaries* uebersicht = mitUebersicht ? &summaries(tr, A.t, g.takte) : nullptr;
  if (!tr.abbruchVerlangt()) {
    constexpr std::int32_t kChunk = SampleStore::kChunkSize;
    for (std::int32_t e = A.a; e <= A.b;) {
      const std::int32_t chunk = e >> SampleStore::kChunkShift;
      const std::int32_t anfang = e & (kChunk - 1);
      const std::int32_t ende = std::min<std::int64_t>(A.b - (e - anfang), kChunk - 1);  // local, inclusive
      const SampleStore::Chunk* c = tr.Daten.chunk(A.t, chunk);
      e += ende - anfang + 1;
      if (c == nullptr) continue;  // never written: only empty entries
      const std::int32_t* pos = g.takte ? c->Takte.data() : c->Sekunden.data();
      const double* wert = c->Wert.data();
      // Ordinary samples of a listed chunk: positions and values are all there is to read.
      // The first index from i + 1 to bis whose position is hi or more, or bis. Positions one apart
      // put it hi - pos[i] entries on; otherwise gallop, then bisect.
      auto laufEnde = [&](std::int32_t i, std::int32_t bis, std::int64_t hi) {
        const std::int64_t vermutet = i + (hi - pos[i]);
        if (vermutet >= bis && pos[bis - 1] < hi) return bis;
        if (vermutet < bis && pos[vermutet] >= hi && pos[vermutet - 1] < hi)
          return static_cast<std::int32_t>(vermutet);
        std::int32_t schritt = 1, ende = i + 1;
        while (ende < bis && pos[ende] < hi) {
          ende = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{ende} + schritt, bis));
          schritt *= 2;
        }
        const std::int32_t ab = std::max(i + 1, ende - schritt);
        return static_cast<std::int32_t>(
            std::lower_bound(pos + ab, pos + ende, hi, [](std::int32_t a, std::int64_t h) { return a < h; }) -
            pos);
      };
      // With positions that never decrease, a column's run ends at the first position past it, and
      // only the values of the run need reading. Mostly the next run is the next column's: it is
      // closed and opened here without the general steps.
      auto sauberSortiert = [&](std::int32_t von, std::int32_t bis) {
        std::int32_t i = von;
        while (i < bis) {
          const std::int32_t p = pos[i];
          if (!(p >= op.lo && p < op.hi)) {
            if (!eintrag(p, wert[i], 0)) return false;
            ++i;
            continue;
          }
          double X = op.p.X, vmin = op.vmin, vmax = op.vmax;
          std::int64_t lo = op.lo, hi = op.hi;
          bool weiter = false;  // moved on by at least one column
          std::int32_t ende;
          for (;;) {
            ende = laufEnde(i, bis, hi);
            // The next runs' ends are read one each, far apart: fetch them before they are needed.
            __builtin_prefetch(pos + std::min<std::int64_t>(bis - 1, ende + 3 * std::int64_t{ende - i}));
            if (!reduziere(wert + i, ende - i, vmin, vmax)) return false;
            if (ende == bis || op.basis) break;
            const std::int32_t q = pos[ende];
            const std::int64_t hi2 = grenzen.ersteMit(X + 2);
            if (!(q >= hi && q < hi2)) break;
            std::int32_t yLo, yHi;
            double hl;
            if (!spaltenHoehen(vmin, vmax, wert[ende - 1], yLo, yHi, hl)) return false;
            out.push_back(Punkt{X, hl, yLo, yHi, 0});
            X += 1;
            lo = hi;
            hi = hi2;
            vmin = OffenerPunkt::kKeine;
            vmax = -OffenerPunkt::kKeine;
            weiter = true;
            i = ende;
          }
          if (weiter) {
            vorige = true;
            vorigeSpalte = X - 1;
            vorigesEnde = lo;
            op.p = Punkt{X, 0.0, 0, 0, 0};
            op.lo = lo;
            op.hi = hi;
          }
          op.vmin = vmin;
          op.vmax = vmax;
          op.vletzt = wert[ende - 1];
          i = ende;
        }
        return true;
      };
      auto sauber = [&](std::int32_t von, std::int32_t bis) {
        double vmin = op.vmin, vmax = op.vmax, vletzt = op.vletzt;
        std::int64_t lo = op.lo, hi = op.hi;
        for (std::int32_t i = von; i < bis; ++i) {
          const std::int32_t p = pos[i];
          const double v = wert[i];
          if (p >= lo && p < hi) [[likely]] {
            if (v != v) return false;
            vmin = v < vmin ? v : vmin;
            vmax = v > vmax ? v : vmax;
            vletzt = v;
            continue;
          }
          op.vmin = vmin;
          op.vmax = vmax;
          op.vletzt = vletzt;
          if (!eintrag(p, v, 0)) return false;
          vmin = op.vmin, vmax = op.vmax, vletzt = op.vletzt;
          lo = op.lo, hi = op.hi;
        }
        op.vmin = vmin;
        op.vmax = vmax;
        op.vletzt = vletzt;
        return true;
      };
      auto allgemein = [&](std::int32_t von, std::int32_t bis) {
        for (std::int32_t i = von; i < bis; ++i) {
          const std::int16_t status = c->Status[static_cast<std::size_t>(i)];
          if (status == 0 && c->Zeitpunkt[static_cast<std::size_t>(i)] == 0.0) continue;
          if (!eintrag(pos[i], wert[i], status)) return false;
        }
        return true;
      };
      const ChunkSummary* cs = uebersicht ? &chunkSummary(tr, *uebersicht, A.t, g.takte, chunk) : nullptr;
      if (cs == nullptr || cs->allgemein) {
        if (!allgemein(anfang, ende + 1)) return false;
        continue;
      }
      const std::int32_t stop = std::min(ende + 1, cs->belegt);  // the rest is empty
      std::int32_t i = anfang;
      auto b =
          std::lower_bound(cs->besondere.begin(), cs->besondere.end(), static_cast<std::uint16_t>(anfang));
      const bool sortiert = stop <= cs->sortedPrefix;
      auto ordentlich = [&](std::int32_t von, std::int32_t bis) {
        return sortiert ? sauberSortiert(von, bis) : sauber(von, bis);
      };
      for (; b != cs->besondere.end() && *b < stop; ++b) {
        if (!ordentlich(i, *b) || !allgemein(*b, *b + 1)) return false;
        i = *b + 1;
      }
      if (i < stop && !ordentlich(i, stop)) return false;
    }
  }
  if (!schliesse()) return false;
  P.n = static_cast<std::int32_t>(out.size()) - 1;
  out.resize(out.size() + 1);  // the slot after the last point, read by the horizontal stroke
  P.PunktMax = static_cast<std::int32_t>(out.size()) - 1;
  return true;
}

}  // namespace vorel::chart
