#include "services/picture_loading.h"

#include "platform/error.h"
#include "services/module_state.h"
#include "services/path_resolution.h"

namespace vorel {

namespace {
std::shared_ptr<PathResolver> DateiPfad() {
  std::shared_ptr<PathResolver>& resolver = moduleState().DateiPfad;
  if (!resolver) resolver = createPathResolver();
  if (!resolver) raiseError(err::kObjectNotSet);
  return resolver;  // a copy: the component may be replaced while it works
}

std::string resolvedPath(const std::string& Pfad) {
  return DateiPfad()->resolve(Pfad);
}

ResolvedFile openFile(const std::string& Pfad) {
  return DateiPfad()->open(Pfad);
}
}  // namespace

PicturePtr LadeBild(Host& host, const std::string& Pfad) {
  PicturePtr Ergebnis;
  bool Fehler = false;
  // Each step runs even after an earlier one failed; only the fact of a failure is kept. The
  // file is opened by the resolution itself and read from that descriptor: loading by name
  // again would follow whatever the name points to by then.
  ResolvedFile resolved;
  try {
    resolved = openFile(Pfad);
    if (!resolved.descriptor) Fehler = true;
  } catch (...) {
    Fehler = true;
  }
  // An unresolved path is not loaded: the host would only fail on an empty file name.
  if (!Fehler) {
    try {
      Ergebnis = host.loadPicture(resolved.file, resolved.descriptor.get());
      if (!Ergebnis) Fehler = true;
    } catch (...) {
      Fehler = true;
    }
  }
  resolved.descriptor.reset();
  if (Fehler) {
    Ergebnis.reset();
    std::string shownPath;
    try {
      shownPath = resolvedPath(Pfad);
    } catch (...) {
    }
    try {
      host.messageBox("Picture '" + shownPath + "' can not be loaded !");
    } catch (...) {
    }
  }
  return Ergebnis;
}

}  // namespace vorel
