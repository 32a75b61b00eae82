// Placeholders until navigation and the life cycle land; that work replaces this file.
#include "control/trend.h"

namespace vorel {
void Trend::TastenSperren() {}
void Trend::TastenBerechnen() {}
void Trend::TastenErlauben() {}
void Trend::DatenZeigen() {}
void Trend::ZoomPlus_Click() {}
void Trend::ZoomMinus_Click() {}
void Trend::Links_Click() {}
void Trend::Rechts_Click() {}
void Trend::Aktualisieren_Click() {}
void Trend::Grafik_MouseUp(std::int16_t, std::int16_t, float, float) {}
void Trend::UserControl_Initialize() {}
void Trend::UserControl_Terminate() {}
}  // namespace vorel
