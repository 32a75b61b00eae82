#include "qt/trend_widget.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <exception>
#include <vector>

#include "control/trend.h"
#include "platform/error.h"
#include "platform/picture.h"
#include "qt/chart_marks.h"
#include "qt/composite_render.h"
#include "qt/image_io.h"
#include "qt/qt_host.h"
#include "qt/reentry.h"
#include "qt/report_relay.h"
#include "services/module_state.h"

namespace vorel {

namespace {
constexpr ButtonId kButtonIds[5] = {ButtonId::ZoomPlus, ButtonId::ZoomMinus, ButtonId::Links,
                                    ButtonId::Rechts, ButtonId::Aktualisieren};

// Twips to a pixel coordinate of this widget, as the surfaces map them; wild values stay on a
// coordinate range that Qt can handle.
int toPixel(double twips, float tpp) {
  double p = std::floor(twips / tpp + 0.5);
  if (!std::isfinite(p)) return 0;
  return static_cast<int>(std::clamp(p, -30000.0, 30000.0));
}

// The panel's label font: "Lucida Sans Unicode" where installed, else a sans serif that is.
// `installed` is the font database's families, queried once per sync.
QStringList labelFamilies(const QString& wanted, const QStringList& installed) {
  QStringList families{wanted};
  for (const char* fallback :
       {"Lucida Sans Unicode", "DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"}) {
    const QString f = QString::fromLatin1(fallback);
    if (!families.contains(f, Qt::CaseInsensitive) && installed.contains(f, Qt::CaseInsensitive))
      families << f;
  }
  return families;
}

QFont labelFont(const ScaleLabel& label, const QStringList& installed) {
  QString family = QString::fromStdString(label.fontName());
  double points = label.fontSize();
  bool bold = label.fontBold();
  // A font class "LSU<n>" is the panel's Lucida Sans Unicode, bold, n points.
  static const QRegularExpression lsu(QStringLiteral("^LSU(\\d{1,3})$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const auto match = lsu.match(QString::fromStdString(label.fontClass()));
  if (match.hasMatch()) {
    family = QStringLiteral("Lucida Sans Unicode");
    points = match.captured(1).toInt();
    bold = true;
  }
  if (family.isEmpty()) family = QStringLiteral("Lucida Sans Unicode");
  QFont font;
  font.setFamilies(labelFamilies(family, installed));
  font.setPointSizeF(std::isfinite(points) && points >= 1 && points <= 200 ? points : 12.0);
  font.setBold(bold);
  return font;
}

QString cssColor(std::uint32_t ole) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(ole & 0xFF).arg((ole >> 8) & 0xFF).arg((ole >> 16) & 0xFF);
}

std::string toStd(const QString& s) {
  return s.toStdString();
}

// The calls through a widget that are running, innermost last, with the reports the control made
// under the called member's own name: those are the call's failures.
struct WidgetCall {
  const TrendWidget* widget;
  const char* member;
  std::vector<ErrorReport> failures;
};
thread_local std::vector<WidgetCall*> widgetCalls;

class WidgetCallScope {
 public:
  WidgetCallScope(const TrendWidget* w, const char* member) : call_{w, member, {}} {
    widgetCalls.push_back(&call_);
  }
  ~WidgetCallScope() { std::erase(widgetCalls, &call_); }
  std::vector<ErrorReport>& failures() { return call_.failures; }

 private:
  WidgetCall call_;
};

// A Qt int for a 16-bit trend number: numbers that do not fit become 0, which the control
// reports as out of range, as it would any other wrong number.
std::int16_t trendNumber(int nummer) {
  return nummer >= INT16_MIN && nummer <= INT16_MAX ? static_cast<std::int16_t>(nummer) : 0;
}
}  // namespace

struct TrendWidget::Core {
  explicit Core(QWidget* dpiSource);
  ~Core();
  QtHost host;
  Trend trend;
};

Trend& TrendWidget::trend() {
  return core_->trend;
}

const Trend& TrendWidget::trend() const {
  return core_->trend;
}

QtHost& TrendWidget::host() {
  return core_->host;
}

bool TrendWidget::busy() const {
  return core_->trend.busy();
}

MessageMode TrendWidget::messageMode() const {
  return core_->host.messageMode();
}

void TrendWidget::setMessageMode(MessageMode mode) {
  core_->host.setMessageMode(mode);
}

TrendWidget::Core::Core(QWidget* dpiSource) : host(dpiSource), trend(host) {}

TrendWidget::Core::~Core() {
  // The host destroys the control: terminate it first, as a component host does.
  try {
    trend.UserControl_Terminate();
  } catch (const std::exception& e) {
    qWarning("VorelTrend: termination failed: %s", e.what());
  }
}

TrendWidget::TrendWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  core_ = std::make_shared<Core>(this);
  QtHost& h = core_->host;
  h.setMessageParent(this);
  h.setBeforeMessages([this] { messageRound(); });
  h.setOnEvent([this](bool besetzt) {
    // A listener reads the widget: it shows what the control has set up to the event.
    showControlState(false);
    emit NeuEinlesen(besetzt);
  });
  h.setOnInvalidate([this] { scheduleSync(); });
  h.setOnMessage([this](const QString& text) { emit controlMessage(text); });

