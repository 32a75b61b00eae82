/*
 * Stores and returns the control's properties, mostly in Eigenschaften, with the per-trend values
 * reached through an index. A plain write only changes the field; Start, Beenden, BAnzeigen,
 * BildZeigen and SkalaTrend can go on to load, end, draw or relabel, and hold a BusyScope while
 * they do. Start and Beenden write each other's flag directly, not through the setter, so that
 * neither setter calls the other.
 */
#include "control/trend.h"
#include "services/handler.h"

// The property accessors: a write stores first, then starts the work the property owns.
namespace vorel {

namespace {
// Returns what read yields, or fallback if the step ends without assigning a result, as when the
// lookup of a trend fails.
template <class T>
T readGuarded(std::string_view name, T fallback, const auto& read) {
  Handler h(name);
  T result = fallback;
  h([&] { result = read(); });
  return result;
}

// The field is bound before the Handler exists, so this suits fields that need no lookup; indexed
// setters look theirs up inside the step instead.
template <class T>
void storeGuarded(std::string_view name, T& field, const T& value) {
  Handler h(name);
  h([&] { field = value; });
}
}  // namespace

// Any value but 0 starts, and is stored as given. Beenden is cleared before NeuEinlesen runs.
// Writing 0 only sets the flags: unlike put_Beenden it does not call UserControl_Terminate.
void Trend::put_Start(Boolean v) {
  BusyScope busy(*this);
  Handler h("Start");
  h([&] { Eigenschaften.Start = v; });
  if (h.when([&] { return v != 0; })) {
    h([&] { Eigenschaften.Beenden = kFalse; });
    h([&] { NeuEinlesen(); });
  } else {
    h([&] { Eigenschaften.Beenden = kTrue; });
  }
}
Boolean Trend::get_Start() {
  return Eigenschaften.Start;
}

// Only kTrue ends the instance; other values are stored and nothing more, so writing kFalse does
// not start it again.
void Trend::put_Beenden(Boolean v) {
  BusyScope busy(*this);
  Handler h("Beenden");
  h([&] { Eigenschaften.Beenden = v; });
  if (h.when([&] { return v == kTrue; })) {
    h([&] { Eigenschaften.Start = kFalse; });
    h([&] { UserControl_Terminate(); });
  }
}
Boolean Trend::get_Beenden() {
  return Eigenschaften.Beenden;
}

void Trend::put_BAnzeigen(Boolean v) {
  BusyScope busy(*this);
  Handler h("BAnzeigen");
  h([&] { Eigenschaften.BildAnzeigen = v; });
  if (h.when([&] { return v != 0; })) h([&] { BildAnzeigen(); });
}
// The stored flag is returned, so that a host reads back what it wrote.
Boolean Trend::get_BAnzeigen() {
  return Eigenschaften.BildAnzeigen;
}

// The parameter has no name because it is ignored: each write draws, kFalse included.
// TastenSperren comes first and TastenErlauben last, so that they enclose the calculation and the
// drawing.
void Trend::put_BildZeigen(Boolean) {
  BusyScope busy(*this);
  Handler h("BildZeigen");
  h([&] { TastenSperren(); });
  h([&] { TastenBerechnen(); });
  h([&] { DatenZeigen(); });
  h([&] { TastenErlauben(); });
}

void Trend::put_SchichtwechselVonAussen(Boolean v) {
  storeGuarded("SchichtwechselVonAussen", Eigenschaften.SchichtwechselVonAussen, v);
}
Boolean Trend::get_SchichtwechselVonAussen() {
  return Eigenschaften.SchichtwechselVonAussen;
}

// The lookup is inside the step, so that a failure for n is met by the Handler under this
// property's name.
void Trend::put_TrendAktiv(std::int16_t n, Boolean v) {
  Handler h("TrendAktiv");
  h([&] { Eigenschaften.TrendAktiv(n) = v; });
}
Boolean Trend::get_TrendAktiv(std::int16_t n) {
  return readGuarded<Boolean>("TrendAktiv", kFalse, [&] { return Eigenschaften.TrendAktiv(n); });
}

void Trend::put_Farbe(std::int16_t n, std::int32_t v) {
  Handler h("Farbe");
  h([&] { Vorgabe(n).Farbe = v; });
}
std::int32_t Trend::get_Farbe(std::int16_t n) {
  return readGuarded<std::int32_t>("Farbe", 0, [&] { return Vorgabe(n).Farbe; });
}

// Stores only: the value labels take up the new limit when WertLabelsSetzen next runs.
void Trend::put_ScalaMin(std::int16_t n, double v) {
  Handler h("ScalaMin");
  h([&] { Vorgabe(n).ScalaMin = v; });
}
double Trend::get_ScalaMin(std::int16_t n) {
  return readGuarded<double>("ScalaMin", 0.0, [&] { return Vorgabe(n).ScalaMin; });
}

void Trend::put_ScalaMax(std::int16_t n, double v) {
  Handler h("ScalaMax");
  h([&] { Vorgabe(n).ScalaMax = v; });
}
double Trend::get_ScalaMax(std::int16_t n) {
  return readGuarded<double>("ScalaMax", 0.0, [&] { return Vorgabe(n).ScalaMax; });
}

void Trend::put_TrendName(std::int16_t n, const std::string& v) {
  Handler h("TrendName");
  h([&] { TrendNamen(n) = v; });
}
std::string Trend::get_TrendName(std::int16_t n) {
  return readGuarded<std::string>("TrendName", std::string(), [&] { return TrendNamen(n); });
}

// Kept at full length here; the axis label cuts it to kMaxUnitChars when it is written.
void Trend::put_TrendEinheit(std::int16_t n, const std::string& v) {
  Handler h("TrendEinheit");
  h([&] { TrendEinheiten(n) = v; });
}
std::string Trend::get_TrendEinheit(std::int16_t n) {
  return readGuarded<std::string>("TrendEinheit", std::string(), [&] { return TrendEinheiten(n); });
}

// Marks and axis dates show at the next drawing; a scale trend relabels a shown chart now, as an
// operator choosing it in a legend expects.
void Trend::put_MarkenStil(std::int16_t v) {
  storeGuarded("MarkenStil", MarkenStil, v);
}
std::int16_t Trend::get_MarkenStil() {
  return MarkenStil;
}

void Trend::put_ZeitachseDatum(Boolean v) {
  storeGuarded("ZeitachseDatum", ZeitachseDatum, v);
}
Boolean Trend::get_ZeitachseDatum() {
  return ZeitachseDatum;
}

// Values outside 1 to 5 are stored too and mean no chosen trend: with 0 or 6 the labels show the
// range of VorgabeReferenzTakt, in FarbeScala and without a unit.
void Trend::put_SkalaTrend(std::int16_t v) {
  BusyScope busy(*this);
  Handler h("SkalaTrend");
  h([&] { SkalaTrend = v; });
  if (h.when([&] { return Grafik.visible() != 0; })) {
    WertLabelsSetzen(h);
    host_.invalidate();
  }
}
std::int16_t Trend::get_SkalaTrend() {
  return SkalaTrend;
}

// Defines the setter and getter of a property that is only a field of Eigenschaften. #Name gives
// the Handler the property's name, and Type is passed by value, so the string properties are
// written out below.
#define VOREL_PLAIN_PROPERTY(Name, Type, Field)  \
  void Trend::put_##Name(Type v) {               \
    storeGuarded(#Name, Eigenschaften.Field, v); \
  }                                              \
  Type Trend::get_##Name() {                     \
    return Eigenschaften.Field;                  \
  }

