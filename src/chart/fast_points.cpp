#include "chart/fast_points.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "chart/pixel_map.h"
#include "chart/rounding.h"
#include "chart/summaries.h"
#include "chart/value_index.h"
#include "chart/value_range.h"

namespace vorel::chart {

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// ColumnMap::firstWith through the table of a window's column starts, which it extends.
class ColumnStarts {
 public:
  static constexpr std::size_t kMaxColumns = 1 << 16;

  ColumnStarts(const ColumnMap& columns, ColumnStartTable& table) : columns_(columns), table_(table) {
    assert(table.BreitePixel == columns.BreitePixel && table.ZeitBreite == columns.ZeitBreite);
  }
  std::int64_t firstWith(double target) {
    if (target == lastTarget_) return lastStart_;  // a column's end is asked again as the next one's start
    lastStart_ = lookUp(target);
    lastTarget_ = target;
    return lastStart_;
  }

 private:
  std::int64_t lookUp(double target) {
    if (!std::isfinite(target)) return columns_.firstWith(target);
    if (table_.starts.empty()) table_.firstColumn = target;
    const double k = target - table_.firstColumn;
    const std::size_t n = table_.starts.size();
    if (k >= 0 && k < static_cast<double>(n)) return table_.starts[static_cast<std::size_t>(k)];
    const std::int64_t e = columns_.firstWith(target);
    if (k == static_cast<double>(n) && n < kMaxColumns) table_.starts.push_back(e);
    return e;
  }

  const ColumnMap& columns_;
  ColumnStartTable& table_;
  double lastTarget_ = std::numeric_limits<double>::quiet_NaN();
  std::int64_t lastStart_ = 0;
};

// The first index from i + 1 to end whose position is hi or more, or end, in positions that
// never decrease, pos[i] (= posI) being below hi and pos[end - 1] being lastPos: the caller often
// knows both without reading them. Interpolated from the density of the rest, which is exact for
// positions one apart and a step or two away for several entries a position; otherwise gallop,
// then bisect.
// The value before the run's end is read next: asked for beside the positions, the two reads from
// memory overlap.
std::int32_t runEnd(const std::int32_t* pos, const double* value, std::int32_t i, std::int32_t end,
                    std::int64_t hi, std::int32_t posI, std::int32_t lastPos) {
  assert(pos[i] == posI && pos[end - 1] == lastPos);
  if (lastPos < hi) return end;
  const std::int64_t rest = std::int64_t{lastPos} - posI;
  if (rest > 0) {
    std::int64_t e = i + (hi - posI) * (end - 1 - i) / rest;
    e = std::clamp<std::int64_t>(e, i + 1, end - 1);
    __builtin_prefetch(value + e - 1);
    for (int steps = 0; steps < 16; ++steps) {
      if (pos[e - 1] >= hi && e > i + 1)
        --e;
      else if (pos[e] < hi)
        ++e;
      else
        return static_cast<std::int32_t>(e);
    }
  }
  std::int32_t step = 1, probe = i + 1;
  while (probe < end && pos[probe] < hi) {
    probe = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{probe} + step, end));
    step *= 2;
  }
  const std::int32_t from = std::max(i + 1, probe - step);
  return static_cast<std::int32_t>(
      std::lower_bound(pos + from, pos + probe, hi, [](std::int32_t a, std::int64_t h) { return a < h; }) -
      pos);
}

// Reduces entries to points, one open column at a time: ordinary samples of the open column only
// widen its value range (heights rise or fall with the value, so the extremes give the point's
// rounded range); any other entry closes it. Every method returns false where the step-wise
// build would fail.
class ColumnReducer {
 public:
  ColumnReducer(const ColumnMap& columns, ColumnStarts& starts, const HeightMap& heights,
                std::vector<Punkt>& out, bool errorsApart = false)
      : columns_(columns),
        starts_(starts),
        heights_(heights),
        reciprocal_(1.0 / heights.Spanne),
        out_(out),
        errorsApart_(errorsApart) {}

