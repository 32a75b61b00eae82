/*
 * Turns a PanelView into JSON and back, and keeps that JSON in view files or in QSettings. The
 * three readers, for a file, the last view and a named view, share viewFromJson, which refuses
 * damaged, foreign or newer text as a whole but replaces single bad values with defaults. The
 * readers put its reason into a message of their own. A new field needs a line in both viewToJson
 * and viewFromJson, with a default for views saved before it existed.
 */
#include "panel_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <cmath>
#include <utility>

namespace {

struct Texts {
  Q_DECLARE_TR_FUNCTIONS(PanelView)
};

constexpr const char* kFormat = "voreltrend-view";

// An unset colour or range is left out instead of being written as a zero, so that reading gives
// it back as unset.
QJsonObject trendToJson(const TrendView& t) {
  QJsonObject o{{"active", t.active}, {"name", t.name}};
  if (t.color.isValid()) o["color"] = t.color.name();
  if (t.rangeSet) {
    o["min"] = t.min;
    o["max"] = t.max;
  }
  return o;
}

TrendView trendFromJson(const QJsonObject& o) {
  TrendView t;
  t.active = o.value("active").toBool(true);
  t.name = o.value("name").toString();
  const QColor c(o.value("color").toString());
  if (c.isValid()) t.color = c;
  // NAN stands for an end that is missing or not a number. A range counts only as a pair in the
  // right order: a min of 0 without a max leaves rangeSet false, as do equal ends.
  const double min = o.value("min").toDouble(NAN), max = o.value("max").toDouble(NAN);
  if (std::isfinite(min) && std::isfinite(max) && min < max) {
    t.min = min;
    t.max = max;
    t.rangeSet = true;
  }
  return t;
}

// A value outside the range becomes the fallback, not the nearest bound: a mode of 9 gives 1, not
// 4. A text or a fraction such as 2.5 gives the fallback too.
int clamped(const QJsonObject& o, const char* key, int fallback, int low, int high) {
  const int v = o.value(key).toInt(fallback);
  return v < low || v > high ? fallback : v;
}

}  // namespace

// The view's own format is stored under "format_", because "format" holds the marker that
// viewFromJson checks.
QByteArray viewToJson(const PanelView& view) {
  QJsonArray trends;
  for (const TrendView& t : view.trends) trends.append(trendToJson(t));
  QJsonObject o{{"format", kFormat},
                {"version", kViewVersion},
                {"network", view.network},
                {"mode", view.mode},
                {"shift", view.shift},
                {"shiftIdentity", view.shiftIdentity},
                {"span", view.span},
                {"referenceTrend", view.referenceTrend},
                {"maxSchichten", view.maxSchichten},
                {"faktor", view.faktor},
                {"format_", view.format},
                {"follow", view.follow},
                {"trends", trends},
                {"windowStart", view.windowStart},
                {"windowWidth", view.windowWidth},
                {"drawerOpen", view.drawerOpen},
                {"geometry", QString::fromLatin1(view.geometry.toBase64())}};
  if (!view.store.isEmpty()) o["store"] = view.store;
  // A ruler that is not shown is left out, since 0 is a valid position at the left edge.
  if (view.ruler) o["ruler"] = *view.ruler;
  if (view.reference) o["reference"] = *view.reference;
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<PanelView> viewFromJson(const QByteArray& json, QString* error) {
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
    *error = Texts::tr("it is damaged (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset);
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  // The marker is checked before the version, so that another program's JSON is reported as
  // foreign and not as a view without a version.
  if (o.value("format").toString() != QLatin1String(kFormat)) {
    *error = Texts::tr("it is not a trendpanel view");
    return std::nullopt;
  }
  // A missing version or one that is not a whole number becomes 0 and is refused below.
  const int version = o.value("version").toInt(0);
  if (version > kViewVersion) {
    *error = Texts::tr("it was written by a newer trendpanel (view version %1; this one reads %2)")
                 .arg(version)
                 .arg(kViewVersion);
    return std::nullopt;
  }
  if (version < 1) {
    *error = Texts::tr("it has no valid version");
    return std::nullopt;
  }
  PanelView v;
  v.store = o.value("store").toString();
  const QString network = o.value("network").toString();
  if (!network.isEmpty()) v.network = network;
  v.mode = clamped(o, "mode", 1, 1, 4);
  v.shift = clamped(o, "shift", 1, 1, 28);
  v.shiftIdentity = o.value("shiftIdentity").toString();
  v.span = clamped(o, "span", 0, 0, 100000000);
  v.referenceTrend = clamped(o, "referenceTrend", 1, 1, 5);
  v.maxSchichten = clamped(o, "maxSchichten", 4, 1, 28);
  v.faktor = clamped(o, "faktor", 0, 0, 32767);
  v.format = o.value("format_").toString().left(32);
  v.follow = o.value("follow").toBool(true);
  const QJsonArray trends = o.value("trends").toArray();
  // With fewer than five entries the remaining trends keep their defaults; entries past the fifth
  // are ignored, which keeps the index inside v.trends.
  for (int i = 0; i < 5 && i < trends.size(); ++i) v.trends[i] = trendFromJson(trends[i].toObject());
  const double start = o.value("windowStart").toDouble(0), width = o.value("windowWidth").toDouble(100);
  // Start and width are taken together or not at all: 80 with 30 would end at 110, so the defaults
  // 0 and 100 stay. The 1e-9 admits a sum that rounding has put just above 100.
  if (std::isfinite(start) && std::isfinite(width) && start >= 0 && width > 0 &&
      start + width <= 100 + 1e-9) {
    v.windowStart = start;
    v.windowWidth = width;
  }
  v.drawerOpen = o.value("drawerOpen").toBool(true);
  for (auto [key, ruler] : {std::pair{"ruler", &v.ruler}, std::pair{"reference", &v.reference}}) {
    const double at = o.value(QLatin1String(key)).toDouble(NAN);
    if (std::isfinite(at) && at >= 0 && at <= 100) *ruler = at;
  }
  v.geometry = QByteArray::fromBase64(o.value("geometry").toString().toLatin1());
  return v;
}

std::optional<PanelView> readViewFile(const QString& file, QString* error) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = Texts::tr("cannot read the view %1: %2").arg(file, f.errorString());
    return std::nullopt;
  }
  // A view is a few kilobytes; anything far larger is not one.
  const QByteArray json = f.read(1 << 20);
  // A file above 1,048,576 bytes has been cut off at this point, which normally leaves its JSON
  // damaged and so refused.
  QString why;
  std::optional<PanelView> v = viewFromJson(json, &why);
  if (!v) *error = Texts::tr("cannot use the view %1: %2").arg(file, why);
  return v;
}

