#pragma once
#include <vector>

#include "chart/chart_fixture.h"

namespace vorel::testing {

// Shift of 8 hours over 400 columns: column = seconds / 72; row = 200 - 2 x value.
class Curves : public ChartFixture {
 public:
  Curves() {
    shift8h();
    onlyTrend(1);
  }
  std::vector<int> span(int von, int bis) const {
    std::vector<int> r;
    for (int i = von; i <= bis; ++i) r.push_back(i);
    return r;
  }
};

}  // namespace vorel::testing