  // The point carried in from the call before: an ordinary one stays open for its column's samples.
  bool carry(const Punkt& p) {
    if (!std::isfinite(p.X) || p.X != std::floor(p.X)) return false;
    if (p.Status == 0)
      open(p, true);
    else
      out_.push_back(p);
    return true;
  }

  // Any entry that is not empty.
  bool add(std::int32_t pos, double v, std::int16_t status) {
    if (v != v) return false;
    double X;
    if (pos >= open_.lo && pos < open_.hi) {
      X = open_.p.X;
      if (!(errorsApart_ && (status == 57 || status == 66))) gather(v);
      if (status == 0) return true;
      // A sample with a status joins the open point and then stands as a point of its own.
      if (!close()) return false;
    } else {
      if (!close()) return false;
      // Mostly the column after the last one.
      X = hasPrevious_ && pos >= previousEnd_ && pos < starts_.firstWith(previousColumn_ + 2)
              ? previousColumn_ + 1
              : columns_.of(pos);
      if (status == 0) {
        open(Punkt{X, 0.0, 0, 0, 0}, false);
        gather(v);
        return true;
      }
    }
    double h;
    std::int32_t r;
    if (!heights_.of(v, h) || !roundToInt32(h, r)) return false;
    out_.push_back(Punkt{X, h, r, r, status});
    return true;
  }

  // Ordinary samples from..end - 1, in any order of positions.
  bool addOrdinary(const std::int32_t* pos, const double* value, std::int32_t from, std::int32_t end) {
    double vmin = open_.vmin, vmax = open_.vmax, vlast = open_.vlast;
    std::int64_t lo = open_.lo, hi = open_.hi;
    for (std::int32_t i = from; i < end; ++i) {
      const std::int32_t p = pos[i];
      const double v = value[i];
      if (p >= lo && p < hi) [[likely]] {
        if (v != v) return false;
        vmin = v < vmin ? v : vmin;
        vmax = v > vmax ? v : vmax;
        vlast = v;
        continue;
      }
      open_.vmin = vmin;
      open_.vmax = vmax;
      open_.vlast = vlast;
      if (!add(p, v, 0)) return false;
      vmin = open_.vmin, vmax = open_.vmax, vlast = open_.vlast;
      lo = open_.lo, hi = open_.hi;
    }
    open_.vmin = vmin;
    open_.vmax = vmax;
    open_.vlast = vlast;
    return true;
  }

  // Ordinary samples from..end - 1 whose positions never decrease, the first at firstPos and the
  // last at lastPos: a column's run ends at the first position past it, and only the values of the
  // run need reading. Mostly the next run is the next column's: it is closed and opened here
  // without the general steps.
  // With a min/max index of the chunk, a long run reads the extremes of its whole blocks, and the
  // partial blocks at its ends wait for the column's close: most lie inside the column's range
  // then and are never read.
  // The value at end - 1 is *knownLast where the caller knows it (null otherwise).
  bool addOrdinarySorted(const std::int32_t* pos, const double* value, const double* index, std::int32_t from,
                         std::int32_t end, std::int32_t firstPos, std::int32_t lastPos,
                         const double* knownLast) {
    assert(std::is_sorted(pos + from, pos + end) && pos[from] == firstPos && pos[end - 1] == lastPos);
    std::int32_t i = from, p = firstPos;
    while (i < end) {
      if (!(p >= open_.lo && p < open_.hi)) {
        if (!add(p, value[i], 0)) return false;
        if (++i < end) p = pos[i];
        continue;
      }
      double X = open_.p.X, vmin = open_.vmin, vmax = open_.vmax;
      std::int64_t lo = open_.lo, hi = open_.hi;
      bool movedOn = false;  // by at least one column
      std::int32_t runStop;
      for (;;) {
        runStop = runEnd(pos, value, i, end, hi, p, lastPos);
        assert(pos[runStop - 1] < hi && (runStop == end || pos[runStop] >= hi));
        if (!widenRun(value, index, i, runStop, vmin, vmax)) return false;
        if (runStop == end || open_.carried) break;
        const std::int32_t q = pos[runStop];
        const std::int64_t hi2 = starts_.firstWith(X + 2);
        if (!(q >= hi && q < hi2)) break;
        std::int32_t yLo, yHi;
        double hLast;
        if (!resolveEdges(vmin, vmax) || !columnHeights(vmin, vmax, value[runStop - 1], yLo, yHi, hLast))
          return false;
        out_.push_back(Punkt{X, hLast, yLo, yHi, 0});
        X += 1;
        lo = hi;
        hi = hi2;
        vmin = kNone;
        vmax = -kNone;
        movedOn = true;
        i = runStop;
        p = q;
      }
      if (movedOn) {
        hasPrevious_ = true;
        previousColumn_ = X - 1;
        previousEnd_ = lo;
        open_.p = Punkt{X, 0.0, 0, 0, 0};
        open_.lo = lo;
        open_.hi = hi;
      }
      open_.vmin = vmin;
      open_.vmax = vmax;
      open_.vlast = runStop == end && knownLast != nullptr ? *knownLast : value[runStop - 1];
      i = runStop;
      if (i < end) p = pos[i];
    }
    return true;
  }

