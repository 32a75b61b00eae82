/*
 * Turns the control's properties, child controls, instance fields and samples, along with module
 * settings and error reports, into JSON. Most functions return a tree that the caller places and
 * jsonText formats. appendDaten and appendReports instead append text to a string entry by entry,
 * so their long lists never exist as one tree. number and single write null for values that JSON
 * cannot express. Keys appear in the order of assignment, so moving a line here changes the
 * output.
 */
#include "state_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "services/error_reporting.h"
#include "services/module_state.h"

namespace vorel::trendhost {

Json number(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Plain widening would write 0.8f as 0.800000011920929. Going through the shortest decimal text
// gives the double nearest to 0.8, which is then written as 0.8.
Json single(float v) {
  if (!std::isfinite(v)) return nullptr;
  char text[32];
  // to_chars writes no terminator, so one byte is held back for the zero that strtod needs.
  auto [end, ec] = std::to_chars(text, text + sizeof text - 1, v);
  // Falls back to plain widening if the text did not fit.
  if (ec != std::errc()) return static_cast<double>(v);
  *end = '\0';
  return std::strtod(text, nullptr);
}

Json variantJson(const Variant& v) {
  using T = Variant::Type;
  switch (v.type()) {
    case T::Empty:
      return nullptr;
    case T::Int16:
      return *v.get<std::int16_t>();
    case T::Int32:
      return *v.get<std::int32_t>();
    case T::Single:
      return number(*v.get<float>());
    case T::Double:
      return number(*v.get<double>());
    case T::Date:
      return number(v.get<DateValue>()->days);
    case T::String:
      return *v.get<std::string>();
    case T::Boolean:
      // The stored number itself, so a Boolean holding 1 stays distinct from one holding -1.
      return v.get<BooleanValue>()->value;
    // The outer array runs over columns and the inner over rows, both from 0: 2 columns of 3 rows
    // give two arrays of three values. Cells go through this function again, so an empty cell
    // becomes null.
    case T::Array: {
      Json columns = Json::array();
      const CellArray& a = v.array();
      for (std::int32_t c = 0; c < a.columns(); ++c) {
        Json rows = Json::array();
        for (std::int32_t r = 0; r < a.rows(); ++r) rows.push_back(variantJson(a.at(c, r)));
        columns.push_back(std::move(rows));
      }
      return columns;
    }
  }
  // Reached only by a type that the switch does not list.
  return nullptr;
}

namespace {

// Every extension is off at 0, False or an empty text.
bool atDefault(const Variant& v) {
  if (v.isEmpty()) return true;
  if (const auto* text = v.get<std::string>()) return text->empty();
  // A value that is neither empty, text nor numeric counts as changed and so gets written.
  return v.isNumeric() && v.toDouble() == 0;
}

// The extension properties, each only where it differs from its default: with the extensions off
// the properties are those of the control's own members alone.
void addChangedExtensions(Trend& t, Json& p) {
  for (const Trend::Member& m : Trend::extensionMembers()) {
    if (m.kind != Trend::MemberKind::Property) continue;
    Json values = Json::array();
    bool changed = false;
    // An indexed property is read for trends 1 to 5, any other once and without an index.
    for (std::int16_t n = 1; n <= (m.indexed ? 5 : 1); ++n) {
      const Variant v = t.getProperty(m, m.indexed ? std::optional<std::int16_t>(n) : std::nullopt);
      // The loop does not stop at the first change, because the array is written whole: if only
      // trend 3 differs, all five values appear and position still tells the trend.
      changed = changed || !atDefault(v);
      values.push_back(variantJson(v));
    }
    if (changed) p[m.name] = m.indexed ? values : values[0];
  }
}

}  // namespace

// The fixed properties are always written, whatever their values; extensions follow at the end, so
// switching one on leaves the order before it unchanged.
Json propertiesJson(Trend& t) {
  Json p = Json::object();
  p["Start"] = t.get_Start();
  p["SchichtNummer"] = t.get_SchichtNummer();
  p["VorgabeSekTakt"] = t.get_VorgabeSekTakt();
  p["VorgabeReferenzTakt"] = t.get_VorgabeReferenzTakt();
  p["AufnahmeArt"] = t.get_AufnahmeArt();
  p["AnzahlTrends"] = t.get_AnzahlTrends();
  p["MaxSchichten"] = t.get_MaxSchichten();
  p["NetzwerkBezeichnung"] = t.get_NetzwerkBezeichnung();
  // Calls read for trends 1 to 5 and lists the results, so array position 0 holds trend 1.
  auto perTrend = [](const std::function<Json(std::int16_t)>& read) {
    Json a = Json::array();
    for (std::int16_t n = 1; n <= 5; ++n) a.push_back(read(n));
    return a;
  };
  p["TrendAktiv"] = perTrend([&](std::int16_t n) { return Json(t.get_TrendAktiv(n)); });
  p["ScalaXAnzeigeFaktor"] = t.get_ScalaXAnzeigeFaktor();
  p["ScalaXAnzeigeFormat"] = t.get_ScalaXAnzeigeFormat();
  p["ScalaXAnfang"] = number(t.get_ScalaXAnfang());
  p["ScalaXBreite"] = number(t.get_ScalaXBreite());
  p["FarbeHinterGrund"] = t.get_FarbeHinterGrund();
  p["FarbeGrafikHintergrund"] = t.get_FarbeGrafikHintergrund();
  p["FarbeFehler"] = t.get_FarbeFehler();
  p["FarbeHilfsLinien"] = t.get_FarbeHilfsLinien();
  p["FarbeScala"] = t.get_FarbeScala();
  p["FarbeRandLinksOben"] = t.get_FarbeRandLinksOben();
  p["FarbeRandRechtsUnten"] = t.get_FarbeRandRechtsUnten();
  p["Farbe"] = perTrend([&](std::int16_t n) { return Json(t.get_Farbe(n)); });
  p["ScalaMin"] = perTrend([&](std::int16_t n) { return number(t.get_ScalaMin(n)); });
  p["ScalaMax"] = perTrend([&](std::int16_t n) { return number(t.get_ScalaMax(n)); });
  p["SchichtwechselVonAussen"] = t.get_SchichtwechselVonAussen();
  p["BAnzeigen"] = t.get_BAnzeigen();
  p["Beenden"] = t.get_Beenden();
  addChangedExtensions(t, p);
  return p;
}

namespace {
// The part that buttons, labels and the drawing area share; callers add their own keys behind it.
Json geometry(const ChildControl& c) {
  return Json{{"left", single(c.left())},
              {"top", single(c.top())},
              {"width", single(c.width())},
              {"height", single(c.height())},
              {"visible", c.visible()}};
}

Json buttonJson(const CommandButton& b) {
  Json j = geometry(b);
  j["enabled"] = b.enabled();
  j["backColor"] = b.backColor();
  // A button without a picture gets null; otherwise only the picture's file is written, not its
  // contents.
  j["picture"] = b.picture() ? Json(b.picture()->file) : Json(nullptr);
  return j;
}

Json labelJson(const ScaleLabel& l) {
  Json j = geometry(l);
  j["backColor"] = l.backColor();
  j["foreColor"] = l.foreColor();
  j["text"] = l.text();
  j["fontClass"] = l.fontClass();
  j["fontSize"] = single(l.fontSize());
  j["alignment"] = l.alignment();
  return j;
}
}  // namespace

Json controlsJson(const Trend& t) {
  Json c = Json::object();
  // Position and visibility of the control itself are constants here; only size and colour are
  // read from it.
  c["UserControl"] = Json{{"left", 0},
                          {"top", 0},
                          {"width", single(t.width())},
                          {"height", single(t.height())},
                          {"visible", kTrue},
                          {"backColor", t.backColor()}};
  Json grafik = geometry(t.Grafik);
  grafik["backColor"] = t.Grafik.backColor();
  grafik["foreColor"] = t.Grafik.foreColor();
  c["Grafik"] = std::move(grafik);
  c["ZoomPlus"] = buttonJson(t.ZoomPlus);
  c["ZoomMinus"] = buttonJson(t.ZoomMinus);
  c["Links"] = buttonJson(t.Links);
  c["Rechts"] = buttonJson(t.Rechts);
  c["Aktualisieren"] = buttonJson(t.Aktualisieren);
  Json scalaLinks = Json::array(), scalaUnten = Json::array();
  // The scale labels count from 0 to 4, unlike the trends, which count from 1.
  for (int i = 0; i <= 4; ++i) {
    scalaLinks.push_back(labelJson(t.ScalaLinks(i)));
    scalaUnten.push_back(labelJson(t.ScalaUnten(i)));
  }
  c["ScalaLinks"] = std::move(scalaLinks);
  c["ScalaUnten"] = std::move(scalaUnten);
  return c;
}

namespace {
// Lists the elements in iteration order. The bounds L and U are not written, so a reader of the
// JSON has to know where the array starts.
template <class T, int L, int U, class F>
Json arrayOf(const FixedArray<T, L, U>& a, F&& toJson) {
  Json j = Json::array();
  for (const T& v : a) j.push_back(toJson(v));
  return j;
}
}  // namespace

Json instanceStateJson(const Trend& t) {
  // plain hands a value over unchanged; dbl is for doubles, where an infinity or NaN has to become
  // null.
  auto plain = [](auto v) { return Json(v); };
  auto dbl = [](double v) { return number(v); };
  Json s = Json::object();
  // Taken from the stored fields and not through the property getters that propertiesJson uses.
  s["ScalaXAnfang"] = number(t.Eigenschaften.ScalaXAnfang);
  s["ScalaXBreite"] = number(t.Eigenschaften.ScalaXBreite);
  s["ZoomPlusAktiv"] = t.ZoomPlusAktiv;
  s["ZoomMinusAktiv"] = t.ZoomMinusAktiv;
  s["AktualisierenGedrueckt"] = t.AktualisierenGedrueckt;
  s["Abbruch"] = t.Abbruch;
  s["Angemeldet"] = t.Angemeldet;
  s["EreignisIgnorieren"] = t.EreignisIgnorieren;
  s["AnfrageFehler"] = t.AnfrageFehler;
  s["OCXName"] = t.OCXName;
  s["ItemPraefix"] = t.ItemPraefix;
  s["Kapazitaet"] = t.Daten.Kapazitaet();
  s["Zeiger"] = arrayOf(t.Zeiger, plain);
  s["SchichtenZurueck"] = t.SchichtenZurueck;
  s["Summe"] = t.Summe;
  s["SekundenVersatz"] = t.SekundenVersatz;
  s["TaktVersatz"] = arrayOf(t.TaktVersatz, plain);
  s["SchichtBeginn"] = arrayOf(t.SchichtBeginn, dbl);
  s["SchichtEnde"] = arrayOf(t.SchichtEnde, dbl);
  Json taktStand = Json::array();
  // Both indexes start at 1, so the entry at [0][0] in the JSON is trend 1, n 1. Each trend always
  // gets 28 pairs.
  for (int trend = 1; trend <= 5; ++trend) {
    Json shifts = Json::array();
    for (int n = 1; n <= 28; ++n) {
      const CounterPair& z = t.TaktStand(trend, n);
      shifts.push_back(Json{{"Anfang", z.Anfang}, {"Ende", z.Ende}});
    }
    taktStand.push_back(std::move(shifts));
  }
  s["TaktStand"] = std::move(taktStand);
  s["ZeichenBereich"] =
      Json{{"Von", arrayOf(t.ZeichenBereich.Von, plain)}, {"Bis", arrayOf(t.ZeichenBereich.Bis, plain)}};
  s["LetzterPunkt"] = arrayOf(t.LetzterPunkt, [](const Punkt& p) {
    return Json{
        {"X", number(p.X)}, {"Y", number(p.Y)}, {"YMin", p.YMin}, {"YMax", p.YMax}, {"Status", p.Status}};
  });
  s["Fehlerbeginn"] = arrayOf(t.Fehlerbeginn, dbl);
  return s;
}

std::string jsonText(const Json& value, const std::string& indent) {
  // With the library's default handler dump would throw on invalid UTF-8; replace substitutes the
  // bad bytes and keeps the rest of the text.
  std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  if (indent.empty()) return text;
  std::string out;
  out.reserve(text.size());
  // Formatting is the only place of a raw line feed: inside strings it is escaped.
  for (char c : text) {
    out += c;
    // Only lines after a line feed are indented, since the caller has already written the key in
    // front of the first. With an indent of two spaces, a member that dump sets at two ends up at
    // four.
    if (c == '\n') out += indent;
  }
  return out;
}

namespace {
void appendCompact(std::string& out, const Json& value) {
  // The -1 turns off line breaks, which is what keeps an entry on one line.
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

void appendDaten(std::string& out, const Trend& t, std::optional<std::int64_t> limit,
                 const std::string& indent) {
  const std::int32_t kapazitaet = t.Daten.Kapazitaet();
  out += "[";
  for (int trend = 1; trend <= 5; ++trend) {
    out += trend == 1 ? "\n" : ",\n";
    out += indent + "  [";
    // Zeiger holds the index of the last entry, not a count, and the loop below includes it.
    // Capping at Kapazitaet keeps the index passed to get within the store.
    std::int64_t last = std::min<std::int64_t>(t.Zeiger(trend), kapazitaet);
    // The limit is a count, hence the 1 taken off: with Zeiger 9 and limit 3, last is 2 and
    // entries 0 to 2 are written. Limit 0 gives -1, so none are.
    if (limit) last = std::min<std::int64_t>(last, *limit - 1);
    for (std::int64_t i = 0; i <= last; ++i) {
      Datensatz d = t.Daten.get(trend, static_cast<std::int32_t>(i));
      out += i == 0 ? "\n" : ",\n";
      out += indent + "    ";
      appendCompact(out, Json{{"Zeitpunkt", number(d.Zeitpunkt)},
                              {"Zaehler", d.Zaehler},
                              {"Wert", number(d.Wert)},
                              {"Sekunden", d.Sekunden},
                              {"Takte", d.Takte},
                              {"Status", d.Status}});
    }
    // Without entries the closing bracket follows directly and the trend reads [], so there are
    // always five arrays.
    if (last >= 0) out += "\n" + indent + "  ";
    out += "]";
  }
  out += "\n" + indent + "]";
}

Json moduleJson() {
  const ModuleState& m = moduleState();
  // ErrZaehler belongs to the error reporting, not to the module state, but is written in the same
  // object.
  return Json{{"Aufloesung", m.Aufloesung},
              {"AufloesungText", m.AufloesungText},
              {"FaktorX", single(m.FaktorX)},
              {"FaktorY", single(m.FaktorY)},
              {"TwipsProPixelX", single(m.TwipsProPixelX)},
              {"TwipsProPixelY", single(m.TwipsProPixelY)},
              {"Arabisch", m.Arabisch},
              {"ErrZaehler", errorReporting().ErrZaehler}};
}

void appendReports(std::string& out, const ErrorJournal& journal, const std::string& indent) {
  out += "[";
  // Kept across runs, since a comma is also needed between the last entry of one run and the first
  // of the next.
  bool any = false;
  for (const ErrorReportRun& run : journal.runs())
    for (std::uint64_t i = 0; i < run.count; ++i) {
      out += any ? ",\n" : "\n";
      any = true;
      out += indent + "  ";
      appendCompact(out, Json{{"number", number(run.report.number)},
                              {"description", run.report.description},
                              {"source", run.report.source},
                              {"procedure", run.report.procedure},
                              {"first", i == 0 ? run.report.first : kFalse}});
    }
  // With no reports the result is [] on one line.
  if (any) out += "\n" + indent;
  out += "]";
}

}  // namespace vorel::trendhost
