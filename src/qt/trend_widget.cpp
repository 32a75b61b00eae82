#include "qt/trend_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <exception>
#include <vector>

#include "platform/error.h"
#include "qt/call_failures.h"
#include "qt/chart_marks.h"
#include "qt/image_io.h"
#include "qt/reentry.h"
#include "qt/report_relay.h"
#include "qt/widget_children.h"
#include "qt/widget_core.h"
#include "services/module_state.h"

namespace vorel {

namespace {
// The message of the control's failure exit: its trailing blank is the control's own.
const QString kLoadFailedMessage = QStringLiteral("fehler ");

QString reasonText(const StoreBinding& store) {
  QString reason = QString::fromStdString(store.describe()) + QStringLiteral(": ");
  if (store.failures().empty()) return reason + QStringLiteral("the shift could not be loaded");
  QStringList parts;
  for (const std::string& f : store.failures()) parts << QString::fromStdString(f);
  parts.removeDuplicates();
  return reason + parts.join(QStringLiteral("; "));
}
}  // namespace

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

QString TrendWidget::store() const {
  return QString::fromStdString(core_->store->store());
}

void TrendWidget::setStore(const QString& store) {
  // A new binding: instances of the old store that are still subscribed keep reading it until the
  // next reload replaces them.
  core_->store = std::make_shared<StoreBinding>(store.toStdString());
}

// The control is built on the host, so host must stay declared before trend; destruction runs in
// reverse, and the control goes before the host it uses.
TrendWidget::Core::Core(QWidget* dpiSource) : host(dpiSource), trend(host) {}

// An exception leaving a destructor would end the program, so a failing termination is only
// logged.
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
  h.setOnEvent([this](bool besetzt) { loadEvent(besetzt); });
  h.setOnInvalidate([this] { scheduleSync(); });
  h.setOnMessage([this](const QString& text) { loadMessage(text); });

  frameTimer_ = new QTimer(this);
  frameTimer_->setInterval(frameIntervalMs());
  connect(frameTimer_, &QTimer::timeout, this, [this] { frameDue(); });
  resizeTimer_ = new QTimer(this);
  resizeTimer_->setSingleShot(true);
  resizeTimer_->setInterval(kResizeSettleMs);
  connect(resizeTimer_, &QTimer::timeout, this, [this] { resizeSettled(); });
  // Timer callbacks and notifications enter the control without this widget.
  addEntryEndListener(this, [this] { showControlState(true); });
  addReportListener(this, [this](const ErrorReport& report) { WidgetCall::offer(this, report); });

  children_ = std::make_unique<WidgetChildren>(
      this, core_->trend, [this](ButtonId id) { enter("click", [id](Trend& t) { t.click(id); }); });

  enter("UserControl_Initialize", [](Trend& t) { t.UserControl_Initialize(); });
  resize(sizeHint());
  enter("UserControl_Resize", [this](Trend& t) {
    t.setSize(static_cast<float>(width()) * host().twipsPerPixelX(),
              static_cast<float>(height()) * host().twipsPerPixelY());
  });
}