VOREL_PLAIN_PROPERTY(SchichtNummer, std::int16_t, SchichtNummer)
VOREL_PLAIN_PROPERTY(VorgabeSekTakt, std::int32_t, VorgabeSekTakt)
VOREL_PLAIN_PROPERTY(VorgabeReferenzTakt, std::int16_t, VorgabeReferenzTakt)
VOREL_PLAIN_PROPERTY(AufnahmeArt, std::int16_t, AufnahmeArt)
VOREL_PLAIN_PROPERTY(AnzahlTrends, std::int16_t, AnzahlTrends)
VOREL_PLAIN_PROPERTY(MaxSchichten, std::int16_t, MaxSchichten)
VOREL_PLAIN_PROPERTY(ScalaXAnzeigeFaktor, std::int16_t, ScalaXAnzeigeFaktor)
VOREL_PLAIN_PROPERTY(ScalaXAnfang, double, ScalaXAnfang)
VOREL_PLAIN_PROPERTY(ScalaXBreite, double, ScalaXBreite)
VOREL_PLAIN_PROPERTY(FarbeHinterGrund, std::int32_t, FarbeHinterGrund)
VOREL_PLAIN_PROPERTY(FarbeGrafikHintergrund, std::int32_t, FarbeGrafikHintergrund)
VOREL_PLAIN_PROPERTY(FarbeFehler, std::int32_t, FarbeFehler)
VOREL_PLAIN_PROPERTY(FarbeHilfsLinien, std::int32_t, FarbeHilfsLinien)
VOREL_PLAIN_PROPERTY(FarbeScala, std::int32_t, FarbeScala)
VOREL_PLAIN_PROPERTY(FarbeRandLinksOben, std::int32_t, FarbeRandLinksOben)
VOREL_PLAIN_PROPERTY(FarbeRandRechtsUnten, std::int32_t, FarbeRandRechtsUnten)
#undef VOREL_PLAIN_PROPERTY

void Trend::put_NetzwerkBezeichnung(const std::string& v) {
  storeGuarded("NetzwerkBezeichnung", Eigenschaften.NetzwerkBezeichnung, v);
}
std::string Trend::get_NetzwerkBezeichnung() {
  return Eigenschaften.NetzwerkBezeichnung;
}
void Trend::put_ScalaXAnzeigeFormat(const std::string& v) {
  storeGuarded("ScalaXAnzeigeFormat", Eigenschaften.ScalaXAnzeigeFormat, v);
}
std::string Trend::get_ScalaXAnzeigeFormat() {
  return Eigenschaften.ScalaXAnzeigeFormat;
}

}  // namespace vorel
