#include "chart/points_ahead.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "chart/fast_points.h"
#include "chart/geometry.h"
#include "chart/pixel_map.h"
#include "chart/summaries.h"

namespace vorel::chart {

namespace {

bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same(const Punkt& a, const Punkt& b) {
  return same(a.X, b.X) && same(a.Y, b.Y) && a.YMin == b.YMin && a.YMax == b.YMax && a.Status == b.Status;
}

bool same(const PlotGeometry& a, const PlotGeometry& b) {
  return a.BreitePixel == b.BreitePixel && a.HoehePixel == b.HoehePixel && same(a.ZeitBreite, b.ZeitBreite) &&
         same(a.Ueberlauf, b.Ueberlauf) && same(a.StartPixel, b.StartPixel) && a.rolling == b.rolling &&
         a.cycles == b.cycles;
}

PositionSummaries& field(RedrawCaches& caches, int t, bool cycles) {
  return caches.summaries[t][cycles ? 1 : 0];
}

// The least position from lo to hi that passes `test`, a test that flips once along the positions,
// from an estimate near it: or nothing where it lies farther off.
template <class Test>
std::optional<std::int64_t> threshold(double estimate, Test&& test) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::int64_t{lo} * -1;
  if (!(estimate > static_cast<double>(lo) && estimate < static_cast<double>(hi))) return std::nullopt;
  auto p = static_cast<std::int64_t>(estimate);
  for (int steps = 0; steps < 64; ++steps) {
    if (p > lo && test(p - 1))
      --p;
    else if (p < hi && !test(p))
      ++p;
    else
      return p;
  }
  return std::nullopt;
}

// The visible entries as visibleEntries finds them where it bisects, through the chunk summaries'
// first positions and one search in a chunk for each end: a bisection over millions of entries
// waits for memory some thirty times. Nothing where visibleEntries would not bisect or the window
// is unusual; the summaries must hold for the store. With knownOnly, also where the summaries do
// not yet know whether the range's positions never decrease.
std::optional<VisibleRange> quickRange(const Trend& tr, RedrawCaches& own, int t, const PlotGeometry& g,
                                       std::int32_t Von, std::int32_t Bis, bool knownOnly) {
  const std::int64_t last = std::int64_t{Bis} - 1;
  if (knownOnly) {  // where the summaries do not know yet, finding out reads every chunk
    const PositionSummaries& s = field(own, t, g.cycles);
    if (own.storeGeneration != tr.Daten.generation() ||
        own.storeResetGeneration != tr.Daten.resetGeneration() || s.askedFrom != Von || s.askedLast != last ||
        !s.askedNonDecreasing)
      return std::nullopt;
  }
  if (!(last - Von >= kSummaryMinRange) || g.BreitePixel <= 0 || !usableZeitBreite(g.ZeitBreite) || Von < 0 ||
      last > tr.Daten.Kapazitaet() || t < 0 || t >= SampleStore::kTrends || !std::isfinite(g.StartPixel) ||
      !nonDecreasing(own, tr.Daten, t, g.cycles, Von, static_cast<std::int32_t>(last)))
    return std::nullopt;
  auto wideLage = [&](std::int64_t p) {
    return static_cast<double>(p * g.BreitePixel) / g.ZeitBreite - g.StartPixel;
  };
  const auto from = threshold(std::ceil(g.StartPixel * g.ZeitBreite / g.BreitePixel),
                              [&](std::int64_t p) { return wideLage(p) >= 0; });
  const auto beyond = threshold(std::floor((g.StartPixel + g.BreitePixel) * g.ZeitBreite / g.BreitePixel),
                                [&](std::int64_t p) { return wideLage(p) > g.BreitePixel; });
  if (!from || !beyond) return std::nullopt;
  const PositionSummaries& s = field(own, t, g.cycles);
  const auto end = static_cast<std::int32_t>(last);
  std::int32_t a = firstEntryAt(tr.Daten, s, t, g.cycles, Von, end - 1, *from);
  a = a - 2 < Von ? Von : a - 2;
  std::int32_t b = firstEntryAt(tr.Daten, s, t, g.cycles, a, end - 1, *beyond);
  if (b < end) ++b;
  return VisibleRange{a, b, true};
}

}  // namespace

