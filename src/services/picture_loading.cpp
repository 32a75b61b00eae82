#include "services/picture_loading.h"

#include "services/module_state.h"
#include "services/path_resolution.h"

namespace vorel {

namespace {
std::string Aufloesen(const std::string& Pfad) {
  std::shared_ptr<PathResolver>& resolver = moduleState().DateiPfad;
  if (!resolver) resolver = createPathResolver();
  std::shared_ptr<PathResolver> keep = resolver;
  return keep->resolve(Pfad);
}
}  // namespace

PicturePtr LadeBild(Host& host, const std::string& Pfad) {
  PicturePtr Ergebnis;
  bool Fehler = false;
  // Each step runs even after an earlier one failed; only the fact of a failure is kept.
  std::string Datei;
  try {
    Datei = Aufloesen(Pfad);
  } catch (...) {
    Fehler = true;
  }
  // An unresolved path is not loaded: the host would only fail on an empty file name.
  if (!Fehler) {
    try {
      Ergebnis = host.loadPicture(Datei);
      if (!Ergebnis) Fehler = true;
    } catch (...) {
      Fehler = true;
    }
  }
  if (Fehler) {
    Ergebnis.reset();
    std::string Anzeige;
    try {
      Anzeige = Aufloesen(Pfad);
    } catch (...) {
    }
    try {
      host.messageBox("Picture '" + Anzeige + "' can not be loaded !");
    } catch (...) {
    }
  }
  return Ergebnis;
}

}  // namespace vorel
