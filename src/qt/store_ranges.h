#pragma once
#include <array>
#include <optional>
#include <string>

// The value ranges that a shift store's d-sheet gives each trend, for hosts that set ScalaMin and
// ScalaMax from the recording instead of fixed numbers.
namespace vorel {

struct TrendRange {
  double min = 0;
  double max = 0;
};

// Rows 9 (minimum) and 10 (maximum) of the d-sheet, columns h to l for trends 1 to 5, of shift
// `schicht` of network `netz`, read through this thread's registered data-acquisition component.
// A trend whose cells are not two numbers with min < max has no range; nothing at all when the
// store cannot be read.
std::optional<std::array<std::optional<TrendRange>, 5>> trendRangesFromStore(const std::string& netz,
                                                                             int schicht = 1);

}  // namespace vorel