void PointsAhead::start(Trend& tr, RedrawCaches& caches, const Ask& ask) {
  if (ask.t < kFirst || ask.t > kLast) return;
  Build& b = builds_[static_cast<std::size_t>(ask.t - kFirst)];
  if (b.started) return;
  b.ask = ask;
  b.resetGeneration = tr.Daten.resetGeneration();
  b.generation = tr.Daten.generation();
  b.own.storeResetGeneration = caches.storeResetGeneration;
  b.own.storeGeneration = caches.storeGeneration;
  b.built = b.described = b.inParts = false;
  std::swap(field(b.own, ask.t, ask.geo.cycles), field(caches, ask.t, ask.geo.cycles));
  b.started = true;
  b.done.store(false);
  tr.Daten.setConcurrentReaders(this);
  const Trend& reader = tr;
  bool taken = false;
  try {
    // Where the summaries know the range's order, the parts are queued from here: no worker need
    // wake first to find them.
    taken = pool_.start() &&
            (startParts(reader, b, true) || pool_.post(ask.t, [this, &reader, &b] { prepare(reader, b); }));
  } catch (...) {  // before anything was queued
  }
  if (!taken) {
    b.done.store(true);
    finish(b, caches, tr.Daten);
  }
}

PointRequest PointsAhead::requestOf(const Build& b) const {
  return PointRequest{b.ask.t,   &b.ask.geo, b.ask.ScalaMin,   b.ask.Spanne,
                      b.range.a, b.range.b,  b.ask.errorsApart};
}

void PointsAhead::prepare(const Trend& tr, Build& b) {
  try {
    const Ask& ask = b.ask;
    if (startParts(tr, b, false)) return;
    b.P.slots.assign(501, Punkt{});
    b.P.PunktMax = 500;
    b.P.n = 0;
    if (ask.hasCarried) {
      b.P.slots[0] = ask.carried;
      b.P.n = 1;
    }
    b.range = visibleEntries(tr, b.own, ask.t, ask.geo, ask.Von, ask.Bis);
    b.built = buildPointsFast(
        tr.Daten, requestOf(b), b.own, [] { return false; }, b.P);
  } catch (...) {
    b.built = false;  // the trend's own build meets the same failure and reports it
  }
  conclude(tr, b);
}

bool PointsAhead::startParts(const Trend& tr, Build& b, bool knownOnly) {
  const Ask& ask = b.ask;
  const std::optional<VisibleRange> quick =
      partEntries_ > 0 ? quickRange(tr, b.own, ask.t, ask.geo, ask.Von, ask.Bis, knownOnly) : std::nullopt;
  if (!quick || std::int64_t{quick->b} - quick->a + 1 < 2 * std::int64_t{partEntries_}) return false;
  b.range = *quick;
  const auto entries = std::int64_t{b.range.b} - b.range.a + 1;
  const int parts = static_cast<int>(std::min<std::int64_t>(kMaxParts, entries / partEntries_));
  b.partCount =
      1 + cutColumns(tr.Daten, requestOf(b), ask.hasCarried ? &ask.carried : nullptr, parts, b.cuts.data());
  if (b.partCount < 2) return false;
  b.inParts = true;
  b.rangeAgrees = false;
  b.partsLeft.store(b.partCount + 1);
  // Once the last job has run, b is the caller's again: nothing of it is read after.
  const int n = b.partCount, rank = ask.t;
  for (int k = 0; k < n; ++k)
    if (!pool_.post(rank, [this, &tr, &b, k] { buildPart(tr, b, k); })) buildPart(tr, b, k);
  if (!pool_.post(rank, [this, &tr, &b] { checkRange(tr, b); })) checkRange(tr, b);
  return true;
}

void PointsAhead::checkRange(const Trend& tr, Build& b) {
  // Beside the parts, visibleEntries' own search: it is what the trend asks with, and it leaves
  // the entries it reads in the caches for the trend's own search.
  try {
    const Ask& ask = b.ask;
    const VisibleRange range = visibleEntries(tr, b.own, ask.t, ask.geo, ask.Von, ask.Bis);
    b.rangeAgrees = range.a == b.range.a && range.b == b.range.b && range.bisected;
  } catch (...) {
    b.rangeAgrees = false;
  }
  if (b.partsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) join(tr, b);
}

void PointsAhead::buildPart(const Trend& tr, Build& b, int k) {
  Part& part = b.parts[static_cast<std::size_t>(k)];
  part.built = false;
  try {
    const Ask& ask = b.ask;
    PointRequest request = requestOf(b);
    const PositionSummaries& s = field(b.own, ask.t, ask.geo.cycles);
    const ColumnMap columns{ask.geo.BreitePixel, ask.geo.ZeitBreite};
    auto cutEntry = [&](int cut) {
      return firstEntryAt(tr.Daten, s, ask.t, ask.geo.cycles, b.range.a + 1, b.range.b,
                          columns.firstWith(b.cuts[static_cast<std::size_t>(cut)]));
    };
    if (k > 0) request.a = cutEntry(k - 1);
    if (k + 1 < b.partCount) request.b = cutEntry(k) - 1;
    part.built = buildPointsPart(tr.Daten, request, s, part.starts,
                                 k == 0 && ask.hasCarried ? &ask.carried : nullptr, part.out);
  } catch (...) {
    part.built = false;
  }
  if (b.partsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) join(tr, b);
}

