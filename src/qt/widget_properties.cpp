// The widget's properties and methods: each forwards to the control's member of the same name, as
// a write through its dispatch interface, so that the control checks the value and reports under
// the member's name.
#include <QColor>
#include <QString>
#include <cstdint>

#include "platform/error.h"
#include "qt/call_failures.h"
#include "qt/image_io.h"
#include "qt/widget_core.h"

namespace vorel {

namespace {
// The overloads are chosen by the static type of the argument. A string literal would pick this
// bool overload, since a pointer converts to bool before it converts to QString, so text has to
// arrive as a QString.
Variant value(bool v) {
  return Variant::fromBoolean(toBoolean(v));
}
// The number travels with 32 bits even where a member is narrower: 70000 reaches put as 70000 and
// is not cut to 4464 on the way, so a range check still sees the number the caller gave.
Variant value(int v) {
  return Variant(static_cast<std::int32_t>(v));
}
// No range test happens here; NaN and infinity are passed on like any other number.
Variant value(double v) {
  return Variant(v);
}
// toStdString encodes as UTF-8, and text() below decodes the same way, so the two have to change
// together.
Variant value(const QString& v) {
  return Variant(v.toStdString());
}
// A colour goes out as a plain 32-bit number, the same kind of Variant as an int; nothing in it
// marks it as a colour.
Variant value(const QColor& v) {
  return Variant(TrendWidget::toOleColor(v));
}

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

// A Qt int for a 16-bit trend number: numbers that do not fit become 0, which the control
// reports as out of range, as it would any other wrong number.
std::int16_t trendNumber(int nummer) {
  // A bare cast would wrap instead: 65537 would become 1 and silently address trend 1. Negative
  // numbers that fit, such as -1, pass unchanged.
  return nummer >= INT16_MIN && nummer <= INT16_MAX ? static_cast<std::int16_t>(nummer) : 0;
}
}  // namespace

// The cast keeps the bit pattern, so a value with its top bit set, negative as an int32_t, arrives
// as the same 32 bits.
QColor TrendWidget::toQColor(std::int32_t ole) {
  return colorFromOle(static_cast<std::uint32_t>(ole));
}

// Red sits in the lowest byte, the reverse of the usual 0xRRGGBB order: red 255, green 128, blue 0
// gives 255 + 128 * 256 = 33023, or 0x0080FF. Alpha is dropped, and the result lies between 0 and
// 0xFFFFFF, so it is not negative.
std::int32_t TrendWidget::toOleColor(const QColor& color) {
  // A default-constructed QColor is invalid; it is written as black, 0, so the invalid state does
  // not get past this point.
  const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rgb.red()) |
                                   (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                   (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

// clang-format off
bool TrendWidget::start() const { return core_->trend.get_Start() != 0; }
// The string is the only link between a setter and the control's member: the compiler does not
// check it, so renaming a member means changing it here too. The getters call the typed accessor
// on core_->trend directly and do not go through put.
void TrendWidget::setStart(bool v) { put("Start", value(v)); }
int TrendWidget::schichtNummer() const { return core_->trend.get_SchichtNummer(); }
void TrendWidget::setSchichtNummer(int v) { put("SchichtNummer", value(v)); }
int TrendWidget::vorgabeSekTakt() const { return core_->trend.get_VorgabeSekTakt(); }
void TrendWidget::setVorgabeSekTakt(int v) { put("VorgabeSekTakt", value(v)); }
int TrendWidget::vorgabeReferenzTakt() const { return core_->trend.get_VorgabeReferenzTakt(); }
void TrendWidget::setVorgabeReferenzTakt(int v) { put("VorgabeReferenzTakt", value(v)); }
int TrendWidget::aufnahmeArt() const { return core_->trend.get_AufnahmeArt(); }
void TrendWidget::setAufnahmeArt(int v) { put("AufnahmeArt", value(v)); }
int TrendWidget::anzahlTrends() const { return core_->trend.get_AnzahlTrends(); }
void TrendWidget::setAnzahlTrends(int v) { put("AnzahlTrends", value(v)); }
int TrendWidget::maxSchichten() const { return core_->trend.get_MaxSchichten(); }
void TrendWidget::setMaxSchichten(int v) { put("MaxSchichten", value(v)); }
QString TrendWidget::netzwerkBezeichnung() const { return text(core_->trend.get_NetzwerkBezeichnung()); }
void TrendWidget::setNetzwerkBezeichnung(const QString& v) { put("NetzwerkBezeichnung", value(v)); }
int TrendWidget::scalaXAnzeigeFaktor() const { return core_->trend.get_ScalaXAnzeigeFaktor(); }
void TrendWidget::setScalaXAnzeigeFaktor(int v) { put("ScalaXAnzeigeFaktor", value(v)); }
QString TrendWidget::scalaXAnzeigeFormat() const { return text(core_->trend.get_ScalaXAnzeigeFormat()); }
void TrendWidget::setScalaXAnzeigeFormat(const QString& v) { put("ScalaXAnzeigeFormat", value(v)); }
double TrendWidget::scalaXAnfang() const { return core_->trend.get_ScalaXAnfang(); }
void TrendWidget::setScalaXAnfang(double v) { put("ScalaXAnfang", value(v)); }
double TrendWidget::scalaXBreite() const { return core_->trend.get_ScalaXBreite(); }
void TrendWidget::setScalaXBreite(double v) { put("ScalaXBreite", value(v)); }
QColor TrendWidget::farbeHinterGrund() const { return toQColor(core_->trend.get_FarbeHinterGrund()); }
// Colour setters convert through toOleColor, so a half-transparent colour is stored without its
// transparency.
void TrendWidget::setFarbeHinterGrund(const QColor& v) { put("FarbeHinterGrund", value(v)); }
QColor TrendWidget::farbeGrafikHintergrund() const { return toQColor(core_->trend.get_FarbeGrafikHintergrund()); }
void TrendWidget::setFarbeGrafikHintergrund(const QColor& v) { put("FarbeGrafikHintergrund", value(v)); }
QColor TrendWidget::farbeFehler() const { return toQColor(core_->trend.get_FarbeFehler()); }
void TrendWidget::setFarbeFehler(const QColor& v) { put("FarbeFehler", value(v)); }
QColor TrendWidget::farbeHilfsLinien() const { return toQColor(core_->trend.get_FarbeHilfsLinien()); }
void TrendWidget::setFarbeHilfsLinien(const QColor& v) { put("FarbeHilfsLinien", value(v)); }
QColor TrendWidget::farbeScala() const { return toQColor(core_->trend.get_FarbeScala()); }
void TrendWidget::setFarbeScala(const QColor& v) { put("FarbeScala", value(v)); }
QColor TrendWidget::farbeRandLinksOben() const { return toQColor(core_->trend.get_FarbeRandLinksOben()); }
void TrendWidget::setFarbeRandLinksOben(const QColor& v) { put("FarbeRandLinksOben", value(v)); }
QColor TrendWidget::farbeRandRechtsUnten() const { return toQColor(core_->trend.get_FarbeRandRechtsUnten()); }
void TrendWidget::setFarbeRandRechtsUnten(const QColor& v) { put("FarbeRandRechtsUnten", value(v)); }
// Boolean is a number here, and comparing with 0 reads every non-zero value as true, not just the
// one that toBoolean writes.
bool TrendWidget::schichtwechselVonAussen() const { return core_->trend.get_SchichtwechselVonAussen() != 0; }
void TrendWidget::setSchichtwechselVonAussen(bool v) { put("SchichtwechselVonAussen", value(v)); }
bool TrendWidget::bAnzeigen() const { return core_->trend.get_BAnzeigen() != 0; }
void TrendWidget::setBAnzeigen(bool v) { put("BAnzeigen", value(v)); }
bool TrendWidget::beenden() const { return core_->trend.get_Beenden() != 0; }
void TrendWidget::setBeenden(bool v) { put("Beenden", value(v)); }
bool TrendWidget::mitlaufen() const { return core_->trend.get_Mitlaufen() != 0; }
void TrendWidget::setMitlaufen(bool v) { put("Mitlaufen", value(v)); }
int TrendWidget::markenStil() const { return core_->trend.get_MarkenStil(); }
void TrendWidget::setMarkenStil(int v) { put("MarkenStil", value(v)); }
bool TrendWidget::zeitachseDatum() const { return core_->trend.get_ZeitachseDatum() != 0; }
void TrendWidget::setZeitachseDatum(bool v) { put("ZeitachseDatum", value(v)); }
int TrendWidget::skalaTrend() const { return core_->trend.get_SkalaTrend(); }
void TrendWidget::setSkalaTrend(int v) { put("SkalaTrend", value(v)); }

// The indexed getters narrow the number just as their setters do, so a number that does not fit
// asks for trend 0 in both directions.
bool TrendWidget::trendAktiv(int n) const { return core_->trend.get_TrendAktiv(trendNumber(n)) != 0; }
// put takes the value before the trend number, the reverse of the setter's own parameters.
void TrendWidget::setTrendAktiv(int n, bool v) { put("TrendAktiv", value(v), trendNumber(n)); }
QColor TrendWidget::farbe(int n) const { return toQColor(core_->trend.get_Farbe(trendNumber(n))); }
void TrendWidget::setFarbe(int n, const QColor& v) { put("Farbe", value(v), trendNumber(n)); }
double TrendWidget::scalaMin(int n) const { return core_->trend.get_ScalaMin(trendNumber(n)); }
void TrendWidget::setScalaMin(int n, double v) { put("ScalaMin", value(v), trendNumber(n)); }
double TrendWidget::scalaMax(int n) const { return core_->trend.get_ScalaMax(trendNumber(n)); }
void TrendWidget::setScalaMax(int n, double v) { put("ScalaMax", value(v), trendNumber(n)); }
QString TrendWidget::trendName(int n) const { return text(core_->trend.get_TrendName(trendNumber(n))); }
void TrendWidget::setTrendName(int n, const QString& v) { put("TrendName", value(v), trendNumber(n)); }
QString TrendWidget::trendEinheit(int n) const { return text(core_->trend.get_TrendEinheit(trendNumber(n))); }
void TrendWidget::setTrendEinheit(int n, const QString& v) { put("TrendEinheit", value(v), trendNumber(n)); }

void TrendWidget::BildZeigen(bool v) { put("BildZeigen", value(v)); }
// clang-format on

void TrendWidget::Rahmen(double x1, double y1, double x2, int y2, const QColor& farbe1,
                         const QColor& farbe2) {
  // Unlike a trend number, a coordinate has no substitute that would be noticed as wrong, and a
  // bare cast would turn 40000 into -25536. The call therefore ends here, before the control is
  // entered; -32768 and 32767 still pass.
  if (y2 < INT16_MIN || y2 > INT16_MAX) {
    reportFailures("Rahmen", {{err::kOverflow, standardDescription(err::kOverflow)}});
    return;
  }
  // The lambda captures the parameters by reference, so it must run before this method returns and
  // must not be stored.
  enter("Rahmen", [&](Trend& t) {
    // Named locals give the control its own copies to work on; whatever it does to them does not
    // reach the caller's arguments.
    Variant vx1(x1), vy1(y1), vx2(x2);
    // The range test above makes this cast lossless.
    std::int16_t vy2 = static_cast<std::int16_t>(y2);
    std::int32_t f1 = toOleColor(farbe1), f2 = toOleColor(farbe2);
    t.Rahmen(vx1, vy1, vx2, vy2, f1, f2);
  });
}

}  // namespace vorel
