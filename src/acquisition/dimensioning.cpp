#include "control/trend.h"
#include "services/handler.h"

namespace vorel {

// Grows the store before an entry is written at Kapazitaet, although that index would still exist.
void Trend::DatensatzDimensionierung(std::int16_t) {
  Handler h("DatensatzDimensionierung");
  for (int t = 1; t <= 5; ++t) {
    if (h.when([&] { return Zeiger(t) >= Daten.Kapazitaet(); })) h([&] { Daten.grow(); });
  }
}

}  // namespace vorel
