#pragma once
// The points of the trends of a redraw, built on other cores, each while the trends before it are
// drawn: their reads of the store then overlap the drawing and one another, and the drawing
// core's caches keep the raster.
//
// Contract: `take` gives a trend the points its own fast build would give, or nothing, so that
// the trend builds them as before. A result is given only where the trend asks with the request
// it was built for (entries, scale, geometry, carried point) and the store's generations are those
// it was built under.
//
// A long range is cut where columns begin into parts built side by side (fast_points.h), each a
// job of the pool's queue, the trends' parts in the trends' order: the first trend, which the
// drawing waits for, is ready in a fraction of the time, and the others as far as workers are
// free. A failure in any part fails the whole, which the trend then builds itself.
//
// Ownership: from `start` to `take` (or `finishAll`) the worker owns the trend's summaries of the
// view's position field, moved out of the caches, and caches of its own; it reads the store and
// nothing else of the control. Before the store changes (the host may append while messages go
// through) the builds end, and a nested plotting call finishes them first.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "chart/geometry.h"
#include "chart/points.h"
#include "chart/redraw_caches.h"
#include "chart/worker_pool.h"

namespace vorel::chart {

class PointsAhead final : private SampleStore::ConcurrentReaders {
 public:
  struct Ask {
    int t = 0;
    PlotGeometry geo;
    double ScalaMin = 0.0, Spanne = 0.0;
    std::int32_t Von = 0, Bis = 0;
    bool errorsApart = false;
    Punkt carried;
    bool hasCarried = false;
    // Where at least kSummaryMinRange: the build also describes the chunks up to this entry, the
    // closing call's pass over the stored chunks.
    std::int32_t describeLast = -1;
  };

  // The store's caches must be current (RedrawCaches::dropStale) before the first start of a call.
  void start(Trend& tr, RedrawCaches& caches, const Ask& ask);
  // Waits for trend t's build, if any, and gives its summaries back: before the trend reads them.
  void settle(int t, RedrawCaches& caches, SampleStore& store);
  // After settle: where `request` is the one trend t's build was made for, from the carried point
  // in P, under the same store, and no stop is asked for, moves its points into P and returns true.
  bool take(const PointRequest& request, const std::function<bool()>& stopRequested, Punkte& P);
  // Waits for every build, gives back what they own and drops their points.
  void finishAll(RedrawCaches& caches, SampleStore& store);
  // Whether trend t's chunks up to entry `last` were described under the store as it is now.
  bool described(int t, std::int32_t last, const SampleStore& store) const;
  // How many trends took points built ahead, so that a comparison can tell it met them.
  std::uint64_t given() const { return given_; }
  // How many of those were built in parts.
  std::uint64_t givenInParts() const { return givenInParts_; }
  // Ranges of at least twice this many entries are cut into parts of about this many or more.
  void setPartEntries(std::int32_t entries) { partEntries_ = entries; }

 private:
  static constexpr int kFirst = 1, kLast = 5;
  static constexpr int kMaxParts = kLast - kFirst + 1;  // one for each worker
  struct Part {
    ColumnStartTable starts;
    std::vector<Punkt> out;
    bool built = false;
  };
  struct Build {
    bool started = false;
    Ask ask;
    std::uint64_t resetGeneration = 0, generation = 0;
    RedrawCaches own;  // its summaries, of the one trend and field, and its column starts
    Punkte P;
    VisibleRange range;
    bool built = false;  // and still standing for the store
    bool described = false;
    bool inParts = false;
    bool rangeAgrees = false;  // the quick search for the range found visibleEntries' range
    std::array<Part, kMaxParts> parts;
    std::array<double, kMaxParts - 1> cuts{};  // the columns where parts 1.. begin
    int partCount = 0;
    std::atomic<int> partsLeft{0};
    std::atomic<bool> done{true};  // every job of the build has ended
  };
  void finish(Build& b, RedrawCaches& caches, const SampleStore& store);
  void waitFor(const Build& b);
  // Before the store changes: the builds end, and what they built no longer stands.
  void finishReading() noexcept override;
  // The first job of a build: its range, then its points whole or its parts queued.
  void prepare(const Trend& tr, Build& b);
  // Where the range is long and its positions never decrease, its parts queued; false otherwise.
  bool startParts(const Trend& tr, Build& b, bool knownOnly);
  void buildPart(const Trend& tr, Build& b, int k);
  void checkRange(const Trend& tr, Build& b);
  // After the last part: the parts' points joined in order.
  void join(const Trend& tr, Build& b);
  // The chunks the closing call describes, and the end of the build.
  static void conclude(const Trend& tr, Build& b);
  PointRequest requestOf(const Build& b) const;
  std::array<Build, kLast - kFirst + 1> builds_;
  std::uint64_t given_ = 0, givenInParts_ = 0;
  std::int32_t partEntries_ = 1 << 16;
  WorkerPool pool_{kLast - kFirst + 1};
};

}  // namespace vorel::chart