  // A chunk all of whose entries are ordinary samples within the open column only widens it: its
  // extremes and last value stand for them. False where the column does not cover the chunk.
  bool absorb(const ChunkSummary& s) {
    if (!s.plain || !open_.isOpen || !(s.first >= open_.lo && s.lastSorted < open_.hi)) return false;
    open_.vmin = s.valueMin < open_.vmin ? s.valueMin : open_.vmin;
    open_.vmax = s.valueMax > open_.vmax ? s.valueMax : open_.vmax;
    open_.vlast = s.lastValue;
    return true;
  }

  // Closes the open column, if any, into a point.
  bool close() {
    if (!open_.isOpen) return true;
    open_.isOpen = false;
    hasPrevious_ = true;
    previousColumn_ = open_.p.X;
    previousEnd_ = open_.hi;
    open_.lo = open_.hi = 0;
    if (!resolveEdges(open_.vmin, open_.vmax)) return false;
    if (open_.vmin <= open_.vmax) {
      double hLast;
      std::int32_t lo, hi;
      if (!columnHeights(open_.vmin, open_.vmax, open_.vlast, lo, hi, hLast)) return false;
      // Built whole rather than patched in open_.p: a wide read of fields just written narrowly stalls.
      out_.push_back(Punkt{open_.p.X, hLast, open_.carried ? std::min(open_.p.YMin, lo) : lo,
                           open_.carried ? std::max(open_.p.YMax, hi) : hi, open_.p.Status});
      return true;
    }
    out_.push_back(open_.p);
    return true;
  }

 private:
  // The values of values[from, end) into the range; through the index for a long run, whose edges
  // then wait in the open column.
  bool widenRun(const double* values, const double* index, std::int32_t from, std::int32_t end, double& vmin,
                double& vmax) {
    if (index == nullptr || end - from < kIndexedRun)
      return widenRange(values + from, end - from, vmin, vmax);
    ValueEdge head, tail;
    if (!widenWholeBlocks(values, index, from, end, vmin, vmax, head, tail)) return false;
    return defer(head, vmin, vmax) && defer(tail, vmin, vmax);
  }
  bool defer(const ValueEdge& e, double& vmin, double& vmax) {
    if (e.from == e.end) return true;
    if (open_.edges == kMaxEdges) return e.widen(vmin, vmax);
    open_.edge[open_.edges++] = e;
    return true;
  }
  // Reads the waiting edges that the column's range does not cover.
  bool resolveEdges(double& vmin, double& vmax) {
    for (int k = 0; k < open_.edges; ++k)
      if (!open_.edge[k].widen(vmin, vmax)) return false;
    open_.edges = 0;
    return true;
  }
  void open(const Punkt& p, bool carried) {
    open_.isOpen = true;
    open_.p = p;
    open_.carried = carried;
    open_.vmin = kNone;
    open_.vmax = -kNone;
    open_.lo = hasPrevious_ && p.X == previousColumn_ + 1 ? previousEnd_ : starts_.firstWith(p.X);
    open_.hi = starts_.firstWith(p.X + 1);
  }
  void gather(double v) {
    if (v < open_.vmin) open_.vmin = v;
    if (v > open_.vmax) open_.vmax = v;
    open_.vlast = v;
  }
  // The rounded heights of a column's extremes, lowest first, and the height of its last value.
  bool columnHeights(double vmin, double vmax, double vlast, std::int32_t& lo, std::int32_t& hi,
                     double& hLast) const {
    std::int32_t r1, r2;
    if (!heights_.roundedOf(vmin, reciprocal_, r1) || !heights_.roundedOf(vmax, reciprocal_, r2) ||
        !heights_.of(vlast, hLast))
      return false;
    lo = std::min(r1, r2);
    hi = std::max(r1, r2);
    return true;
  }