// The listeners capture this widget and are removed first. The core may live longer: a call still
// on the stack holds its own share, and a busy control is handed on until it is idle.
TrendWidget::~TrendWidget() {
  removeEntryEndListener(this);
  removeReportListener(this);
  // Taken before core_ is moved away below; the idle check uses this plain pointer, which does not
  // extend the core's life by itself.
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

void TrendWidget::enter(const char* member, const std::function<void(Trend&)>& f) {
  ControlEntry entry;                        // released last: orphaned controls go when outermost
  const std::shared_ptr<Core> core = core_;  // keeps the control alive if this widget dies inside
  QPointer<TrendWidget> self(this);
  StoreScope store(core->store);
  WidgetCall call(this, member);
  try {
    f(core->trend);
  } catch (...) {
    call.ended(std::current_exception());
  }
  if (!self) return;
  reportFailures(member, call.take());
  if (self) showControlState(true);
}

void TrendWidget::reportFailures(const char* member, const std::vector<CallFailure>& failures) {
  QPointer<TrendWidget> self(this);
  for (const CallFailure& f : failures) {
    if (!self) return;  // a listener may delete the widget
    emit callFailed(QString::fromLatin1(member), f.number, QString::fromStdString(f.description));
  }
}

// The name serves twice: putProperty finds the property by it, and the report listener matches
// reports against it. Without an index the property is a plain one.
void TrendWidget::put(const char* member, const Variant& value, std::optional<std::int16_t> index) {
  enter(member, [&](Trend& t) { t.putProperty(member, value, index); });
}

void TrendWidget::loadEvent(bool besetzt) {
  // A listener reads the widget: it shows what the control has set up to the event.
  showControlState(false);
  const std::shared_ptr<StoreBinding> store = core_->store;
  if (besetzt) store->clearFailures();
  QPointer<TrendWidget> self(this);
  emit NeuEinlesen(besetzt);
  if (besetzt || !self) return;
  // Modes 3 and 4 end normally after a failed request, which ends the collection of older shifts:
  // the load failed only when the store could not be opened or the shift SchichtNummer not read.
  const Trend& t = core_->trend;
  const std::int16_t mode = t.Eigenschaften.AufnahmeArt;
  if (mode != 3 && mode != 4) return;
  const std::string shift =
      t.Eigenschaften.NetzwerkBezeichnung + '_' + std::to_string(t.Eigenschaften.SchichtNummer);
  if (store->failedOpening() || store->failedReading(shift + "t!") || store->failedReading(shift + "d!"))
    emit loadFailed(reasonText(*store));
}

void TrendWidget::loadMessage(const QString& text) {
  QPointer<TrendWidget> self(this);
  emit controlMessage(text);
  // The control's failure exit, before its box opens: a program waiting for the load learns why.
  if (self && text == kLoadFailedMessage) emit loadFailed(reasonText(*core_->store));
}

// ---- Drawing.

QPushButton* TrendWidget::buttonWidget(ButtonId id) const {
  return children_->button(id);
}

QLabel* TrendWidget::scalaLinksWidget(int i) const {
  return children_->scalaLinks(i);
}

QLabel* TrendWidget::scalaUntenWidget(int i) const {
  return children_->scalaUnten(i);
}

QRect TrendWidget::pixelRect(const ChildControl& c) const {
  return vorel::pixelRect(c, core_->host.twipsPerPixelX(), core_->host.twipsPerPixelY());
}

// The position comes from the model but the size from the raster, so the picture is painted pixel
// for pixel and mouse positions are measured on the same area.
QRect TrendWidget::grafikRect() const {
  const Surface& s = core_->trend.Grafik.surface();
  const QRect r = pixelRect(core_->trend.Grafik);
  return QRect(r.topLeft(), QSize(s.width(), s.height()));
}

QSize TrendWidget::sizeHint() const {
  // The design size scaled to the panel's resolution class, as the control scales its children.
  const ModuleState& m = moduleState();
  // Factors outside the range above 0 up to 1, NaN included, count as 1, which leaves the design
  // size unscaled.
  const double fx = m.FaktorX > 0 && m.FaktorX <= 1 ? m.FaktorX : 1.0;
  const double fy = m.FaktorY > 0 && m.FaktorY <= 1 ? m.FaktorY : 1.0;
  return QSize(toPixel(Trend::kDesignBreite * fx, core_->host.twipsPerPixelX()),
               toPixel(Trend::kDesignHoehe * fy, core_->host.twipsPerPixelY()));
}

int TrendWidget::frameIntervalMs() const {
  const QScreen* s = screen();
  const double rate = s != nullptr ? s->refreshRate() : 60.0;
  // 60 Hz gives 17 ms and 144 Hz gives 7 ms; a rate that is not finite or lies outside 20 to 240
  // falls back to 16 ms.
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
  // Many invalidations before the next event round share one queued sync.
  if (syncPending_) return;
  syncPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the sync, so an invalidation raised during it queues another one instead
        // of being lost.
        syncPending_ = false;
        syncFromModels();
      },
      Qt::QueuedConnection);
}

