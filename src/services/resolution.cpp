/*
 * Fits controls laid out for one screen class to the class in use. HoleAufloesung fills the shared
 * module state with the class, both factors, the twips per pixel and the right-to-left flag;
 * PosObjekt only reads that state, so HoleAufloesung has to run first. PosObjekt starts from the
 * control's current values, so a second call with zero geometry in a differing class scales what
 * the first one left.
 */
#include "services/resolution.h"

#include <cmath>
#include <string>

#include "platform/checked.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "services/handler.h"
#include "services/module_state.h"

namespace vorel {

namespace {

// 0 means the class is unknown, which is how HoleAufloesung detects a class between the known
// ones.
std::int16_t heightClass(std::int16_t widthClass) {
  switch (widthClass) {
    case 800:
      return 600;
    case 1024:
      return 768;
    case 1280:
      return 1024;
    default:
      return 0;
  }
}

ParameterObject& parameterObject() {
  ModuleState& m = moduleState();
  if (!m.parameterObject)
    m.parameterObject = ComponentRegistry::current().create<ParameterObject>(kParameterObjectClass);
  return *m.parameterObject;
}

// The factors and the pictures exist for the known classes only.
std::int16_t knownClassAtOrBelow(std::int16_t aufloesung) {
  if (aufloesung >= 1280) return 1280;
  if (aufloesung >= 1024) return 1024;
  return 800;
}

// Turns a null control into an error raised inside the running step, instead of a null
// dereference.
ChildControl& objekt(ChildControl* o) {
  if (o == nullptr) raiseError(err::kObjectNotSet);
  return *o;
}

}  // namespace

void HoleAufloesung(Host& host, std::int16_t DesignAufloesung) {
  Handler h("HoleAufloesung");
  ModuleState& m = moduleState();
  std::int16_t designHeight = 0;
  h([&] { designHeight = heightClass(DesignAufloesung); });
  h([&] { m.Aufloesung = parameterObject().parameter(kParameterAufloesung).toInt16(); });
  // A class above the design or below 800 falls back to the design: with design 1024, both 1280
  // and 640 become 1024.
  if (h.when([&] { return m.Aufloesung > DesignAufloesung || m.Aufloesung < 800; }))
    h([&] { m.Aufloesung = DesignAufloesung; });
  h([&] {
    if (m.Aufloesung != DesignAufloesung && heightClass(m.Aufloesung) == 0)
      m.Aufloesung = knownClassAtOrBelow(m.Aufloesung);
  });
  h([&] { m.AufloesungText = Trim(std::to_string(m.Aufloesung)); });
  h([&] {
    m.TwipsProPixelX = host.twipsPerPixelX();
    m.TwipsProPixelY = host.twipsPerPixelY();
  });
  // Needs the final class from the steps above. For design 1280 and class 1024, FaktorX is
  // 1024/1280 = 0.8 and FaktorY is 768/1024 = 0.75.
  h([&] { m.FaktorX = toSingle(divide(m.Aufloesung, DesignAufloesung)); });
  h([&] {
    std::int16_t hoehe = heightClass(m.Aufloesung);
    if (hoehe != 0) m.FaktorY = toSingle(divide(hoehe, designHeight));
  });
  h([&] { m.Arabisch = parameterObject().parameter(kParameterArabisch).toBoolean(); });
}

void PosObjekt(ChildControl*& Objekt, float NeuHoehe, float NeuLinks, float NeuOben, float NeuBreite,
               Boolean MitSchrift, std::int16_t MinSchrift, std::int16_t DesignAufloesung,
               std::int16_t DesignTwipX, std::int16_t DesignTwipY, Boolean OhneSpiegeln) {
  Handler h("PosObjekt");
  const ModuleState& m = moduleState();
  float KorrekturX = 0, KorrekturY = 0;
  // Dividing by this and later multiplying by the twips per pixel amounts to a factor of
  // DesignTwipX / TwipsProPixelX: with 12 on screen and 15 in the design, 144/15 = 9.6 and 12/9.6
  // = 1.25.
  h([&] { KorrekturX = toSingle(divide(m.TwipsProPixelX * m.TwipsProPixelX, DesignTwipX)); });
  h([&] { KorrekturY = toSingle(divide(m.TwipsProPixelY * m.TwipsProPixelY, DesignTwipY)); });

  if (h.when([&] { return MitSchrift == kTrue; })) {
    std::int16_t fontSize = 0;
    h([&] { fontSize = toInt16(objekt(Objekt).member("Font.Size").toDouble()); });
    if (h.when([&] { return m.Aufloesung != DesignAufloesung; })) {
      h([&] {
        fontSize = toInt16(
            std::floor(objekt(Objekt).member("Font.Size").toDouble() * static_cast<double>(m.FaktorY)));
      });
      // The minimum binds scaled sizes only: size 10 at factor 0.75 floors to 7, and a minimum of
      // 8 lifts it to 8.
      if (h.when([&] { return fontSize < MinSchrift; })) h([&] { fontSize = MinSchrift; });
    }
    if (h.when([&] { return UCase(objekt(Objekt).typeName()) == "VWSINDEX"; })) {
      h([&] { objekt(Objekt).setMember("FontClass", Variant("LSU" + Trim(std::to_string(fontSize)))); });
      // Alignments 0 to 2 move to 3 to 5; the range test keeps an already shifted value from
      // moving again.
      if (h.when([&] {
            std::int16_t a = objekt(Objekt).member("Alignment").toInt16();
            return OhneSpiegeln == kFalse && m.Arabisch != kFalse && a >= 0 && a <= 2;
          }))
        h([&] {
          ChildControl& o = objekt(Objekt);
          o.setMember("Alignment", Variant(add16(o.member("Alignment").toInt16(), 3)));
        });
    } else {
      h([&] { objekt(Objekt).setMember("Font.Size", Variant(fontSize)); });
    }
  }

  // A zero value scales the current one to whole screen pixels.
  auto geometry = [&](const char* name, float newValue, float faktor, float correction, float tpp) {
    h([&] {
      ChildControl& o = objekt(Objekt);
      if (newValue != 0) {
        o.setMember(name, Variant(newValue));
      } else if (m.Aufloesung != DesignAufloesung) {
        // With factor 0.8 and 15 twips per pixel on both sides, 1000 becomes floor(800 / 15) = 53
        // pixels, so 795 twips.
        double current = o.member(name).toSingle();
        double pixel = std::floor(divide(current * static_cast<double>(faktor), correction));
        o.setMember(name, Variant(toSingle(pixel * static_cast<double>(tpp))));
      }
    });
  };
  geometry("Height", NeuHoehe, m.FaktorY, KorrekturY, m.TwipsProPixelY);
  geometry("Left", NeuLinks, m.FaktorX, KorrekturX, m.TwipsProPixelX);
  geometry("Top", NeuOben, m.FaktorY, KorrekturY, m.TwipsProPixelY);
  geometry("Width", NeuBreite, m.FaktorX, KorrekturX, m.TwipsProPixelX);
  // Has to stay last, since the steps above reach the control through this same reference.
  Objekt = nullptr;
}

}  // namespace vorel