  // The point that later samples of its column still join, and the range of their values.
  struct OpenColumn {
    bool isOpen = false;
    Punkt p;
    bool carried = false;  // p's heights stand; samples widen them
    double vmin = kNone, vmax = -kNone, vlast = 0;
    std::int64_t lo = 0, hi = 0;  // the positions of p's column; empty when none is open
    // Edges of runs not yet read (widenRun): they only widen the range, so they count at the close.
    ValueEdge edge[4];
    int edges = 0;
  };
  static constexpr int kMaxEdges = 4;

  const ColumnMap& columns_;
  ColumnStarts& starts_;
  const HeightMap& heights_;
  const double reciprocal_;
  std::vector<Punkt>& out_;
  const bool errorsApart_;
  OpenColumn open_;
  // The last closed column and where the next one begins: columns mostly follow one another.
  bool hasPrevious_ = false;
  double previousColumn_ = 0;
  std::int64_t previousEnd_ = 0;
};

// The entries from..last (local indices, both included) of one chunk into the reducer. With a
// summary, ordinary samples run through the reducer's loops for ordinary samples, and only the
// listed special entries and the empty tail are treated one by one.
bool scanChunk(const SampleStore::Chunk& c, const ChunkSummary* summary, bool cycles, std::int32_t from,
               std::int32_t last, ColumnReducer& reducer) {
  const std::int32_t* pos = cycles ? c.Takte.data() : c.Sekunden.data();
  const double* value = c.Wert.data();
  auto oneByOne = [&](std::int32_t i, std::int32_t end) {
    for (; i < end; ++i) {
      const std::int16_t status = c.Status[static_cast<std::size_t>(i)];
      if (status == 0 && c.Zeitpunkt[static_cast<std::size_t>(i)] == 0.0) continue;  // empty
      if (!reducer.add(pos[i], value[i], status)) return false;
    }
    return true;
  };
  if (summary == nullptr || summary->tooManySpecial) return oneByOne(from, last + 1);

  const std::int32_t stop = std::min(last + 1, summary->occupiedEnd);  // the rest is empty
  const bool sorted = stop <= summary->sortedPrefix;
  const double* index = summary->valueIndex.empty() ? nullptr : summary->valueIndex.data();
  // The summary knows the positions at the chunk's start and at the end of its sorted prefix, and
  // the chunk's last value: a run from or to there need not read them.
  auto ordinary = [&](std::int32_t i, std::int32_t end) {
    if (i >= end) return true;
    if (!sorted) return reducer.addOrdinary(pos, value, i, end);
    return reducer.addOrdinarySorted(pos, value, index, i, end, i == 0 ? summary->first : pos[i],
                                     end == summary->sortedPrefix ? summary->lastSorted : pos[end - 1],
                                     end == SampleStore::kChunkSize ? &summary->lastValue : nullptr);
  };
  std::int32_t i = from;
  auto s =
      std::lower_bound(summary->special.begin(), summary->special.end(), static_cast<std::uint16_t>(from));
  for (; s != summary->special.end() && *s < stop; ++s) {
    if (!ordinary(i, *s) || !oneByOne(*s, *s + 1)) return false;
    i = *s + 1;
  }
  return i >= stop || ordinary(i, stop);
}