  frameTimer_ = new QTimer(this);
  frameTimer_->setInterval(frameIntervalMs());
  connect(frameTimer_, &QTimer::timeout, this, [this] { frameDue(); });
  resizeTimer_ = new QTimer(this);
  resizeTimer_->setSingleShot(true);
  resizeTimer_->setInterval(kResizeSettleMs);
  connect(resizeTimer_, &QTimer::timeout, this, [this] { resizeSettled(); });
  // Timer callbacks and notifications enter the control without this widget.
  addEntryEndListener(this, [this] { showControlState(true); });
  addReportListener(this, [this](const ErrorReport& report) {
    if (widgetCalls.empty() || widgetCalls.back()->widget != this) return;
    if (report.procedure == widgetCalls.back()->member) widgetCalls.back()->failures.push_back(report);
  });

  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromStdString(core_->trend.button(kButtonIds[i]).name()));
    b->setFocusPolicy(Qt::TabFocus);
    b->hide();
    const ButtonId id = kButtonIds[i];
    connect(b, &QPushButton::clicked, this, [this, id] { enter("click", [id](Trend& t) { t.click(id); }); });
    buttons_[i] = b;
  }
  // Tab order follows the buttons' tab indices.
  std::array<int, 5> order{0, 1, 2, 3, 4};
  std::sort(order.begin(), order.end(), [this](int a, int b) {
    return core_->trend.button(kButtonIds[a]).tabIndex() < core_->trend.button(kButtonIds[b]).tabIndex();
  });
  for (int i = 0; i + 1 < 5; ++i) setTabOrder(buttons_[order[i]], buttons_[order[i + 1]]);
  for (int i = 0; i < 5; ++i) {
    for (auto* labels : {&scalaLinks_, &scalaUnten_}) {
      auto* l = new QLabel(this);
      l->setObjectName(
          QStringLiteral("%1(%2)").arg(labels == &scalaLinks_ ? "ScalaLinks" : "ScalaUnten").arg(i));
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      l->setAutoFillBackground(true);
      l->setTextFormat(Qt::PlainText);
      l->hide();
      (*labels)[i] = l;
    }
  }

  enter("UserControl_Initialize", [](Trend& t) { t.UserControl_Initialize(); });
  resize(sizeHint());
  enter("UserControl_Resize", [this](Trend& t) {
    t.setSize(static_cast<float>(width()) * host().twipsPerPixelX(),
              static_cast<float>(height()) * host().twipsPerPixelY());
  });
}

TrendWidget::~TrendWidget() {
  removeEntryEndListener(this);
  removeReportListener(this);
  Core* core = core_.get();
  core->host.detach();
  if (core->trend.busy()) {
    // Stop the running reload or plot at its next check; it finds its components released.
    ControlEntry entry;
    try {
      core->trend.put_Beenden(kTrue);
    } catch (const std::exception& e) {
      qWarning("VorelTrend: stopping the control failed: %s", e.what());
    }
  }
  if (core->trend.busy() || ControlEntry::inside())
    releaseWhenIdle(std::move(core_), [core] { return core->trend.busy(); });
  core_.reset();
}