bool writeViewFile(const PanelView& view, const QString& file, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failed open or
  // write leaves an existing view file as it was.
  QSaveFile out(file);
  const QByteArray json = viewToJson(view);
  if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
    *error = Texts::tr("cannot save the view %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

std::optional<PanelView> lastView(QSettings& settings, QString* error) {
  const QByteArray json = settings.value("lastView").toByteArray();
  // Returns without touching the error, which lets startingView tell "nothing saved" from "not
  // usable".
  if (json.isEmpty()) return std::nullopt;
  QString why;
  std::optional<PanelView> v = viewFromJson(json, &why);
  if (!v) *error = Texts::tr("the last view is not restored: %1").arg(why);
  return v;
}

void storeLastView(QSettings& settings, const PanelView& view) {
  settings.setValue("lastView", viewToJson(view));
}

QStringList viewNames(QSettings& settings) {
  settings.beginGroup("views");
  QStringList names;
  // Keys are relative to the "views" group opened above. A group without a name yields an empty
  // string, which is dropped below.
  for (const QString& group : settings.childGroups()) names << settings.value(group + "/name").toString();
  settings.endGroup();
  names.removeAll(QString());
  names.sort(Qt::CaseInsensitive);
  return names;
}

namespace {
// Group names of QSettings are keys of an INI file: the operator's name is kept as a value.
QString groupOf(const QString& name) {
  // Hex digits keep a slash in a name from opening a subgroup: "A/B" becomes "412f42".
  return QString::fromLatin1(name.toUtf8().toHex());
}
}  // namespace

std::optional<PanelView> namedView(QSettings& settings, const QString& name, QString* error) {
  const QByteArray json = settings.value("views/" + groupOf(name) + "/view").toByteArray();
  if (json.isEmpty()) {
    *error = Texts::tr("there is no view named \"%1\"").arg(name);
    return std::nullopt;
  }
  QString why;
  std::optional<PanelView> v = viewFromJson(json, &why);
  if (!v) *error = Texts::tr("cannot use the view \"%1\": %2").arg(name, why);
  return v;
}

// Saving under an existing name replaces that view. The name has to be stored beside the view,
// because viewNames lists what it finds there and not the hex group.
void storeNamedView(QSettings& settings, const QString& name, const PanelView& view) {
  settings.setValue("views/" + groupOf(name) + "/name", name);
  settings.setValue("views/" + groupOf(name) + "/view", viewToJson(view));
}