// Entries a..b into the reducer, chunk by chunk, each with the summary summaryOf gives (or null).
template <class SummaryOf>
bool reduceEntries(const SampleStore& store, int t, bool cycles, std::int32_t a, std::int32_t b,
                   SummaryOf&& summaryOf, ColumnReducer& reducer) {
  constexpr std::int32_t kChunk = SampleStore::kChunkSize;
  for (std::int32_t e = a; e <= b;) {
    const std::int32_t chunk = e >> SampleStore::kChunkShift;
    const std::int32_t from = e & (kChunk - 1);
    const std::int32_t last = std::min<std::int64_t>(b - (e - from), kChunk - 1);  // local, inclusive
    const SampleStore::Chunk* c = store.chunk(t, chunk);
    e += last - from + 1;
    if (c == nullptr) continue;  // never written: only empty entries
    const ChunkSummary* summary = summaryOf(chunk);
    if (summary != nullptr && from == 0 && last == kChunk - 1 && reducer.absorb(*summary)) continue;
    if (!scanChunk(*c, summary, cycles, from, last, reducer)) return false;
  }
  return true;
}

bool usableRequest(const PointRequest& request) {
  const PlotGeometry& g = *request.g;
  if (!std::isfinite(request.Spanne) || request.Spanne == 0.0 || !std::isfinite(request.ScalaMin))
    return false;
  if (!usableZeitBreite(g.ZeitBreite) || g.BreitePixel < 0) return false;
  return 2147483648.0 / g.ZeitBreite < 4.0e15;  // columns beyond exact integers otherwise
}

std::int32_t positionOf(const SampleStore::Chunk* c, bool cycles, std::int32_t local) {
  if (c == nullptr) return 0;
  return (cycles ? c->Takte : c->Sekunden)[static_cast<std::size_t>(local)];
}

}  // namespace

bool buildPointsFast(const SampleStore& store, const PointRequest& request, RedrawCaches& caches,
                     const std::function<bool()>& stopRequested, Punkte& P) {
  if (!usableRequest(request)) return false;
  const PlotGeometry& g = *request.g;
  const ColumnMap columns{g.BreitePixel, g.ZeitBreite};
  caches.dropStale(g.BreitePixel, g.ZeitBreite);
  ColumnStarts starts(columns, caches.columnStarts);
  const HeightMap heights{request.ScalaMin, request.Spanne, static_cast<double>(g.HoehePixel)};

  std::vector<Punkt>& out = P.slots;
  const bool carried = P.n == 1;
  const Punkt first = out[0];
  out.clear();
  ColumnReducer reducer(columns, starts, heights, out, request.errorsApart);
  if (carried && !reducer.carry(first)) return false;

  const bool summarised = std::int64_t{request.b} - request.a >= kSummaryMinRange;
  PositionSummaries* s = summarised ? &summaries(caches, store, request.t, g.cycles) : nullptr;
  auto summaryOf = [&](std::int32_t chunk) -> const ChunkSummary* {
    if (s == nullptr) return nullptr;
    const ChunkSummary* summary = &chunkSummary(store, *s, request.t, g.cycles, chunk);
    assert(summary->generation == store.chunkGeneration(request.t, chunk) &&
           caches.storeResetGeneration == store.resetGeneration());
    return summary;
  };
  if (!stopRequested() &&
      !reduceEntries(store, request.t, g.cycles, request.a, request.b, summaryOf, reducer))
    return false;
  if (!reducer.close()) return false;
  P.n = static_cast<std::int32_t>(out.size()) - 1;
  out.resize(out.size() + 1);  // the slot after the last point, read by the horizontal stroke
  P.PunktMax = static_cast<std::int32_t>(out.size()) - 1;
  return true;
}

bool buildPointsPart(const SampleStore& store, const PointRequest& request, const PositionSummaries& s,
                     ColumnStartTable& startTable, const Punkt* carried, std::vector<Punkt>& out) {
  out.clear();
  if (!usableRequest(request)) return false;
  const PlotGeometry& g = *request.g;
  const ColumnMap columns{g.BreitePixel, g.ZeitBreite};
  startTable.keepFor(g.BreitePixel, g.ZeitBreite);
  ColumnStarts starts(columns, startTable);
  const HeightMap heights{request.ScalaMin, request.Spanne, static_cast<double>(g.HoehePixel)};
  ColumnReducer reducer(columns, starts, heights, out, request.errorsApart);
  if (carried != nullptr && !reducer.carry(*carried)) return false;
  // Only summaries that describe their chunks now; a chunk without one is read entry by entry.
  auto summaryOf = [&](std::int32_t chunk) { return currentSummary(store, s, request.t, chunk); };
  return reduceEntries(store, request.t, g.cycles, request.a, request.b, summaryOf, reducer) &&
         reducer.close();
}

