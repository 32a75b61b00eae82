/*
 * Reads five low and high pairs from a shift's sheet and keeps those usable as a scale range.
 */
#include "qt/store_ranges.h"

#include <cmath>
#include <exception>

#include "platform/components.h"
#include "platform/registry.h"

namespace vorel {

std::optional<std::array<std::optional<TrendRange>, 5>> trendRangesFromStore(const std::string& netz,
                                                                             int schicht) {
  try {
    auto source = ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
    Variant cells;
    // Network "N" and shift 1 ask for "N_1d!h9-l10".
    source->Lesen(netz + "_" + std::to_string(schicht) + "d!h9-l10", cells, 2000, 0);
    if (!cells.isArray()) return std::nullopt;
    const CellArray& a = cells.array();
    std::array<std::optional<TrendRange>, 5> ranges;
    // Column 0 is h and row 0 is sheet row 9; a smaller block leaves the remaining trends without
    // a range.
    for (int t = 0; t < 5 && t < a.columns() && a.rows() >= 2; ++t) {
      const Variant& low = a.at(t, 0);
      const Variant& high = a.at(t, 1);
      if (!low.isNumeric() || !high.isNumeric()) continue;
      const TrendRange r{low.toDouble(), high.toDouble()};
      // A pair such as 5 and 5 is dropped, since the minimum must be strictly smaller.
      if (std::isfinite(r.min) && std::isfinite(r.max) && r.min < r.max) ranges[t] = r;
    }
    return ranges;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorel
