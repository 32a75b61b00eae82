#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qt/message_mode.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vorel {

// The control and its parts stay behind this interface; code inside the library that reaches
// through trend() or host() includes their headers itself.
class Trend;
class QtHost;
class Variant;
class ChildControl;
class Surface;
enum class ButtonId;
class WidgetChildren;
struct CallFailure;

// The Trend control as a Qt widget. Properties keep the control's names; Booleans are bool
// (written as True or False), colours QColor (the control keeps them as 0x00BBGGRR). Writing
// Start runs the whole reload inside the call, during which Qt events are processed: other
// writes, clicks and even the widget's deletion may arrive meanwhile.
class TrendWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool Start READ start WRITE setStart)
  Q_PROPERTY(int SchichtNummer READ schichtNummer WRITE setSchichtNummer)
  Q_PROPERTY(int VorgabeSekTakt READ vorgabeSekTakt WRITE setVorgabeSekTakt)
  Q_PROPERTY(int VorgabeReferenzTakt READ vorgabeReferenzTakt WRITE setVorgabeReferenzTakt)
  Q_PROPERTY(int AufnahmeArt READ aufnahmeArt WRITE setAufnahmeArt)
  Q_PROPERTY(int AnzahlTrends READ anzahlTrends WRITE setAnzahlTrends)
  Q_PROPERTY(int MaxSchichten READ maxSchichten WRITE setMaxSchichten)
  Q_PROPERTY(QString NetzwerkBezeichnung READ netzwerkBezeichnung WRITE setNetzwerkBezeichnung)
  Q_PROPERTY(int ScalaXAnzeigeFaktor READ scalaXAnzeigeFaktor WRITE setScalaXAnzeigeFaktor)
  Q_PROPERTY(QString ScalaXAnzeigeFormat READ scalaXAnzeigeFormat WRITE setScalaXAnzeigeFormat)
  Q_PROPERTY(double ScalaXAnfang READ scalaXAnfang WRITE setScalaXAnfang)
  Q_PROPERTY(double ScalaXBreite READ scalaXBreite WRITE setScalaXBreite)
  Q_PROPERTY(QColor FarbeHinterGrund READ farbeHinterGrund WRITE setFarbeHinterGrund)
  Q_PROPERTY(QColor FarbeGrafikHintergrund READ farbeGrafikHintergrund WRITE setFarbeGrafikHintergrund)
  Q_PROPERTY(QColor FarbeFehler READ farbeFehler WRITE setFarbeFehler)
  Q_PROPERTY(QColor FarbeHilfsLinien READ farbeHilfsLinien WRITE setFarbeHilfsLinien)
  Q_PROPERTY(QColor FarbeScala READ farbeScala WRITE setFarbeScala)
  Q_PROPERTY(QColor FarbeRandLinksOben READ farbeRandLinksOben WRITE setFarbeRandLinksOben)
  Q_PROPERTY(QColor FarbeRandRechtsUnten READ farbeRandRechtsUnten WRITE setFarbeRandRechtsUnten)
  Q_PROPERTY(bool SchichtwechselVonAussen READ schichtwechselVonAussen WRITE setSchichtwechselVonAussen)
  Q_PROPERTY(bool BAnzeigen READ bAnzeigen WRITE setBAnzeigen)
  Q_PROPERTY(bool Beenden READ beenden WRITE setBeenden)
  Q_PROPERTY(bool Mitlaufen READ mitlaufen WRITE setMitlaufen)  // extension: follow the running shift
  // Extensions for a chart read at a glance: explained marks, dates on the axis, the scale's trend.
  Q_PROPERTY(int MarkenStil READ markenStil WRITE setMarkenStil)
  Q_PROPERTY(bool ZeitachseDatum READ zeitachseDatum WRITE setZeitachseDatum)
  Q_PROPERTY(int SkalaTrend READ skalaTrend WRITE setSkalaTrend)

 private:
  // The host and the control, shared with every call into the control that is running.
  struct Core;

 public:
  explicit TrendWidget(QWidget* parent = nullptr);
  ~TrendWidget() override;

  bool start() const;
  void setStart(bool v);
  int schichtNummer() const;
  void setSchichtNummer(int v);
  int vorgabeSekTakt() const;
  void setVorgabeSekTakt(int v);
  int vorgabeReferenzTakt() const;
  void setVorgabeReferenzTakt(int v);
  int aufnahmeArt() const;
  void setAufnahmeArt(int v);
  int anzahlTrends() const;
  void setAnzahlTrends(int v);
  int maxSchichten() const;
  void setMaxSchichten(int v);
  QString netzwerkBezeichnung() const;
  void setNetzwerkBezeichnung(const QString& v);
  int scalaXAnzeigeFaktor() const;
  void setScalaXAnzeigeFaktor(int v);
  QString scalaXAnzeigeFormat() const;
  void setScalaXAnzeigeFormat(const QString& v);
  double scalaXAnfang() const;
  void setScalaXAnfang(double v);
  double scalaXBreite() const;
  void setScalaXBreite(double v);
  QColor farbeHinterGrund() const;
  void setFarbeHinterGrund(const QColor& v);
  QColor farbeGrafikHintergrund() const;
  void setFarbeGrafikHintergrund(const QColor& v);
  QColor farbeFehler() const;
  void setFarbeFehler(const QColor& v);
  QColor farbeHilfsLinien() const;
  void setFarbeHilfsLinien(const QColor& v);
  QColor farbeScala() const;
  void setFarbeScala(const QColor& v);
  QColor farbeRandLinksOben() const;
  void setFarbeRandLinksOben(const QColor& v);
  QColor farbeRandRechtsUnten() const;
  void setFarbeRandRechtsUnten(const QColor& v);
  bool schichtwechselVonAussen() const;
  void setSchichtwechselVonAussen(bool v);
  bool bAnzeigen() const;
  void setBAnzeigen(bool v);
  bool beenden() const;
  void setBeenden(bool v);
  bool mitlaufen() const;
  void setMitlaufen(bool v);
  int markenStil() const;
  void setMarkenStil(int v);
  bool zeitachseDatum() const;
  void setZeitachseDatum(bool v);
  int skalaTrend() const;
  void setSkalaTrend(int v);

  // The indexed properties, trend number 1 to 5; another number is reported by the control and
  // changes nothing (reads give false or 0).
  Q_INVOKABLE bool trendAktiv(int nummer) const;
  Q_INVOKABLE void setTrendAktiv(int nummer, bool v);
  Q_INVOKABLE QColor farbe(int nummer) const;
  Q_INVOKABLE void setFarbe(int nummer, const QColor& v);
  Q_INVOKABLE double scalaMin(int nummer) const;
  Q_INVOKABLE void setScalaMin(int nummer, double v);
  Q_INVOKABLE double scalaMax(int nummer) const;
  Q_INVOKABLE void setScalaMax(int nummer, double v);
  // Extensions: each trend's name and unit (stored only; legends and exports show them).
  Q_INVOKABLE QString trendName(int nummer) const;
  Q_INVOKABLE void setTrendName(int nummer, const QString& v);
  Q_INVOKABLE QString trendEinheit(int nummer) const;
  Q_INVOKABLE void setTrendEinheit(int nummer, const QString& v);

  // The write-only property: redraws the stored data for the current window.
  Q_INVOKABLE void BildZeigen(bool v = true);
  // A bevelled frame on the control surface, coordinates in twips.
  Q_INVOKABLE void Rahmen(double x1, double y1, double x2, int y2, const QColor& farbe1,
                          const QColor& farbe2);

  // Colours as the control keeps them (0x00BBGGRR) and back.
  static QColor toQColor(std::int32_t oleColor);
  static std::int32_t toOleColor(const QColor& color);

  // The control itself and its host, for what the Qt interface does not cover. Calls made on the
  // control directly are the caller's own: the widget shows their result at the next repaint.
  Trend& trend();
  const Trend& trend() const;
  QtHost& host();
  // True while a call into the control runs; a program closing the window ends it with Beenden.
  bool busy() const;

  // The child widgets that show the control's models (for tests and screenshots).
  QPushButton* buttonWidget(ButtonId id) const;
  QLabel* scalaLinksWidget(int i) const;
  QLabel* scalaUntenWidget(int i) const;
  // Where Grafik is, in pixels of this widget.
  QRect grafikRect() const;
  // The design size of the control in pixels of this screen.
  QSize sizeHint() const override;
  // Half the design size: below it the chart has hardly any room left.
  QSize minimumSizeHint() const override;

  // Copies the models of the child controls to the Qt widgets now and schedules the repaint of
  // what the control has drawn since the last one.
  void syncFromModels();

  // ---- Host settings of the widget (not members of the control).
  // The store this widget's control reads: a file's path or a server address. Empty (the default)
  // reads the store the thread registered with registerQtComponents. The next reload opens it.
  QString store() const;
  void setStore(const QString& store);
  // Messages of the control ("fehler ", a picture that cannot be loaded) go to controlMessage
  // always; Modal also shows them in a modal box (the default on a screen), Record only keeps
  // them in host().messages().
  MessageMode messageMode() const;
  void setMessageMode(MessageMode mode);
  // On (the default), the widget writes BildZeigen once a resize has settled for
  // kResizeSettleMs, so that the chart fills the new size; the control's own resize draws nothing.
  bool redrawAfterResize() const { return redrawAfterResize_; }
  void setRedrawAfterResize(bool on) { redrawAfterResize_ = on; }
  static constexpr int kResizeSettleMs = 200;
  // Draws a resize that is still settling at once, as a program does before it grabs the widget.
  void settleResize();
  // While the control works, the screen follows at most once per frame of this length.
  int frameIntervalMs() const;

 signals:
  // The control's event: true when a reload begins, false when it has ended.
  void NeuEinlesen(bool besetzt);
  // A call through this interface failed: before reaching the control (a value out of range for
  // Qt's types) or inside it (the control's report under the member's name, such as a trend number
  // outside 1 to 5).
  void callFailed(const QString& member, int number, const QString& description);
  // A message of the control, whether it is shown in a box or only recorded.
  void controlMessage(const QString& text);
  // A reload that could not load its shift, whatever the message mode: `reason` names the store
  // and what failed. In modes 1 and 2 it comes with the message "fehler " and no NeuEinlesen(false)
  // follows; in modes 3 and 4 it follows NeuEinlesen(false) when not even the shift SchichtNummer
  // could be read.
  void loadFailed(const QString& reason);
  // The child widgets show the control's models again (after every call into the control).
  void modelsSynced();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Every call into the control from this widget: it keeps the control alive, reads the widget's
  // store, and reports the call's failures through reportFailures.
  void enter(const char* member, const std::function<void(Trend&)>& f);
  void put(const char* member, const Variant& value, std::optional<std::int16_t> index = std::nullopt);
  // The one way a call's failures reach the program.
  void reportFailures(const char* member, const std::vector<CallFailure>& failures);
  void loadEvent(bool besetzt);
  void loadMessage(const QString& text);
  void scheduleSync();
  void messageRound();
  void frameDue();
  void resizeSettled();
  // Brings the children up to date and asks for the repaint of what changed; `now` paints it
  // before returning.
  void showControlState(bool now);
  void syncChildren();
  QRect pixelRect(const ChildControl& c) const;

  std::shared_ptr<Core> core_;
  std::unique_ptr<WidgetChildren> children_;
  bool syncPending_ = false;
  bool redrawAfterResize_ = true;
  QTimer* frameTimer_ = nullptr;
  QTimer* resizeTimer_ = nullptr;
  // The rasters' generations and Grafik's place when their repaint was last asked for.
  std::uint64_t requestedSurface_ = ~0ull;
  std::uint64_t requestedGrafik_ = ~0ull;
  QRect requestedGrafikRect_;
  bool requestedGrafikVisible_ = false;
  // A raster as Qt paints it: an image over the raster's own pixels where the target ignores the
  // raster's unused top byte, else a converted copy, redone when the raster changed.
  struct RasterImage {
    QImage view;
    QImage copy;
    std::uint64_t copied = ~0ull;
    const QImage& forTarget(const Surface& surface, bool opaqueTarget);
  };
  RasterImage surfaceImage_;
  RasterImage grafikImage_;
};

}  // namespace vorel
