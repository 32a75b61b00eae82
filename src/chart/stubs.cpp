// Placeholders until the chart lands; the chart work replaces this file.
#include "control/trend.h"

namespace vorel {
void Trend::BildAnzeigen() {}
void Trend::DatenAnzeigen(const Bereich&, std::int16_t, Boolean) {}
void Trend::Rahmen(Variant&, Variant&, Variant&, std::int16_t&, std::int32_t&, std::int32_t&) {}
void Trend::UserControl_Resize() {}
}  // namespace vorel
