// Placeholders until the reload cycle lands; the acquisition work replaces this file.
#include "control/trend.h"

namespace vorel {
void Trend::NeuEinlesen() {}
Variant Trend::HoleDaten(const std::string&, std::int16_t) { return {}; }
void Trend::DatenInFeld(const Variant&, std::int16_t, Boolean) {}
void Trend::DCSSchichtwechsel_OnNewData() {}
void Trend::DatensatzDimensionierung(std::int16_t) {}
void Trend::ZeitFormat(const std::string&) {}
double Trend::ZeitpunktBilden(const std::string&, const std::string&) { return 0; }
}  // namespace vorel