template <class F>
void TrendWidget::enter(const char* member, F&& f) {
  ControlEntry entry;                        // released last: orphaned controls go when outermost
  const std::shared_ptr<Core> core = core_;  // keeps the control alive if this widget dies inside
  QPointer<TrendWidget> self(this);
  WidgetCallScope call(this, member);
  try {
    f(core->trend);
  } catch (const RuntimeError& e) {
    if (self)
      emit callFailed(QString::fromLatin1(member), e.number(), QString::fromStdString(e.description()));
  } catch (const std::exception& e) {
    qWarning("VorelTrend: %s failed: %s", member, e.what());
  }
  const std::vector<ErrorReport> failures = std::move(call.failures());
  for (const ErrorReport& r : failures) {
    if (!self) break;
    emit callFailed(QString::fromLatin1(member), static_cast<int>(r.number),
                    QString::fromStdString(r.description));
  }
  if (self) showControlState(true);
}

void TrendWidget::put(const char* member, const Variant& value, std::optional<std::int16_t> index) {
  enter(member, [&](Trend& t) { t.putProperty(member, value, index); });
}

// ---- Properties.

QColor TrendWidget::toQColor(std::int32_t ole) {
  return colorFromOle(static_cast<std::uint32_t>(ole));
}

std::int32_t TrendWidget::toOleColor(const QColor& color) {
  const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rgb.red()) |
                                   (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                   (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

#define VOREL_BOOL_PROPERTY(Name, getter, setter)   \
  bool TrendWidget::getter() const {                \
    return core_->trend.get_##Name() != 0;          \
  }                                                 \
  void TrendWidget::setter(bool v) {                \
    put(#Name, Variant::fromBoolean(toBoolean(v))); \
  }
#define VOREL_INT_PROPERTY(Name, getter, setter)       \
  int TrendWidget::getter() const {                    \
    return core_->trend.get_##Name();                  \
  }                                                    \
  void TrendWidget::setter(int v) {                    \
    put(#Name, Variant(static_cast<std::int32_t>(v))); \
  }
#define VOREL_DOUBLE_PROPERTY(Name, getter, setter) \
  double TrendWidget::getter() const {              \
    return core_->trend.get_##Name();               \
  }                                                 \
  void TrendWidget::setter(double v) {              \
    put(#Name, Variant(v));                         \
  }
#define VOREL_STRING_PROPERTY(Name, getter, setter)           \
  QString TrendWidget::getter() const {                       \
    return QString::fromStdString(core_->trend.get_##Name()); \
  }                                                           \
  void TrendWidget::setter(const QString& v) {                \
    put(#Name, Variant(toStd(v)));                            \
  }
#define VOREL_COLOR_PROPERTY(Name, getter, setter) \
  QColor TrendWidget::getter() const {             \
    return toQColor(core_->trend.get_##Name());    \
  }                                                \
  void TrendWidget::setter(const QColor& v) {      \
    put(#Name, Variant(toOleColor(v)));            \
  }

VOREL_BOOL_PROPERTY(Start, start, setStart)
VOREL_INT_PROPERTY(SchichtNummer, schichtNummer, setSchichtNummer)
VOREL_INT_PROPERTY(VorgabeSekTakt, vorgabeSekTakt, setVorgabeSekTakt)
VOREL_INT_PROPERTY(VorgabeReferenzTakt, vorgabeReferenzTakt, setVorgabeReferenzTakt)
VOREL_INT_PROPERTY(AufnahmeArt, aufnahmeArt, setAufnahmeArt)
VOREL_INT_PROPERTY(AnzahlTrends, anzahlTrends, setAnzahlTrends)
VOREL_INT_PROPERTY(MaxSchichten, maxSchichten, setMaxSchichten)
VOREL_STRING_PROPERTY(NetzwerkBezeichnung, netzwerkBezeichnung, setNetzwerkBezeichnung)
VOREL_INT_PROPERTY(ScalaXAnzeigeFaktor, scalaXAnzeigeFaktor, setScalaXAnzeigeFaktor)
VOREL_STRING_PROPERTY(ScalaXAnzeigeFormat, scalaXAnzeigeFormat, setScalaXAnzeigeFormat)
VOREL_DOUBLE_PROPERTY(ScalaXAnfang, scalaXAnfang, setScalaXAnfang)
VOREL_DOUBLE_PROPERTY(ScalaXBreite, scalaXBreite, setScalaXBreite)
VOREL_COLOR_PROPERTY(FarbeHinterGrund, farbeHinterGrund, setFarbeHinterGrund)
VOREL_COLOR_PROPERTY(FarbeGrafikHintergrund, farbeGrafikHintergrund, setFarbeGrafikHintergrund)
VOREL_COLOR_PROPERTY(FarbeFehler, farbeFehler, setFarbeFehler)
VOREL_COLOR_PROPERTY(FarbeHilfsLinien, farbeHilfsLinien, setFarbeHilfsLinien)
VOREL_COLOR_PROPERTY(FarbeScala, farbeScala, setFarbeScala)
VOREL_COLOR_PROPERTY(FarbeRandLinksOben, farbeRandLinksOben, setFarbeRandLinksOben)
VOREL_COLOR_PROPERTY(FarbeRandRechtsUnten, farbeRandRechtsUnten, setFarbeRandRechtsUnten)
VOREL_BOOL_PROPERTY(SchichtwechselVonAussen, schichtwechselVonAussen, setSchichtwechselVonAussen)
VOREL_BOOL_PROPERTY(BAnzeigen, bAnzeigen, setBAnzeigen)
VOREL_BOOL_PROPERTY(Beenden, beenden, setBeenden)
VOREL_BOOL_PROPERTY(Mitlaufen, mitlaufen, setMitlaufen)
VOREL_INT_PROPERTY(MarkenStil, markenStil, setMarkenStil)
VOREL_BOOL_PROPERTY(ZeitachseDatum, zeitachseDatum, setZeitachseDatum)
VOREL_INT_PROPERTY(SkalaTrend, skalaTrend, setSkalaTrend)

#undef VOREL_BOOL_PROPERTY
#undef VOREL_INT_PROPERTY
#undef VOREL_DOUBLE_PROPERTY
#undef VOREL_STRING_PROPERTY
#undef VOREL_COLOR_PROPERTY

bool TrendWidget::trendAktiv(int nummer) const {
  return core_->trend.get_TrendAktiv(trendNumber(nummer)) != 0;
}
void TrendWidget::setTrendAktiv(int nummer, bool v) {
  put("TrendAktiv", Variant::fromBoolean(toBoolean(v)), trendNumber(nummer));
}
QColor TrendWidget::farbe(int nummer) const {
  return toQColor(core_->trend.get_Farbe(trendNumber(nummer)));
}
void TrendWidget::setFarbe(int nummer, const QColor& v) {
  put("Farbe", Variant(toOleColor(v)), trendNumber(nummer));
}
double TrendWidget::scalaMin(int nummer) const {
  return core_->trend.get_ScalaMin(trendNumber(nummer));
}
void TrendWidget::setScalaMin(int nummer, double v) {
  put("ScalaMin", Variant(v), trendNumber(nummer));
}
double TrendWidget::scalaMax(int nummer) const {
  return core_->trend.get_ScalaMax(trendNumber(nummer));
}
void TrendWidget::setScalaMax(int nummer, double v) {
  put("ScalaMax", Variant(v), trendNumber(nummer));
}

QString TrendWidget::trendName(int nummer) const {
  return QString::fromStdString(core_->trend.get_TrendName(trendNumber(nummer)));
}
void TrendWidget::setTrendName(int nummer, const QString& v) {
  put("TrendName", Variant(toStd(v)), trendNumber(nummer));
}
QString TrendWidget::trendEinheit(int nummer) const {
  return QString::fromStdString(core_->trend.get_TrendEinheit(trendNumber(nummer)));
}
void TrendWidget::setTrendEinheit(int nummer, const QString& v) {
  put("TrendEinheit", Variant(toStd(v)), trendNumber(nummer));
}

void TrendWidget::BildZeigen(bool v) {
  put("BildZeigen", Variant::fromBoolean(toBoolean(v)));
}

void TrendWidget::Rahmen(double x1, double y1, double x2, int y2, const QColor& farbe1,
                         const QColor& farbe2) {
  if (y2 < INT16_MIN || y2 > INT16_MAX) {
    emit callFailed(QStringLiteral("Rahmen"), err::kOverflow,
                    QString::fromStdString(standardDescription(err::kOverflow)));
    return;
  }
  enter("Rahmen", [&](Trend& t) {
    Variant vx1(x1), vy1(y1), vx2(x2);
    std::int16_t vy2 = static_cast<std::int16_t>(y2);
    std::int32_t f1 = toOleColor(farbe1), f2 = toOleColor(farbe2);
    t.Rahmen(vx1, vy1, vx2, vy2, f1, f2);
  });
}

// ---- Children and drawing.

QPushButton* TrendWidget::buttonWidget(ButtonId id) const {
  for (int i = 0; i < 5; ++i)
    if (kButtonIds[i] == id) return buttons_[i];
  return nullptr;
}

QLabel* TrendWidget::scalaLinksWidget(int i) const {
  return i >= 0 && i < 5 ? scalaLinks_[i] : nullptr;
}
QLabel* TrendWidget::scalaUntenWidget(int i) const {
  return i >= 0 && i < 5 ? scalaUnten_[i] : nullptr;
}

QRect TrendWidget::pixelRect(const ChildControl& c) const {
  const float tx = core_->host.twipsPerPixelX(), ty = core_->host.twipsPerPixelY();
  const int x0 = toPixel(c.left(), tx), y0 = toPixel(c.top(), ty);
  const int x1 = toPixel(static_cast<double>(c.left()) + c.width(), tx);
  const int y1 = toPixel(static_cast<double>(c.top()) + c.height(), ty);
  return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

QRect TrendWidget::grafikRect() const {
  const Surface& s = core_->trend.Grafik.surface();
  const QRect r = pixelRect(core_->trend.Grafik);
  return QRect(r.topLeft(), QSize(s.width(), s.height()));
}

QSize TrendWidget::sizeHint() const {
  // The design size scaled to the panel's resolution class, as the control scales its children.
  const ModuleState& m = moduleState();
  const double fx = m.FaktorX > 0 && m.FaktorX <= 1 ? m.FaktorX : 1.0;
  const double fy = m.FaktorY > 0 && m.FaktorY <= 1 ? m.FaktorY : 1.0;
  return QSize(toPixel(Trend::kDesignBreite * fx, core_->host.twipsPerPixelX()),
               toPixel(Trend::kDesignHoehe * fy, core_->host.twipsPerPixelY()));
}

int TrendWidget::frameIntervalMs() const {
  const QScreen* s = screen();
  const double rate = s != nullptr ? s->refreshRate() : 60.0;
  return std::isfinite(rate) && rate >= 20 && rate <= 240 ? static_cast<int>(std::lround(1000.0 / rate)) : 16;
}

QSize TrendWidget::minimumSizeHint() const {
  return sizeHint() / 2;
}

void TrendWidget::scheduleSync() {
  // Inside the control's work the frame timer shows it; after a direct call on the control, the
  // next round of the event loop does.
  if (core_->trend.busy()) {
    messageRound();
    return;
  }
  if (syncPending_) return;
  syncPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        syncPending_ = false;
        syncFromModels();
      },
      Qt::QueuedConnection);
}

void TrendWidget::messageRound() {
  // The screen follows the control once per frame, not once per round: a round is often a
  // single plotted point.
  if (!frameTimer_->isActive()) frameTimer_->start();
}

void TrendWidget::frameDue() {
  syncFromModels();
  if (!core_->trend.busy()) frameTimer_->stop();
}

void TrendWidget::syncFromModels() {
  syncButtons();
  syncLabels();
  emit modelsSynced();
  showControlState(false);
}

void TrendWidget::syncButtons() {
  Trend& t = core_->trend;
  for (int i = 0; i < 5; ++i) {
    const CommandButton& model = t.button(kButtonIds[i]);
    QPushButton* b = buttons_[i];
    const QRect r = pixelRect(model);
    if (b->geometry() != r) b->setGeometry(r);
    if (model.picture().get() != shownPictures_[i]) {
      shownPictures_[i] = model.picture().get();
      QIcon icon;
      if (model.picture()) {
        const QImage image = pictureToImage(*model.picture());
        if (!image.isNull()) icon = QIcon(QPixmap::fromImage(image));
        b->setIconSize(image.size());
      }
      b->setIcon(icon);
    }
    if (model.backColor() != shownButtonColors_[i] || b->styleSheet().isEmpty()) {
      shownButtonColors_[i] = model.backColor();
      // A raised bevel as on the panel, sunken while pressed.
      b->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border:2px solid;"
                                      "border-color:#ffffff #404040 #404040 #ffffff;}"
                                      "QPushButton:pressed{border-color:#404040 #ffffff #ffffff #404040;}")
                           .arg(cssColor(model.backColor())));
    }
    const bool enabled = model.enabled() != 0, visible = model.visible() != 0;
    if (b->isEnabled() != enabled) b->setEnabled(enabled);
    if (b->isVisibleTo(this) != visible) b->setVisible(visible);
  }
}

void TrendWidget::syncLabels() {
  Trend& t = core_->trend;
  for (int i = 0; i < 10; ++i) {
    const ScaleLabel& model = i < 5 ? t.ScalaLinks(i) : t.ScalaUnten(i - 5);
    QLabel* label = i < 5 ? scalaLinks_[i] : scalaUnten_[i - 5];
    ShownLabel& shown = shownLabels_[i];
    const QRect r = pixelRect(model);
    if (label->geometry() != r) label->setGeometry(r);
    const QString text = QString::fromStdString(model.text());
    if (label->text() != text) label->setText(text);
    if (model.foreColor() != shown.foreColor || model.backColor() != shown.backColor) {
      shown.foreColor = model.foreColor();
      shown.backColor = model.backColor();
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, toQColor(static_cast<std::int32_t>(model.foreColor())));
      palette.setColor(QPalette::Window, toQColor(static_cast<std::int32_t>(model.backColor())));
      label->setPalette(palette);
    }
    std::string fontKey = model.fontClass() + '|' + model.fontName() + '|' +
                          std::to_string(model.fontSize()) + '|' + (model.fontBold() != 0 ? '1' : '0');
    if (fontKey != shown.fontKey) {
      shown.fontKey = std::move(fontKey);
      const QFont font = labelFont(model, QFontDatabase::families());
      if (label->font() != font) label->setFont(font);
    }
    if (model.alignment() != shown.alignment) {
      shown.alignment = model.alignment();
      label->setAlignment(labelAlignment(model.alignment()));
    }
    const bool visible = model.visible() != 0;
    if (label->isVisibleTo(this) != visible) label->setVisible(visible);
  }
}

void TrendWidget::showControlState(bool now) {
  const Trend& t = core_->trend;
  if (now) {
    syncButtons();
    syncLabels();
    emit modelsSynced();
  }
  const bool grafikVisible = t.Grafik.visible() != 0;
  const QRect g = grafikRect();
  QRegion changed;
  if (t.surface().generation() != requestedSurface_ || grafikVisible != requestedGrafikVisible_ ||
      g != requestedGrafikRect_) {
    changed = rect();
  } else if (grafikVisible && t.Grafik.surface().generation() != requestedGrafik_) {
    changed = g;
  }
  requestedSurface_ = t.surface().generation();
  requestedGrafik_ = t.Grafik.surface().generation();
  requestedGrafikRect_ = g;
  requestedGrafikVisible_ = grafikVisible;
  if (changed.isEmpty()) return;
  // At the end of a call the picture is on the screen before the call returns.
  if (now && isVisible() && updatesEnabled())
    repaint(changed);
  else
    update(changed);
}

void TrendWidget::paintEvent(QPaintEvent* event) {
  const Trend& t = core_->trend;
  QPainter painter(this);
  // A target without an alpha channel ignores the raster's unused top byte (the backing store of
  // a screen and the offscreen platform are such targets), so the raster is painted in place.
  const QPaintDevice* target =
      painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
  bool opaqueTarget = false;
  if (target != nullptr && target->devType() == QInternal::Image)
    opaqueTarget = !static_cast<const QImage*>(target)->hasAlphaChannel();
  else if (target != nullptr && target->devType() == QInternal::Pixmap)
    opaqueTarget = !static_cast<const QPixmap*>(target)->hasAlphaChannel();
  const Surface& s = t.surface();
  const QRect area = event->rect();
  const QImage& surfaceImage = surfaceImage_.forTarget(s, opaqueTarget);
  const QRect surfaceRect(0, 0, s.width(), s.height());
  if (!surfaceRect.contains(area)) painter.fillRect(area, toQColor(static_cast<std::int32_t>(s.backColor())));
  if (!surfaceImage.isNull()) {
    const QRect part = area & surfaceRect;
    painter.drawImage(part.topLeft(), surfaceImage, part);
  }
  if (t.Grafik.visible() == 0) return;
  const QImage& grafikImage = grafikImage_.forTarget(t.Grafik.surface(), opaqueTarget);
  if (grafikImage.isNull()) return;
  const QRect g = grafikRect();
  const QRect part = area & g;
  if (!part.isEmpty()) painter.drawImage(part.topLeft(), grafikImage, part.translated(-g.topLeft()));
  paintShiftLabels(painter, t, g);
}

const QImage& TrendWidget::RasterImage::forTarget(const Surface& surface, bool opaqueTarget) {
  const int w = surface.width(), h = surface.height();
  if (w <= 0 || h <= 0) {
    view = QImage();
    return view;
  }
  if (opaqueTarget) {
    // 0x00BBGGRR in memory is R, G, B and an unused byte: Qt's RGBX8888.
    const auto* bits = reinterpret_cast<const uchar*>(surface.pixels().data());
    if (view.constBits() != bits || view.width() != w || view.height() != h)
      view = QImage(bits, w, h, w * 4, QImage::Format_RGBX8888);
    return view;
  }
  if (surface.generation() != copied || copy.width() != w || copy.height() != h) {
    copy = surfaceToImage(surface);
    copied = surface.generation();
  }
  return copy;
}

void TrendWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const float w = static_cast<float>(width()) * core_->host.twipsPerPixelX();
  const float h = static_cast<float>(height()) * core_->host.twipsPerPixelY();
  if (w == core_->trend.width() && h == core_->trend.height()) return;
  enter("UserControl_Resize", [w, h](Trend& t) { t.setSize(w, h); });
  if (redrawAfterResize_) resizeTimer_->start();
}

void TrendWidget::resizeSettled() {
  Trend& t = core_->trend;
  // A running reload or plot finishes first; it may have drawn part of its picture at the old size.
  if (t.busy()) {
    resizeTimer_->start();
    return;
  }
  if (t.Eigenschaften.Start == kTrue) {
    BildZeigen(true);
  } else if (t.Eigenschaften.BildAnzeigen != 0) {
    put("BAnzeigen", Variant::fromBoolean(t.Eigenschaften.BildAnzeigen));
  }
}

void TrendWidget::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  const QRect g = grafikRect();
  const QPoint p = event->position().toPoint();
  if (core_->trend.Grafik.visible() == 0 || !g.contains(p)) return;
  const float x = static_cast<float>(p.x() - g.left()) * core_->host.twipsPerPixelX();
  const float y = static_cast<float>(p.y() - g.top()) * core_->host.twipsPerPixelY();
  enter("Grafik_MouseUp", [x, y](Trend& t) { t.mouseUp(x, y); });
}

}  // namespace vorel
