/*
 * Creates and deletes the chart state where ChartState is a complete type.
 */
#include "chart/chart_state.h"

namespace vorel {

Trend::StatePtr<Trend::ChartState> Trend::makeChartState() {
  return StatePtr<ChartState>(new ChartState);
}

void Trend::StateDeleter::operator()(ChartState* state) const {
  delete state;
}

}  // namespace vorel
