#pragma once
#include <cstdint>

#include "platform/boolean.h"
#include "platform/controls.h"
#include "platform/host.h"

namespace vorel {

// The panel runtime's parameters that HoleAufloesung reads: the resolution class and the
// right-to-left flag.
inline constexpr const char* kParameterAufloesung = "parameter<.aufloesung>";
inline constexpr const char* kParameterArabisch = "Ch-1.param_client<.arabisch>";

// Sets the resolution class, the scale factors and the screen's twips per pixel (from the host)
// in the module state. A class between the known ones (say 900) counts as the next lower class,
// so that both factors and the picture names stay consistent.
void HoleAufloesung(Host& host, std::int16_t DesignAufloesung);

// Scales one child control to the module's resolution class: a non-zero geometry value is set as
// given, a zero one scales the current value; with MitSchrift exactly True the font too. Empties
// the caller's reference at the end.
void PosObjekt(ChildControl*& Objekt, float NeuHoehe, float NeuLinks, float NeuOben, float NeuBreite,
               Boolean MitSchrift, std::int16_t MinSchrift, std::int16_t DesignAufloesung,
               std::int16_t DesignTwipX, std::int16_t DesignTwipY, Boolean OhneSpiegeln);

}  // namespace vorel
