#include "control/trend.h"
#include "services/handler.h"

namespace vorel {

// Draws the stored data again for the current window, without fetching anything.
void Trend::DatenZeigen() {
  Handler h("DatenZeigen");
  if (!h.when([&] { return Eigenschaften.Start == kTrue; })) return;
  h([&] { BildAnzeigen(); });
  for (int t = 1; t <= 5; ++t) h([&] { Fehlerbeginn(t) = 0; });
  switch (Eigenschaften.AufnahmeArt) {
    case 1:
    case 2:
      h([&] { DatenAnzeigen(ZeichenBereich, 1, kTrue); });
      break;
    case 3:
    case 4:
      h([&] { DatenAnzeigen(ZeichenBereich, Eigenschaften.SchichtNummer, kTrue); });
      break;
    default:
      break;
  }
}

}  // namespace vorel