// Starting a running QTimer restarts its interval, so without the check a dense stream of rounds
// would keep putting the frame off.
void TrendWidget::messageRound() {
  // The screen follows the control once per frame, not once per round: a round is often a
  // single plotted point.
  if (!frameTimer_->isActive()) frameTimer_->start();
}

// The sync comes before the busy check, so the last tick still shows the state the control ended
// with; only then does the timer stop.
void TrendWidget::frameDue() {
  syncFromModels();
  if (!core_->trend.busy()) frameTimer_->stop();
}

void TrendWidget::syncFromModels() {
  syncChildren();
  emit modelsSynced();
  showControlState(false);
}

void TrendWidget::syncChildren() {
  const float tx = core_->host.twipsPerPixelX(), ty = core_->host.twipsPerPixelY();
  children_->syncButtons(core_->trend, tx, ty);
  children_->syncLabels(core_->trend, tx, ty);
}

void TrendWidget::showControlState(bool now) {
  const Trend& t = core_->trend;
  if (now) {
    syncChildren();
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

// Returns a reference to one of its own members, which holds until the next call. An empty surface
// gives a null image, and paintEvent tests for that before drawing.
const QImage& TrendWidget::RasterImage::forTarget(const Surface& surface, bool opaqueTarget) {
  const int w = surface.width(), h = surface.height();
  if (w <= 0 || h <= 0) {
    view = QImage();
    return view;
  }
  if (opaqueTarget) {
    // 0x00BBGGRR in memory is R, G, B and an unused byte: Qt's RGBX8888.
    const auto* bits = reinterpret_cast<const uchar*>(surface.pixels().data());
    // The view shares the surface's memory, so new drawing in the same buffer shows without an
    // update; only another address or size needs a new view. constBits is used because bits would
    // detach and copy the pixels.
    if (view.constBits() != bits || view.width() != w || view.height() != h)
      view = QImage(bits, w, h, w * 4, QImage::Format_RGBX8888);
    return view;
  }
  // Unlike the view, the copy does not follow the surface, so its generation decides when to
  // convert again.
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
  // Skips the call when the control already has this size, as with the first event after
  // construction.
  if (w == core_->trend.width() && h == core_->trend.height()) return;
  enter("UserControl_Resize", [w, h](Trend& t) { t.setSize(w, h); });
  // Each further resize event restarts the timer, so the redraw comes once, after the last one has
  // settled.
  if (redrawAfterResize_) resizeTimer_->start();
}

void TrendWidget::settleResize() {
  if (!resizeTimer_->isActive()) return;
  resizeTimer_->stop();
  resizeSettled();
}

void TrendWidget::resizeSettled() {
  Trend& t = core_->trend;
  // A running reload or plot finishes first; it may have drawn part of its picture at the old size.
  if (t.busy()) {
    // Tries again after another full settle interval, until the control is idle.
    resizeTimer_->start();
    return;
  }
  // With Start set, the stored data is redrawn; otherwise the held BildAnzeigen value is written
  // again through BAnzeigen. If neither is set, nothing is drawn.
  if (t.Eigenschaften.Start == kTrue) {
    BildZeigen(true);
  } else if (t.Eigenschaften.BildAnzeigen != 0) {
    put("BAnzeigen", Variant::fromBoolean(t.Eigenschaften.BildAnzeigen));
  }
}

// Releases outside Grafik, or while it is hidden, do not reach the control; the mouse button is
// not distinguished. The position is passed in twips from Grafik's corner: x 130 with Grafik at
// 100 and 15 twips per pixel gives 450.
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
