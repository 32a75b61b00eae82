#include <cassert>
#include <new>

#include "control/trend.h"
#include "platform/registry.h"
#include "services/handler.h"

namespace vorel {

namespace {

std::shared_ptr<Datenquelle> newDatenquelle() {
  return ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
}

}  // namespace

// Reads one item; a failed read is tried once more with a fresh instance, and neither failure is
// reported: AnfrageFehler tells the caller.
Variant Trend::HoleDaten(const std::string& Item, std::int16_t LeseParameter) {
  // Items are built from the shift prefix and a range, never empty.
  assert(!Item.empty());
  Handler h("HoleDaten");
  Variant v;
  bool Wiederholt = false;
  bool gaveUp = false;
  h([&] {
    Abfrage.reset();
    Abfrage = newDatenquelle();
  });
  h([&] { AnfrageFehler = kFalse; });

  // From here a failing step sets AnfrageFehler instead of being reported; in the second
  // attempt it ends the request with the result still empty.
  auto still = [&](auto&& step) {
    if (gaveUp) return;
    bool failed = false;
    try {
      step();
    } catch (const RuntimeError&) {
      failed = true;
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    if (!failed) return;
    AnfrageFehler = kTrue;
    if (Wiederholt) {
      Abfrage.reset();
      gaveUp = true;
    }
  };
  // The instance is held for the call: a request nested in a wait may release Abfrage.
  auto readItem = [&] {
    std::shared_ptr<Datenquelle> q = Abfrage;
    if (!q) raiseError(err::kObjectNotSet);
    q->Lesen(Item, v, LeseParameter, 0);
  };

  still([&] { DoEvents(); });
  still(readItem);
  still([&] { DoEvents(); });
  if (!gaveUp && AnfrageFehler != 0) {
    Wiederholt = true;
    still([&] {
      Abfrage.reset();
      Abfrage = newDatenquelle();
    });
    still([&] { AnfrageFehler = kFalse; });
    still([&] { DoEvents(); });
    still(readItem);
    still([&] { DoEvents(); });
  }
  if (gaveUp) return {};
  Abfrage.reset();
  return v;
}

}  // namespace vorel
