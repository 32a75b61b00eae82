#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/sample_store.h"
#include "control/trend.h"

namespace vorel::chart {

// What one chunk of a trend's entries looks like, so that a redraw over unchanged data can find
// its range by bisection and read only positions and values where nothing is special.
struct ChunkSummary {
  std::int32_t sortedPrefix = -1;  // leading entries whose positions never decrease; -1 = not yet known
  std::int32_t first = 0;          // position of the first entry
  std::int32_t lastSorted = 0;     // position of entry sortedPrefix - 1
  std::int32_t occupiedEnd = 0;    // entries from here on are all empty
  // Below `occupiedEnd`, the entries that are not ordinary samples (a status, or empty),
  // ascending; `tooManySpecial` when there are too many to be worth listing.
  std::vector<std::uint16_t> special;
  bool tooManySpecial = false;
  // The chunk's min/max index (value_index.h); empty where the chunk is read value by value.
  std::vector<double> valueIndex;
  // Whether every entry is an ordinary sample of a number, with sorted positions: a column that
  // covers the chunk's positions then takes its extremes and last value without reading it.
  bool plain = false;
  double valueMin = 0, valueMax = 0, lastValue = 0;
  std::uint64_t generation = 0;  // of the chunk it describes
};

// The summaries of one trend's chunks for one position field.
struct PositionSummaries {
  std::vector<ChunkSummary> chunks;
  // The last range asked whether its positions never decrease, and the answer: every redraw asks
  // for the same one.
  std::int32_t askedFrom = -1, askedLast = -1;
  bool askedNonDecreasing = false;
  // Every chunk up to the one of this entry was last described for the store as it is: a pass
  // over them (the closing call's, or a redraw's that asks for one) need not look at each again.
  std::int32_t describedLast = -1;
};

// Where the pixel columns begin, for one width in pixels and one span: starts[k] is the first
// position whose column is firstColumn + k or more. Columns of positions then need no division.
struct ColumnStartTable {
  std::int16_t BreitePixel = -1;
  double ZeitBreite = 0.0;
  double firstColumn = 0.0;
  std::vector<std::int64_t> starts;
  // The starts hold for one width in pixels and one span: dropped for another.
  void keepFor(std::int16_t width, double span) {
    if (BreitePixel == width && ZeitBreite == span) return;
    BreitePixel = width;
    ZeitBreite = span;
    starts.clear();
  }
};

// What the stroke pixel tables are mapped under, compared bit for bit: the module's and the
// surface's twips per pixel, Grafik's height, the window's first column and the table sizes.
struct StrokeScale {
  std::uint32_t tppX = 0, tppY = 0, grafikHeight = 0, surfaceTppX = 0, surfaceTppY = 0;
  std::uint64_t startPixel = 0;
  std::size_t columns = 0, rows = 0;
  bool operator==(const StrokeScale&) const = default;
};

// The pixels of whole columns and whole heights as the curve strokes map them.
struct StrokePixelTables {
  struct Column {
    double X = std::numeric_limits<double>::quiet_NaN();  // NaN: not yet mapped
    float twips = 0, rightTwips = 0;                      // of the column and of its right edge
    int pixel = 0, rightPixel = 0;
  };
  static constexpr int kUnmapped = std::numeric_limits<int>::min();
  std::vector<Column> columns;  // column X at index X - floor(StartPixel) + 1
  std::vector<int> rows;        // the pixel row of height h at index h, kUnmapped where not yet mapped
  StrokeScale scale;
};

// The last text of a time label, with what it was formatted from.
struct LabelText {
  double value = 0.0;
  std::string pattern;
  char decimal = 0, grouping = 0;
  std::string text;
};

// Everything the plotting keeps from one trend and one call to the next to redraw faster. None
// of it changes a picture: each cache is dropped in `dropStale` below, the one place that does,
// when what it was computed from has changed; a summary or a label text is also recomputed where
// its own key (the chunk's generation, the formatted value) no longer matches.
struct RedrawCaches {
  // Per trend 1..5 and position field (seconds, cycles).
  PositionSummaries summaries[SampleStore::kTrends][2];
  std::uint64_t storeResetGeneration = 0, storeGeneration = 0;  // that the summaries describe
  ColumnStartTable columnStarts;
  StrokePixelTables strokePixels;
  // The point buffer of the last trend drawn, lent to the next one instead of a new allocation.
  std::vector<Punkt> pointPool;
  LabelText labelTexts[5];

  // After a reset of the store every summary goes; after any other change only the asked ranges,
  // as appends rewrite only the chunks they touch and those carry their own generation.
  void dropStale(const SampleStore& store);
  // Column starts hold for one width in pixels and one span.
  void dropStale(std::int16_t BreitePixel, double ZeitBreite);
  // Stroke columns hold for one horizontal scale and window, rows for one vertical scale and
  // height. Returns whether the columns were dropped.
  bool dropStale(const StrokeScale& now);
};

}  // namespace vorel::chart
