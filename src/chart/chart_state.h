#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/trend.h"

namespace vorel {

// What one chunk of a trend's entries looks like, so that a redraw over unchanged data can find
// its range by bisection and read only positions and values where nothing is special.
struct ChunkSummary {
  std::int32_t sortedPrefix = -1;  // leading entries whose positions never decrease; -1 = not yet known
  std::int32_t first = 0;          // position of the first entry
  std::int32_t lastSorted = 0;     // position of entry sortedPrefix - 1
  std::int32_t belegt = 0;         // entries from here on are all empty
  // Below `belegt`, the entries that are not ordinary samples (a status, or empty), ascending;
  // `allgemein` when there are too many to be worth listing.
  std::vector<std::uint16_t> besondere;
  bool allgemein = false;
  std::uint64_t generation = 0;  // of the chunk it describes
};

struct PositionSummaries {
  std::uint64_t resetGeneration = 0;  // of the store they describe; 0 = none
  std::uint64_t generation = 0;       // of the store when the range below was asked
  std::vector<ChunkSummary> chunks;
  // The last range asked whether its positions never decrease, and the answer: every redraw asks
  // for the same one.
  std::int32_t gefragtVon = -1, gefragtBis = -1;
  bool nichtFallend = false;
};

// Where the pixel columns begin, for one width in pixels and one span: grenzen[k] is the first
// position whose column is erste + k or more. Columns of positions then need no division.
struct Spaltengrenzen {
  std::int16_t BreitePixel = -1;
  double ZeitBreite = 0.0;
  double erste = 0.0;
  std::vector<std::int64_t> grenzen;
};

// The pixels of whole columns and whole heights as the curve strokes map them, kept from one trend
// and one redraw to the next under the values that the mappings read.
struct Pixeltabellen {
  struct Spalte {
    double X = std::numeric_limits<double>::quiet_NaN();  // NaN: not yet mapped
    float xi = 0, ende = 0;                               // twips of the column and of its right edge
    int px = 0, pe = 0;
  };
  std::vector<Spalte> spalten;  // column X at index X - floor(StartPixel) + 1
  std::uint64_t spaltenStart = 0;
  std::uint32_t spaltenTpp = 0, spaltenFlaeche = 0;
  static constexpr int kOffen = std::numeric_limits<int>::min();
  std::vector<int> zeilen;  // the row of height h at index h, kOffen where not yet mapped
  std::uint32_t zeilenHoehe = 0, zeilenTpp = 0, zeilenFlaeche = 0;
};

// Bookkeeping of the plotting that the instance state table does not name.
struct Trend::ChartState {
  // Counts every start of a new picture (an empty chart or a plotting call). A plotting call that
  // finds it changed after letting messages through was overtaken by a nested one and stops, so
  // that it never draws its old window over the newer picture.
  std::uint64_t pictureEpoch = 0;
  // Per trend 1..5 and position field (seconds, cycles).
  PositionSummaries summaries[6][2];
  Spaltengrenzen spaltengrenzen;
  Pixeltabellen pixeltabellen;
  // The point buffer of the last trend drawn, lent to the next one instead of a new allocation.
  std::vector<Punkt> punktVorrat;
  // The last texts of the time labels per index, with what they were formatted from.
  struct Zahltext {
    double wert = 0.0;
    std::string muster;
    char dezimal = 0, gruppe = 0;
    std::string text;
  };
  Zahltext zahltexte[5];
  // Draws every curve stroke through the guarded steps, as the reference for the direct ones.
  bool nurGeschuetzt = false;
};

}  // namespace vorel
