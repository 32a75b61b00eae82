/*
 * Turns the chunked store of a trend into two parallel lists, axis positions and store entries,
 * sorted by position, and answers lookups from them. The queries all reach these lists through
 * ordered, which keeps one cached pair per trend and rebuilds it when the store, the fill position
 * or one of the two settings differs. setCycles and setErrorRowsInPlace therefore have to be
 * called before a query, and they stay in force for later ones.
 */
#include "qt/trend_samples.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace vorel {

// atOrBefore, between and newest return such records all the same, so their callers must test the
// status before using Wert; summary does this itself.
bool carriesValue(std::int16_t status) {
  return status != 57 && status != 66 && status != 68;
}

void TrendSamples::setCycles(bool cycles) {
  cycles_ = cycles;
}

void TrendSamples::setErrorRowsInPlace(bool inPlace) {
  errorRowsInPlace_ = inPlace;
}

// Expects t from 1 to 5, which the public queries check. The reference returned is overwritten
// when a later call rebuilds the same trend.
const TrendSamples::Ordered& TrendSamples::ordered(int t) {
  Ordered& o = ordered_[static_cast<std::size_t>(t - 1)];
  const SampleStore& daten = trend_.Daten;
  const std::int32_t zeiger = trend_.Zeiger(t);
  if (o.generation == daten.generation() && o.zeiger == zeiger && o.cycles == cycles_ &&
      o.errorRowsInPlace == errorRowsInPlace_)
    return o;
  o.generation = daten.generation();
  o.zeiger = zeiger;
  o.cycles = cycles_;
  o.errorRowsInPlace = errorRowsInPlace_;
  o.positions.clear();
  o.entries.clear();
  // Entries 0 to Zeiger, as the redraw plots them; never written ones are empty and skipped.
  const std::int32_t last = std::min(zeiger, daten.Kapazitaet());
  std::vector<std::int32_t> entries, positions;
  for (std::int32_t e = 0; e <= last; ++e) {
    const SampleStore::Chunk* c = daten.chunk(t, e >> SampleStore::kChunkShift);
    if (c == nullptr) {
      // Jumps to the last entry of the absent chunk, and the loop's increment then enters the next
      // one. With chunks of 8, entry 16 becomes 23 and the loop goes on at 24.
      e |= SampleStore::kChunkSize - 1;
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(e & (SampleStore::kChunkSize - 1));
    if (c->Zeitpunkt[i] == 0.0 && c->Status[i] == 0) continue;
    std::int32_t position = cycles_ ? c->Takte[i] : c->Sekunden[i];
    // After a sample at 500, an error row stored at 480 is read at 500. One with no sample before
    // it keeps its own position.
    if (errorRowsInPlace_ && (c->Status[i] == 57 || c->Status[i] == 66) && !positions.empty() &&
        position < positions.back())
      position = positions.back();
    entries.push_back(e);
    positions.push_back(position);
  }
  // Stored order is axis order but for error rows, which sit at their shift's start.
  if (std::is_sorted(positions.begin(), positions.end())) {
    o.positions = std::move(positions);
    o.entries = std::move(entries);
  } else {
    // Sorting indices lets both lists be rearranged alike: positions 10, 30, 20 give the order 0,
    // 2, 1. The sort is stable so that equal positions stay in store order, on which atOrBefore
    // relies.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
    o.positions.reserve(order.size());
    o.entries.reserve(order.size());
    for (std::size_t k : order) {
      o.positions.push_back(positions[k]);
      o.entries.push_back(entries[k]);
    }
  }
  return o;
}

TrendSamples::Sample TrendSamples::sample(int t, std::int32_t entry) const {
  return Sample{entry, trend_.Daten.get(t, entry)};
}

std::optional<TrendSamples::Sample> TrendSamples::atOrBefore(int t, double position) {
  // The comparison of position with itself is false for NaN.
  if (t < 1 || t > 5 || !(position == position)) return std::nullopt;
  const Ordered& o = ordered(t);
  // Positions are whole numbers: a ruler a hair's breadth before a sample still reads it.
  const double limit = position + 1e-6;
  // Finds the first position beyond the limit and steps back one. For 20 in 10, 20, 20, 30 that is
  // the second 20, the later entry.
  const auto it = std::upper_bound(o.positions.begin(), o.positions.end(), limit,
                                   [](double p, std::int32_t v) { return p < static_cast<double>(v); });
  if (it == o.positions.begin()) return std::nullopt;
  return sample(t, o.entries[static_cast<std::size_t>(it - o.positions.begin()) - 1]);
}

std::vector<TrendSamples::Sample> TrendSamples::between(int t, double from, double to) {
  std::vector<Sample> out;
  // Written as a negation so that NaN bounds are turned away along with reversed ones.
  if (t < 1 || t > 5 || !(from <= to)) return out;
  const Ordered& o = ordered(t);
  auto first = std::lower_bound(o.positions.begin(), o.positions.end(), from - 1e-6,
                                [](std::int32_t v, double p) { return static_cast<double>(v) < p; });
  for (auto it = first; it != o.positions.end() && static_cast<double>(*it) <= to + 1e-6; ++it)
    out.push_back(sample(t, o.entries[static_cast<std::size_t>(it - o.positions.begin())]));
  return out;
}

TrendSamples::Summary TrendSamples::summary(int t, double from, double to) {
  Summary s;
  double sum = 0.0;
  s.min = std::numeric_limits<double>::infinity();
  s.max = -s.min;
  for (const Sample& x : between(t, from, to)) {
    if (!carriesValue(x.record.Status)) continue;
    ++s.count;
    sum += x.record.Wert;
    s.min = std::min(s.min, x.record.Wert);
    s.max = std::max(s.max, x.record.Wert);
  }
  // Without a value the infinities must not get out, nor may the mean divide by zero, so a summary
  // of zeros is returned.
  if (s.count == 0) return Summary{};
  // Each sample weighs the same, whatever its distance to the next: 10, 20 and 60 give 30.
  s.mean = sum / s.count;
  return s;
}

std::optional<TrendSamples::Sample> TrendSamples::newest(int t) {
  if (t < 1 || t > 5) return std::nullopt;
  const Ordered& o = ordered(t);
  if (o.entries.empty()) return std::nullopt;
  // The greatest entry, not the last in the list, since sorting may have moved an error row stored
  // last further forward.
  return sample(t, *std::max_element(o.entries.begin(), o.entries.end()));
}

}  // namespace vorel