void PointsAhead::join(const Trend& tr, Build& b) {
  try {
    std::vector<Punkt>& out = b.P.slots;
    out.clear();
    b.P.n = 0;
    b.built = b.rangeAgrees;
    for (int k = 0; k < b.partCount && b.built; ++k) {
      const Part& part = b.parts[static_cast<std::size_t>(k)];
      b.built = part.built;
      out.insert(out.end(), part.out.begin(), part.out.end());
    }
    b.P.n = static_cast<std::int32_t>(out.size()) - 1;
    out.resize(out.size() + 1);  // the slot after the last point, read by the horizontal stroke
    b.P.PunktMax = static_cast<std::int32_t>(out.size()) - 1;
  } catch (...) {
    b.built = false;
  }
  conclude(tr, b);
}

void PointsAhead::conclude(const Trend& tr, Build& b) {
  try {
    const Ask& ask = b.ask;
    if (ask.describeLast >= kSummaryMinRange) {
      describeChunks(tr.Daten, summaries(b.own, tr.Daten, ask.t, ask.geo.cycles), ask.t, ask.geo.cycles,
                     ask.describeLast);
      b.described = true;
    }
  } catch (...) {
    b.described = false;
  }
  b.done.store(true, std::memory_order_release);
  b.done.notify_all();
}

void PointsAhead::waitFor(const Build& b) {
  while (!b.done.load(std::memory_order_acquire)) b.done.wait(false, std::memory_order_acquire);
}

void PointsAhead::finish(Build& b, RedrawCaches& caches, const SampleStore& store) {
  if (!b.started) return;
  // In a child forked meanwhile the workers are the parent's: what they wrote may be half done.
  bool whole = true;
  if (pool_.forked()) {
    whole = b.done.load(std::memory_order_acquire);
  } else {
    while (!b.done.load(std::memory_order_acquire) && pool_.runQueued(b.ask.t)) {
    }
    waitFor(b);
  }
  b.started = false;
  PositionSummaries& mine = field(caches, b.ask.t, b.ask.geo.cycles);
  std::swap(field(b.own, b.ask.t, b.ask.geo.cycles), mine);
  if (!whole) {
    mine = PositionSummaries();
    b.built = b.described = false;
  }
  // Chunk summaries carry their chunks' generations; the asked range holds for one store state.
  if (store.generation() != b.generation || store.resetGeneration() != b.resetGeneration) {
    mine.askedFrom = mine.askedLast = mine.describedLast = -1;
    b.built = false;
  }
  field(b.own, b.ask.t, b.ask.geo.cycles) = PositionSummaries();
}

void PointsAhead::settle(int t, RedrawCaches& caches, SampleStore& store) {
  if (t >= kFirst && t <= kLast) finish(builds_[static_cast<std::size_t>(t - kFirst)], caches, store);
}

bool PointsAhead::take(const PointRequest& request, const std::function<bool()>& stopRequested, Punkte& P) {
  if (request.t < kFirst || request.t > kLast) return false;
  Build& b = builds_[static_cast<std::size_t>(request.t - kFirst)];
  const Ask& ask = b.ask;
  const bool carried = P.n == 1;
  if (b.started || !b.built || ask.t != request.t || !same(*request.g, ask.geo) ||
      !same(request.ScalaMin, ask.ScalaMin) || !same(request.Spanne, ask.Spanne) || request.a != b.range.a ||
      request.b != b.range.b || request.errorsApart != ask.errorsApart || carried != ask.hasCarried ||
      (carried && !same(P.slots[0], ask.carried)))
    return false;
  b.built = false;
  if (stopRequested()) return false;
  P.slots.swap(b.P.slots);
  P.n = b.P.n;
  P.PunktMax = b.P.PunktMax;
  ++given_;
  if (b.inParts) ++givenInParts_;
  return true;
}

bool PointsAhead::described(int t, std::int32_t last, const SampleStore& store) const {
  if (t < kFirst || t > kLast) return false;
  const Build& b = builds_[static_cast<std::size_t>(t - kFirst)];
  return !b.started && b.described && b.ask.t == t && b.ask.describeLast == last &&
         store.generation() == b.generation && store.resetGeneration() == b.resetGeneration;
}

void PointsAhead::finishAll(RedrawCaches& caches, SampleStore& store) {
  store.setConcurrentReaders(nullptr);
  for (Build& b : builds_) {
    finish(b, caches, store);
    b.built = false;
  }
}

void PointsAhead::finishReading() noexcept {
  if (pool_.forked()) return;
  for (Build& b : builds_)
    if (b.started) waitFor(b);
}

}  // namespace vorel::chart
