// The store a widget reads: its own, or the one the thread registered, and what a program learns
// when a load fails.
#include <QMessageBox>
#include <QTimer>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

class WidgetStoreTest : public QtFixture {
 protected:
  // A store of its own in a folder of its own, recorded for `network`.
  QString storeFor(const QString& name, const QString& network) {
    if (!QFile::exists(recorderBinary())) return {};
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    return recordStore(folder, {"--network", network});
  }

  static void configureFor(TrendWidget& w, const QString& network) {
    configure(w);
    w.setNetzwerkBezeichnung(network);
    w.setMessageMode(MessageMode::Record);
  }
};

// What a widget saw of its loads.
struct LoadLog {
  explicit LoadLog(TrendWidget* w) {
    QObject::connect(w, &TrendWidget::NeuEinlesen, [this](bool b) { events.push_back(b ? "busy" : "done"); });
    QObject::connect(w, &TrendWidget::loadFailed, [this](const QString& reason) {
      events.push_back("failed");
      reasons << reason;
    });
  }
  std::vector<std::string> events;
  QStringList reasons;
};

int curvePixels(TrendWidget& w) {
  const QImage shot = w.grab().toImage();
  return countPixels(shot, w.grafikRect(), QColor(0, 0, 192));
}

TEST_F(WidgetStoreTest, TwoWidgetsOnTwoStoresEachShowTheirOwn) {
  // A path beyond ASCII: the widget passes it on as UTF-8.
  const QString storeA = storeFor(QString::fromUtf8("Lager ä"), "LA"), storeB = storeFor("b", "L1");
  if (storeA.isEmpty() || storeB.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";
  registerComponents();  // no store for the thread: whatever loads comes from the widget's own
  TrendWidget a, b;
  a.setStore(storeA);
  b.setStore(storeB);
  configureFor(a, "LA");
  configureFor(b, "L1");
  a.show();
  b.show();
  LoadLog logA(&a), logB(&b);
  a.setStart(true);
  b.setStart(true);
  // Each network is only in its own store (LA in A, L1 in B): a widget reading the other store
  // would fail.
  EXPECT_EQ(logA.events, (std::vector<std::string>{"busy", "done"})) << logA.reasons.join("\n").toStdString();
  EXPECT_EQ(logB.events, (std::vector<std::string>{"busy", "done"})) << logB.reasons.join("\n").toStdString();
  EXPECT_GT(curvePixels(a), 50);
  EXPECT_GT(curvePixels(b), 50);
  EXPECT_EQ(a.store(), storeA);

  // A shift change in one store reloads its widget alone, through the store's notification (no
  // call of the widget is running then), and the reload reads the same store again.
  logA.events.clear();
  logB.events.clear();
  changeShift(storeB);
  EXPECT_TRUE(waitFor([&] { return logB.events.size() >= 2; }, 10000));
  EXPECT_EQ(logB.events, (std::vector<std::string>{"busy", "done"})) << logB.reasons.join("\n").toStdString();
  EXPECT_TRUE(logA.events.empty());
}

TEST_F(WidgetStoreTest, TheThreadsStoreStaysTheDefaultAndAWidgetsOwnWinsOverIt) {
  const QString storeA = storeFor("a", "LA"), storeB = storeFor("b", "L1");
  if (storeA.isEmpty() || storeB.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";
  registerComponents(storeA);
  TrendWidget plain, own;
  own.setStore(storeB);
  configureFor(plain, "LA");
  configureFor(own, "L1");
  LoadLog logPlain(&plain), logOwn(&own);
  plain.setStart(true);
  own.setStart(true);
  EXPECT_EQ(logPlain.events, (std::vector<std::string>{"busy", "done"}));
  EXPECT_EQ(logOwn.events, (std::vector<std::string>{"busy", "done"}));
  // Registering another store for the thread redirects only the widget without one.
  registerComponents(storeB);
  logPlain.events.clear();
  logOwn.events.clear();
  plain.setNetzwerkBezeichnung("L1");
  plain.setStart(true);
  own.setStart(true);
  EXPECT_EQ(logPlain.events, (std::vector<std::string>{"busy", "done"}));
  EXPECT_EQ(logOwn.events, (std::vector<std::string>{"busy", "done"}));
  // The registry holds the thread's own registration again after every call.
  EXPECT_TRUE(ComponentRegistry::current().has(kDatenquelleClass));
}

// A failed load reaches the program through loadFailed with the store and what failed, in both
// message modes; in modes 1 and 2 the control's event stays as it is: no NeuEinlesen(false).
TEST_F(WidgetStoreTest, AFailedLoadSaysWhichStoreAndWhatFailedInEitherMessageMode) {
  VOREL_REQUIRE_STORE(store);
  const QString missing = dir.filePath("gone/nothing.sqlite");
  const struct {
    const char* name;
    QString store;  // the widget's own; empty: the thread's
    QString network;
    int mode;
    std::vector<std::string> events;
    QStringList reasonHas;
  } cases[] = {
      {"missing store, mode 1", missing, "L1", 1, {"busy", "failed"}, {missing, "cannot be opened"}},
      {"missing store, mode 2", missing, "L1", 2, {"busy", "failed"}, {missing, "cannot be opened"}},
      {"unknown network",
       {},
       "NOSUCHLINE",
       1,
       {"busy", "failed"},
       {store, "reading NOSUCHLINE_1t!A1-F12 failed"}},
      {"missing store, mode 3", missing, "L1", 3, {"busy", "done", "failed"}, {missing, "cannot be opened"}},
      {"unknown network, mode 4", {}, "NOSUCHLINE", 4, {"busy", "done", "failed"}, {store, "NOSUCHLINE_1t!"}},
  };
  for (const MessageMode messageMode : {MessageMode::Record, MessageMode::Modal}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (messageMode == MessageMode::Modal ? ", modal" : ", recorded"));
      TrendWidget w;
      configure(w);
      w.setStore(c.store);
      w.setNetzwerkBezeichnung(c.network);
      w.setAufnahmeArt(c.mode);
      w.setVorgabeSekTakt(600);
      w.setMessageMode(messageMode);
      LoadLog log(&w);
      // In the modal mode the box opens after loadFailed: the program knows before anyone clicks.
      bool boxSeen = false, failedBeforeBox = false;
      QTimer closer;
      QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          boxSeen = true;
          failedBeforeBox = !log.reasons.isEmpty();
          box->accept();
        }
      });
      closer.start(20);
      w.setStart(true);
      EXPECT_EQ(log.events, c.events);
      ASSERT_EQ(log.reasons.size(), 1);
      for (const QString& part : c.reasonHas)
        EXPECT_TRUE(log.reasons[0].contains(part)) << log.reasons[0].toStdString();
      const bool exitMessage = c.mode == 1 || c.mode == 2;
      EXPECT_EQ(w.host().messages(), exitMessage ? QStringList{"fehler "} : QStringList{});
      EXPECT_EQ(boxSeen, exitMessage && messageMode == MessageMode::Modal);
      if (boxSeen) {
        EXPECT_TRUE(failedBeforeBox);
      }
    }
  }
}

TEST_F(WidgetStoreTest, NoStoreAtAllIsAReasonToo) {
  registerComponents();
  TrendWidget w;
  configure(w);
  w.setMessageMode(MessageMode::Record);
  LoadLog log(&w);
  w.setStart(true);
  EXPECT_EQ(log.events, (std::vector<std::string>{"busy", "failed"}));
  ASSERT_EQ(log.reasons.size(), 1);
  EXPECT_TRUE(log.reasons[0].contains("no store: none is registered")) << log.reasons[0].toStdString();
}

}  // namespace
}  // namespace vorel::qttest
