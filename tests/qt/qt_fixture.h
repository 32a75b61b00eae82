#pragma once
// A Qt application for the whole suite, and a fixture with fresh components per test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/trend.h"  // the tests reach the control and its host behind the widget
#include "platform/registry.h"
#include "qt/qt_components.h"
#include "qt/qt_host.h"
#include "qt/reentry.h"
#include "qt/trend_widget.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "services/resolution.h"
#include "shiftstore/shift_store.h"

namespace vorel::qttest {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "test_qt";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QApplication>(argc, argv);
    }
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

inline const bool kEnvironmentRegistered = (::testing::AddGlobalTestEnvironment(new QtEnvironment), true);

inline QString recorderBinary() {
  return QStringLiteral(VOREL_BINARY_DIR "/bin/trendrecorder");
}

// Records one completed shift and the running one with the recorder; empty when it cannot. The
// recording ends half-way through the running shift whatever the clock says, so that shift always
// holds enough samples to draw and zoom.
inline QString recordStore(const QString& dir, const QStringList& extra = {}) {
  const QString store = QDir(dir).filePath(QStringLiteral("store.sqlite"));
  QProcess p;
  p.start(recorderBinary(),
          QStringList{"create", "--store", store, "--network", "L1", "--shifts", "1", "--shift-hours", "1",
                      "--interval", "10", "--errors", "0", "--now", "22.12.2026 12:30:00"} +
              extra);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return store;
}

// Processes events until `done` or the time is up.
template <class Done>
bool waitFor(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
inline void wait(int ms) {
  waitFor([] { return false; }, ms);
}

// The recorder's shift change: the running shift becomes 2 and a new shift 1 begins with the
// header of the old one and a new identity in B6, which the control watches.
inline void changeShift(const QString& store) {
  ShiftStoreWriter writer(store.toStdString());
  const auto old = writer.findWorkbook("L1", 1);
  if (!old) return;
  const auto header = writer.cells(*old, 't');
  const std::int64_t wb = writer.shiftChange("L1");
  writer.beginTransaction();
  for (const StoredCell& c : header)
    if (c.row < 13) writer.setStored(wb, 't', c.row, c.column, c.value);
  writer.setCell(wb, 't', 6, 2, Variant(std::string("new shift")));
  writer.commit();
}

// Counts the pixels of one colour in a part of an image.
inline int countPixels(const QImage& image, const QRect& area, const QColor& color) {
  int n = 0;
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += QColor(image.pixel(x, y)) == color;
  return n;
}

// A left-button release as the window system delivers it.
inline void mouseRelease(QWidget* w, QPoint pos) {
  QMouseEvent e(QEvent::MouseButtonRelease, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The widget's events, as they were raised.
struct EventLog {
  explicit EventLog(TrendWidget* w) {
    QObject::connect(w, &TrendWidget::NeuEinlesen, [this](bool b) { besetzt.push_back(b); });
  }
  std::vector<bool> besetzt;
};

class QtFixture : public ::testing::Test {
 protected:
  QtFixture() {
    resetModuleState();
    ComponentRegistry::current().clear();
  }
  ~QtFixture() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ComponentRegistry::current().clear();
    closeShiftStoreConnections();
    resetModuleState();
  }

  // Components as a panel registers them, the store optional.
  void registerComponents(const QString& store = {}, std::map<std::string, std::string> parameters = {}) {
    QtComponentSettings s;
    s.storeFile = store.toStdString();
    s.quietJournal = true;
    if (!parameters.count(kParameterAufloesung)) parameters[kParameterAufloesung] = "1280";
    s.parameters = std::move(parameters);
    journal = registerQtComponents(s);
  }

  // Makes a store once per test; skips when the recorder is not built.
  QString storeOrSkip() {
    if (!QFile::exists(recorderBinary())) return {};
    return recordStore(dir.path());
  }

  // The settings the panel uses, mode 1 on the running shift.
  static void configure(TrendWidget& w) {
    w.setNetzwerkBezeichnung("L1");
    w.setAufnahmeArt(1);
    w.setSchichtNummer(1);
    w.setMaxSchichten(2);
    w.setVorgabeReferenzTakt(1);
    w.setScalaXAnzeigeFaktor(1);
    w.setScalaXAnzeigeFormat("0");
    w.setFarbeHinterGrund(QColor(192, 192, 192));
    w.setFarbeGrafikHintergrund(Qt::white);
    w.setFarbeHilfsLinien(QColor(160, 160, 160));
    w.setFarbeRandLinksOben(QColor(128, 128, 128));
    w.setFarbeRandRechtsUnten(QColor(255, 255, 255));
    w.setFarbeFehler(Qt::red);
    const QColor colors[5] = {QColor(0, 0, 192), QColor(0, 128, 0), QColor(255, 128, 0), QColor(128, 0, 128),
                              QColor(0, 128, 128)};
    for (int n = 1; n <= 5; ++n) {
      w.setTrendAktiv(n, true);
      w.setFarbe(n, colors[n - 1]);
      w.setScalaMin(n, 0);
      w.setScalaMax(n, 100);
    }
  }

  std::vector<std::string> reportedProcedures() const {
    std::vector<std::string> out;
    if (journal)
      for (const auto& run : journal->runs()) out.push_back(run.report.procedure);
    return out;
  }

  QTemporaryDir dir;
  std::shared_ptr<ErrorJournal> journal;
};

#define VOREL_REQUIRE_STORE(store)                                                           \
  const QString store = storeOrSkip();                                                       \
  if (store.isEmpty()) GTEST_SKIP() << "trendrecorder is not built at " << VOREL_BINARY_DIR; \
  registerComponents(store)

}  // namespace vorel::qttest
