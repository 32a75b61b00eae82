#pragma once
#include <cstdint>

#include "control/trend.h"

// The mapping of store entries onto Grafik. Every function raises as the runtime does (overflow,
// division by zero, missing entry); the plotting runs them through its handler.
namespace vorel::chart {

struct PlotGeometry {
  std::int16_t BreitePixel = 0;
  std::int16_t HoehePixel = 0;
  double ZeitBreite = 0.0;
  double Ueberlauf = 0.0;
  double StartPixel = 0.0;
  bool rolling = false;  // the rolling view (modes 3 and 4), else the shift view
  bool cycles = false;   // positions are cycles (modes 2 and 4), else seconds
};

// The view of a recording mode; false for a mode that is not plotted.
bool chooseView(std::int16_t AufnahmeArt, PlotGeometry& g);

std::int16_t breitePixel(const Trend& tr);
std::int16_t hoehePixel(const Trend& tr);
double zeitBreite(const Trend& tr, std::int16_t Schicht);
double ueberlauf(const Trend& tr);
double startPixel(const Trend& tr, const PlotGeometry& g);

// A ZeitBreite that the column arithmetic can work with.
bool usableZeitBreite(double ZeitBreite);

// The shift view's shift spans nothing yet: its end equals its start (mode 1) or the reference
// trend has made no cycle (mode 2), as in the first moments of every running shift. Never raises.
bool shiftWithoutSpan(const Trend& tr, std::int16_t Schicht);

std::int32_t position(const Trend& tr, int t, std::int32_t e, bool cycles);
std::int32_t product(const PlotGeometry& g, std::int32_t pos);  // pos x BreitePixel, 32 bits
double spalte(const PlotGeometry& g, std::int32_t pos);
double lage(const PlotGeometry& g, std::int32_t pos);
float xTwips(const PlotGeometry& g, double X, float tppX);
double hoehe(const PlotGeometry& g, double ScalaMin, double Spanne, double v);
float yTwips(float grafikHeight, double h, float tppY);

struct VisibleRange {
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool bisected = false;  // found by bisection
};

// The visible entries a..b of trend t. Raises when an entry from Von to b is missing or its
// position product does not fit 32 bits, before anything is drawn. Uses bisection over a long
// range whose positions never decrease; the result is that of the linear search in every case.
VisibleRange visibleEntries(Trend& tr, int t, const PlotGeometry& g, std::int32_t Von, std::int32_t Bis);
// The same with the summaries of `caches`; reads nothing of tr but its store.
struct RedrawCaches;
VisibleRange visibleEntries(const Trend& tr, RedrawCaches& caches, int t, const PlotGeometry& g,
                            std::int32_t Von, std::int32_t Bis);
// The linear search only, for comparison.
VisibleRange visibleEntriesLinear(const Trend& tr, int t, const PlotGeometry& g, std::int32_t Von,
                                  std::int32_t Bis);

}  // namespace vorel::chart
