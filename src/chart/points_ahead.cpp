#include "chart/points_ahead.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "chart/fast_points.h"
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
  std::swap(b.own.summaries[ask.t][ask.geo.cycles ? 1 : 0], field(caches, ask.t, ask.geo.cycles));
  b.started = true;
  b.done.store(false);
  tr.Daten.setConcurrentReaders(this);
  const Trend& reader = tr;
  bool taken = false;
  try {
    taken = pool_.start() && pool_.post(ask.t, [this, &reader, &b] { prepare(reader, b); });
  } catch (const std::bad_alloc&) {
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
    b.range = visibleEntries(tr, b.own, ask.t, ask.geo, ask.Von, ask.Bis);
    b.P.slots.assign(501, Punkt{});
    b.P.PunktMax = 500;
    b.P.n = 0;
    if (ask.hasCarried) {
      b.P.slots[0] = ask.carried;
      b.P.n = 1;
    }
    const PointRequest request = requestOf(b);
    // Bisected: the positions of the range never decrease, and its chunks are described.
    const std::int64_t entries = std::int64_t{b.range.b} - b.range.a + 1;
    if (b.range.bisected && partEntries_ > 0 && entries >= 2 * std::int64_t{partEntries_}) {
      const int parts = static_cast<int>(std::min<std::int64_t>(kMaxParts, entries / partEntries_));
      b.partCount =
          1 + cutColumns(tr.Daten, request, ask.hasCarried ? &ask.carried : nullptr, parts, b.cuts.data());
      if (b.partCount > 1) {
        b.inParts = true;
        b.partsLeft.store(b.partCount);
        // Once the last part has run, b is the caller's again: nothing of it is read after.
        const int n = b.partCount, rank = ask.t;
        for (int k = 0; k < n; ++k)
          if (!pool_.post(rank, [this, &tr, &b, k] { buildPart(tr, b, k); })) buildPart(tr, b, k);
        return;
      }
    }
    b.built = buildPointsFast(
        tr.Daten, request, b.own, [] { return false; }, b.P);
  } catch (...) {
    b.built = false;  // the trend's own build meets the same failure and reports it
  }
  conclude(tr, b);
}

void PointsAhead::buildPart(const Trend& tr, Build& b, int k) {
  Part& part = b.parts[static_cast<std::size_t>(k)];
  part.built = false;
  try {
    const Ask& ask = b.ask;
    PointRequest request = requestOf(b);
    const PositionSummaries& s = b.own.summaries[ask.t][ask.geo.cycles ? 1 : 0];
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
    b.built = true;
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
      PositionSummaries& s = summaries(b.own, tr.Daten, ask.t, ask.geo.cycles);
      for (std::int32_t c = 0; c <= ask.describeLast / SampleStore::kChunkSize; ++c)
        chunkSummary(tr.Daten, s, ask.t, ask.geo.cycles, c);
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
  if (pool_.forked())
    whole = b.done.load(std::memory_order_acquire);
  else
    waitFor(b);
  b.started = false;
  PositionSummaries& mine = field(caches, b.ask.t, b.ask.geo.cycles);
  std::swap(b.own.summaries[b.ask.t][b.ask.geo.cycles ? 1 : 0], mine);
  if (!whole) {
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