std::int32_t firstEntryAt(const SampleStore& store, const PositionSummaries& s, int t, bool cycles,
                          std::int32_t from, std::int32_t last, std::int64_t at) {
  constexpr std::int32_t kChunk = SampleStore::kChunkSize;
  if (from > last) return from;
  const std::int32_t firstChunk = from >> SampleStore::kChunkShift,
                     lastChunk = last >> SampleStore::kChunkShift;
  // The last chunk after the first whose first position lies below `at`, by its summary where it
  // has one that holds; else the first chunk.
  auto firstPos = [&](std::int32_t chunk) -> std::int64_t {
    if (const ChunkSummary* cs = currentSummary(store, s, t, chunk)) return cs->first;
    return positionOf(store.chunk(t, chunk), cycles, 0);
  };
  // Interpolated from the first positions at both ends of what is left, which is exact within a
  // chunk or two for positions that rise evenly, then bisected: each probe waits for memory.
  std::int32_t lo = firstChunk, hi = lastChunk;  // the answer's chunk lies in lo..hi
  std::int64_t atLo = firstPos(lo), atHi = -1;
  std::int32_t known = -1;  // the chunk whose first position atHi is
  for (int probes = 0; lo < hi; ++probes) {
    std::int32_t mid = lo + (hi - lo + 1) / 2;
    if (probes < 4) {
      if (known != hi) {
        atHi = firstPos(hi);
        known = hi;
        if (atHi < at) {
          lo = hi;
          break;
        }
      }
      if (atHi > atLo && at > atLo) {
        const double share = static_cast<double>(at - atLo) / static_cast<double>(atHi - atLo);
        mid = std::clamp<std::int32_t>(lo + static_cast<std::int32_t>(share * (hi - lo)), lo + 1, hi);
      }
    }
    const std::int64_t atMid = firstPos(mid);
    if (atMid < at) {
      lo = mid;
      atLo = atMid;
    } else {
      hi = mid - 1;
    }
  }
  const SampleStore::Chunk* c = store.chunk(t, lo);
  const std::int32_t begin = lo == firstChunk ? from & (kChunk - 1) : 0;
  const std::int32_t end = lo == lastChunk ? (last & (kChunk - 1)) + 1 : kChunk;
  const std::int32_t base = lo << SampleStore::kChunkShift;
  if (positionOf(c, cycles, begin) >= at) return base + begin;
  if (c == nullptr) return base + end;
  const std::int32_t* pos = cycles ? c->Takte.data() : c->Sekunden.data();
  return base + runEnd(pos, c->Wert.data(), begin, end, at, pos[begin], pos[end - 1]);
}

int cutColumns(const SampleStore& store, const PointRequest& request, const Punkt* carried, int parts,
               double* cuts) {
  if (parts < 2 || request.a >= request.b || !usableRequest(request)) return 0;
  const PlotGeometry& g = *request.g;
  const ColumnMap columns{g.BreitePixel, g.ZeitBreite};
  auto columnOf = [&](std::int32_t e) {
    return columns.of(positionOf(store.chunk(request.t, e >> SampleStore::kChunkShift), g.cycles,
                                 e & (SampleStore::kChunkSize - 1)));
  };
  // A carried point stays open for the later samples of its column: no cut at or before it.
  double from = columnOf(request.a);
  if (carried != nullptr) from = std::max(from, carried->X);
  const double to = columnOf(request.b);
  if (!(to > from)) return 0;
  int n = 0;
  for (int k = 1; k < parts; ++k) {
    const double cut = from + std::floor((to - from) * k / parts);
    if (cut > from && (n == 0 || cut > cuts[n - 1])) cuts[n++] = cut;
  }
  return n;
}

}  // namespace vorel::chart
