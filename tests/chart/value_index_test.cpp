#include "chart/value_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chart/value_range.h"

namespace {

using vorel::chart::kValueBlock;
constexpr std::int32_t kChunk = vorel::SampleStore::kChunkSize;

// Runs starting and ending on and beside block and group edges, short and whole-chunk, with a NaN
// nowhere, inside a whole block or group, in a partial block at either end, or in a partial
// block's other part: the index must answer as the plain reduction over the same values does.
TEST(ValueIndex, AnswersAsThePlainReductionForEveryRun) {
  std::mt19937 rng(5);
  std::vector<double> values(kChunk);
  for (double& v : values) v = static_cast<double>(rng() % 20001) / 100.0 - 100.0;
  values[700] = 250.0;    // an extreme inside a whole block
  values[4095] = -300.0;  // and one in the last entry
  const std::vector<std::pair<std::int32_t, std::int32_t>> runs = {
      {0, kChunk},
      {0, 4 * kValueBlock},
      {1, 4 * kValueBlock + 1},
      {63, 1000},
      {64, 1024},
      {65, 1023},
      {0, 255},
      {690, 710},
      {100, kChunk - 1},
      {3000, kChunk},
      {1000, 1000},
      // across the edges of the groups of blocks
      {511, 1537},
      {512, 1024},
      {513, 2047},
      {448, 3648},
      {701, 2000},
      {650, 1600},
      // whole groups from the chunk's start or to its end
      {0, 1537},
      {0, 3584},
      {700, kChunk},
      {520, kChunk},
      {1, kChunk},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (std::int32_t nanAt : {-1, 700, 70, 4094, 1500}) {
    std::vector<double> w = values;
    if (nanAt >= 0) w[static_cast<std::size_t>(nanAt)] = std::nan("");
    std::vector<double> blocks;
    vorel::chart::indexValues(w.data(), blocks);
    for (auto [from, end] : runs) {
      for (auto [startMin, startMax] : {std::pair{inf, -inf}, std::pair{-5.0, 5.0}}) {
        double expectedMin = startMin, expectedMax = startMax;
        const bool expected = vorel::chart::widenRange(w.data() + from, end - from, expectedMin, expectedMax);
        double vmin = startMin, vmax = startMax;
        ASSERT_EQ(vorel::chart::widenRangeIndexed(w.data(), blocks.data(), from, end, vmin, vmax), expected)
            << "NaN at " << nanAt << ", run " << from << ".." << end;
        if (!expected) continue;
        EXPECT_EQ(vmin, expectedMin) << from << ".." << end;
        EXPECT_EQ(vmax, expectedMax) << from << ".." << end;
      }
    }
  }
}

}  // namespace
