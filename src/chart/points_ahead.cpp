#include "chart/points_ahead.h"

#include <bit>
#include <utility>

#include "chart/fast_points.h"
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
  b.built = b.described = false;
  std::swap(b.own.summaries[ask.t][ask.geo.cycles ? 1 : 0], field(caches, ask.t, ask.geo.cycles));
  b.started = true;
  tr.Daten.setConcurrentReaders(this);
  bool taken = false;
  try {
    const Trend& reader = tr;
    taken = pool_.run(ask.t - kFirst, [&reader, &b] { run(reader, b); });
  } catch (const std::bad_alloc&) {
  }
  if (!taken) finish(b, caches, tr.Daten);
}

void PointsAhead::run(const Trend& tr, Build& b) {
  try {
    const Ask& ask = b.ask;
    b.range = visibleEntries(tr, b.own, ask.t, ask.geo, ask.Von, ask.Bis);
    b.P.slots.assign(501, Punkt{});
    b.P.PunktMax = 500;
    b.P.n = 0;
    if (ask.hasCarried) {
      b.P.slots[0] = ask.carried;
      b.P.n = 1;
    }
    const PointRequest request{ask.t,     &ask.geo,  ask.ScalaMin,   ask.Spanne,
                               b.range.a, b.range.b, ask.errorsApart};
    b.built = buildPointsFast(
        tr.Daten, request, b.own, [] { return false; }, b.P);
    if (ask.describeLast >= kSummaryMinRange) {
      PositionSummaries& s = summaries(b.own, tr.Daten, ask.t, ask.geo.cycles);
      for (std::int32_t c = 0; c <= ask.describeLast / SampleStore::kChunkSize; ++c)
        chunkSummary(tr.Daten, s, ask.t, ask.geo.cycles, c);
      b.described = true;
    }
  } catch (...) {
    b.built = false;  // the trend's own build meets the same failure and reports it
  }
}

void PointsAhead::finish(Build& b, RedrawCaches& caches, const SampleStore& store) {
  if (!b.started) return;
  const bool whole = pool_.wait(b.ask.t - kFirst);
  b.started = false;
  PositionSummaries& mine = field(caches, b.ask.t, b.ask.geo.cycles);
  std::swap(b.own.summaries[b.ask.t][b.ask.geo.cycles ? 1 : 0], mine);
  if (!whole) {
    // Cut off by a fork: its summaries and points may be half written.
    mine = PositionSummaries();
    b.built = b.described = false;
  }
  // Chunk summaries carry their chunks' generations; the asked range holds for one store state.
  if (store.generation() != b.generation || store.resetGeneration() != b.resetGeneration) {
    mine.askedFrom = mine.askedLast = -1;
    b.built = false;
  }
  b.own.summaries[b.ask.t][b.ask.geo.cycles ? 1 : 0] = PositionSummaries();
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
  for (Build& b : builds_)
    if (b.started) pool_.wait(b.ask.t - kFirst);
}

}  // namespace vorel::chart
