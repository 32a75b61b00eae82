// The widget's Qt interface: properties, indexed members, child widgets and the mouse.
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

class WidgetTest : public QtFixture {};

TEST_F(WidgetTest, EveryMemberOfTheControlIsReachableFromQt) {
  registerComponents();
  TrendWidget w;
  const QMetaObject* mo = w.metaObject();
  for (const Trend::Member& m : Trend::members()) {
    const QString name = QString::fromLatin1(m.name);
    if (m.kind == Trend::MemberKind::Property && !m.indexed) {
      const int i = mo->indexOfProperty(m.name);
      ASSERT_GE(i, 0) << m.name;
      EXPECT_TRUE(mo->property(i).isWritable()) << m.name;
    } else if (m.indexed) {
      EXPECT_GE(mo->indexOfMethod(("set" + name + "(int," +
                                   (m.type == Variant::Type::Double  ? "double"
                                    : m.type == Variant::Type::Int32 ? "QColor"
                                                                     : "bool") +
                                   ")")
                                      .toLatin1()),
                0)
          << m.name;
    } else {
      EXPECT_GE(mo->indexOfMethod(m.kind == Trend::MemberKind::Method
                                      ? "Rahmen(double,double,double,int,QColor,QColor)"
                                      : "BildZeigen(bool)"),
                0)
          << m.name;
    }
  }
  EXPECT_GE(mo->indexOfSignal("NeuEinlesen(bool)"), 0);
}

TEST_F(WidgetTest, PropertyWritesReachTheControlsSettings) {
  registerComponents();
  TrendWidget w;
  struct Case {
    const char* name;
    QVariant written;
    QVariant readBack;
  };
  const Case cases[] = {
      {"SchichtNummer", 3, 3},
      {"VorgabeSekTakt", 100000, 100000},
      {"AufnahmeArt", 4, 4},
      {"MaxSchichten", -2, -2},
      {"NetzwerkBezeichnung", QString::fromUtf8("Linie_Süd"), QString::fromUtf8("Linie_Süd")},
      {"ScalaXAnzeigeFormat", "0.0", "0.0"},
      {"ScalaXAnfang", 12.5, 12.5},
      {"FarbeHinterGrund", QColor(0x11, 0x22, 0x33), QColor(0x11, 0x22, 0x33)},
      {"SchichtwechselVonAussen", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(w.setProperty(c.name, c.written)) << c.name;
    EXPECT_EQ(w.property(c.name), c.readBack) << c.name;
  }
  const tproperty& p = w.trend().Eigenschaften;
  EXPECT_EQ(p.SchichtNummer, 3);
  EXPECT_EQ(p.NetzwerkBezeichnung, "Linie_Süd");
  // The control keeps colours as 0x00BBGGRR.
  EXPECT_EQ(p.FarbeHinterGrund, 0x332211);
  EXPECT_EQ(p.SchichtwechselVonAussen, kTrue);

  // Start False only marks the control as ended.
  w.setProperty("Start", false);
  EXPECT_EQ(p.Beenden, kTrue);
  EXPECT_TRUE(w.property("Beenden").toBool());
}

TEST_F(WidgetTest, ValuesTheControlCannotTakeChangeNothingAndSayWhy) {
  registerComponents();
  TrendWidget w;
  std::vector<std::pair<QString, int>> failed;
  QObject::connect(&w, &TrendWidget::callFailed, [&](const QString& member, int number, const QString&) {
    failed.emplace_back(member, number);
  });
  w.setSchichtNummer(2);
  w.setProperty("SchichtNummer", 40000);  // beyond 16 bits
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].first, "SchichtNummer");
  EXPECT_EQ(failed[0].second, 6);
  EXPECT_EQ(w.schichtNummer(), 2);

  w.Rahmen(0, 0, 1500, 70000, Qt::white, Qt::black);
  EXPECT_EQ(failed.size(), 2u);

  // A trend number outside 1..5 is the control's own report, under the property's name.
  const int before = static_cast<int>(journal->total());
  EXPECT_TRUE(QMetaObject::invokeMethod(&w, "setFarbe", Q_ARG(int, 6), Q_ARG(QColor, QColor(Qt::red))));
  w.setTrendAktiv(100000, true);
  EXPECT_EQ(w.farbe(6), QColor(Qt::black));
  EXPECT_EQ(static_cast<int>(journal->total()), before + 3);
  const auto procedures = reportedProcedures();
  EXPECT_NE(std::find(procedures.begin(), procedures.end(), "Farbe"), procedures.end());
  EXPECT_NE(std::find(procedures.begin(), procedures.end(), "TrendAktiv"), procedures.end());
}

TEST_F(WidgetTest, IndexedMembersAreInvokable) {
  registerComponents();
  TrendWidget w;
  ASSERT_TRUE(QMetaObject::invokeMethod(&w, "setTrendAktiv", Q_ARG(int, 3), Q_ARG(bool, true)));
  ASSERT_TRUE(QMetaObject::invokeMethod(&w, "setScalaMax", Q_ARG(int, 3), Q_ARG(double, 250.0)));
  ASSERT_TRUE(QMetaObject::invokeMethod(&w, "setFarbe", Q_ARG(int, 3), Q_ARG(QColor, QColor(1, 2, 3))));
  bool active = false;
  ASSERT_TRUE(QMetaObject::invokeMethod(&w, "trendAktiv", Q_RETURN_ARG(bool, active), Q_ARG(int, 3)));
  EXPECT_TRUE(active);
  EXPECT_EQ(w.trend().Eigenschaften.TrendAktiv(3), kTrue);
  EXPECT_EQ(w.trend().Vorgabe(3).ScalaMax, 250.0);
  EXPECT_EQ(w.trend().Vorgabe(3).Farbe, 0x030201);
  EXPECT_FALSE(w.trendAktiv(2));
}

TEST_F(WidgetTest, ChildWidgetsShowTheModels) {
  registerComponents();
  TrendWidget w;
  configure(w);
  w.show();
  // The empty chart shows every child with the reference trend's scale.
  w.setBAnzeigen(true);
  const float tpp = w.host().twipsPerPixelX();
  for (ButtonId id : {ButtonId::ZoomPlus, ButtonId::ZoomMinus, ButtonId::Links, ButtonId::Rechts,
                      ButtonId::Aktualisieren}) {
    const CommandButton& model = w.trend().button(id);
    QPushButton* b = w.buttonWidget(id);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible()) << model.name();
    EXPECT_EQ(b->isEnabled(), model.enabled() != 0) << model.name();
    EXPECT_EQ(b->x(), static_cast<int>(std::floor(model.left() / tpp + 0.5))) << model.name();
    EXPECT_EQ(b->width(), static_cast<int>(std::floor((model.left() + model.width()) / tpp + 0.5)) - b->x());
    EXPECT_EQ(!b->icon().isNull(), model.picture() != nullptr) << model.name();
  }
  QLabel* top = w.scalaLinksWidget(0);
  QLabel* bottom = w.scalaLinksWidget(4);
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(top->text(), "100");
  EXPECT_EQ(bottom->text(), "0");
  EXPECT_TRUE(top->alignment() & Qt::AlignRight);
  EXPECT_TRUE(w.scalaUntenWidget(0)->alignment() & Qt::AlignLeft);
  EXPECT_TRUE(w.scalaUntenWidget(2)->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(top->font().bold());
  // Whatever the label font resolves to, it is one that is installed.
  EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(top->font()).family()));
  EXPECT_EQ(top->palette().color(QPalette::Window), QColor(192, 192, 192));
}

TEST_F(WidgetTest, LabelAlignmentsMapToQt) {
  registerComponents();
  TrendWidget w;
  // The label control's values: 1 left, 4 right, 7 centred; a mirrored label has 3 added.
  const struct {
    std::int16_t alignment;
    Qt::Alignment expected;
  } cases[] = {{0, Qt::AlignLeft | Qt::AlignTop},      {1, Qt::AlignLeft | Qt::AlignVCenter},
               {3, Qt::AlignRight | Qt::AlignTop},     {4, Qt::AlignRight | Qt::AlignVCenter},
               {5, Qt::AlignRight | Qt::AlignBottom},  {7, Qt::AlignHCenter | Qt::AlignVCenter},
               {-1, Qt::AlignLeft | Qt::AlignVCenter}, {99, Qt::AlignLeft | Qt::AlignVCenter}};
  for (const auto& c : cases) {
    w.trend().ScalaUnten(1).setAlignment(c.alignment);
    w.syncFromModels();
    EXPECT_EQ(w.scalaUntenWidget(1)->alignment(), c.expected) << c.alignment;
  }
}

TEST_F(WidgetTest, ResizingTheWidgetLaysOutTheControlInTwips) {
  registerComponents();
  TrendWidget w;
  const float tpp = w.host().twipsPerPixelX();
  w.resize(w.sizeHint() * 2);
  w.show();
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(w.trend().width(), static_cast<float>(w.width()) * tpp);
  EXPECT_FLOAT_EQ(w.trend().height(), static_cast<float>(w.height()) * w.host().twipsPerPixelY());
  EXPECT_EQ(w.trend().surface().width(), w.width());
  // The chart fills the control but for its right margin and the bottom band.
  EXPECT_FLOAT_EQ(w.trend().Grafik.width(), w.trend().width() - w.trend().Grafik.left() - 150);
}

TEST_F(WidgetTest, TheOperatorsClickAndMouseReleaseZoomTheChart) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.show();
  w.setStart(true);
  QPushButton* zoomPlus = w.buttonWidget(ButtonId::ZoomPlus);
  ASSERT_TRUE(zoomPlus->isEnabled());
  zoomPlus->click();
  EXPECT_EQ(w.trend().ZoomPlusAktiv, kTrue);
  EXPECT_EQ(w.trend().ZoomPlus.backColor(), 0x00FF00u);
  EXPECT_TRUE(zoomPlus->styleSheet().contains("rgb(0,255,0)"));

  // A release in the middle of the chart halves the window around that point.
  const QRect g = w.grafikRect();
  mouseRelease(&w, g.center());
  EXPECT_DOUBLE_EQ(w.scalaXBreite(), 50.0);
  EXPECT_NEAR(w.scalaXAnfang(), 25.0, 0.5);
  // A release outside Grafik is no chart click.
  mouseRelease(&w, QPoint(g.left() - 20, g.top() + 5));
  EXPECT_DOUBLE_EQ(w.scalaXBreite(), 50.0);

  // A disabled button ignores a click.
  w.trend().Links.setEnabled(kFalse);
  w.syncFromModels();
  const double windowStart = w.scalaXAnfang();
  w.buttonWidget(ButtonId::Links)->click();
  EXPECT_EQ(w.scalaXAnfang(), windowStart);
}

TEST_F(WidgetTest, PaintShowsBothRastersWhereTheyAre) {
  registerComponents();
  TrendWidget w;
  configure(w);
  w.setFarbeGrafikHintergrund(QColor(10, 200, 30));
  w.show();
  w.setBAnzeigen(true);
  const QImage shot = w.grab().toImage();
  const QRect g = w.grafikRect();
  ASSERT_FALSE(g.isEmpty());
  EXPECT_EQ(QColor(shot.pixel(g.left() + 3, g.top() + 3)), QColor(10, 200, 30));
  // Two pixels left of Grafik: the frame's light edge; further out the control's background.
  EXPECT_EQ(QColor(shot.pixel(g.left() - 2, g.top() + 20)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(192, 192, 192));
}

}  // namespace
}  // namespace vorel::qttest

namespace vorel::qttest {
namespace {

class WidgetHostTest : public QtFixture {};

TEST_F(WidgetHostTest, EveryFailedCallReachesCallFailedOnce) {
  registerComponents();
  TrendWidget w;
  std::vector<std::pair<QString, int>> failed;
  QObject::connect(&w, &TrendWidget::callFailed, [&](const QString& member, int number, const QString&) {
    failed.emplace_back(member, number);
  });
  // The control's own reports under the member (index out of range) and Qt values the control's
  // types cannot hold: one signal each, with the member's name.
  const struct {
    std::function<void()> call;
    const char* member;
    int number;
  } cases[] = {
      {[&] { w.setTrendAktiv(6, true); }, "TrendAktiv", 9},
      {[&] { w.setFarbe(0, Qt::red); }, "Farbe", 9},
      {[&] { w.setScalaMin(-1, 5); }, "ScalaMin", 9},
      {[&] { w.setScalaMax(7, 5); }, "ScalaMax", 9},
      {[&] { w.setProperty("MaxSchichten", 70000); }, "MaxSchichten", 6},
      {[&] { w.Rahmen(0, 0, 100, 40000, Qt::white, Qt::black); }, "Rahmen", 6},
  };
  for (const auto& c : cases) {
    failed.clear();
    c.call();
    ASSERT_EQ(failed.size(), 1u) << c.member;
    EXPECT_EQ(failed[0].first, c.member);
    EXPECT_EQ(failed[0].second, c.number) << c.member;
  }
  // Calls that succeed, and reports of procedures a call runs, are no failed calls.
  failed.clear();
  w.setTrendAktiv(5, true);
  w.setAufnahmeArt(1);
  w.setBAnzeigen(true);
  EXPECT_TRUE(failed.empty()) << failed.front().first.toStdString();
}

TEST_F(WidgetHostTest, AFailedLoadIsAMessageTheProgramReceives) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.setNetzwerkBezeichnung("NOSUCHLINE");
  w.setMessageMode(QtHost::MessageMode::Record);
  QStringList messages;
  bool startReturned = false;
  QObject::connect(&w, &TrendWidget::controlMessage, [&](const QString& text) {
    EXPECT_FALSE(startReturned);  // delivered while the control works, as the box would open
    messages << text;
  });
  EventLog log(&w);
  w.setStart(true);
  startReturned = true;
  EXPECT_EQ(messages, QStringList{"fehler "});
  EXPECT_EQ(w.host().messages(), QStringList{"fehler "});
  // The failed reload raised only its first event and left the buttons disabled.
  EXPECT_EQ(log.besetzt, std::vector<bool>{true});
  EXPECT_FALSE(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());
}

TEST_F(WidgetHostTest, TheChartIsRedrawnOnceAResizeHasSettled) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.show();
  w.setStart(true);
  const QColor trend1(0, 0, 192);
  const int oldWidth = w.grafikRect().width();
  w.resize(w.width() * 3 / 2, w.height());
  QCoreApplication::processEvents();
  const QRect grown = w.grafikRect();
  ASSERT_GT(grown.width(), oldWidth + 100);
  // The control's resize draws nothing: the new part of the chart is still empty ...
  const QRect newPart(grown.left() + oldWidth + 10, grown.top(), grown.width() - oldWidth - 10,
                      grown.height());
  EXPECT_EQ(countPixels(w.grab().toImage(), newPart, trend1), 0);
  // ... until the resize has settled and the widget has redrawn the chart at its new size.
  wait(TrendWidget::kResizeSettleMs + 200);
  EXPECT_GT(countPixels(w.grab().toImage(), newPart, trend1), 20);
  EXPECT_TRUE(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());

  // Switched off, the widget leaves the drawing to the program.
  w.setRedrawAfterResize(false);
  w.resize(w.width() * 3 / 2, w.height());
  wait(TrendWidget::kResizeSettleMs + 200);
  const QRect wider = w.grafikRect();
  EXPECT_EQ(
      countPixels(w.grab().toImage(), QRect(grown.right() + 10, wider.top(), 50, wider.height()), trend1), 0);
}

TEST_F(WidgetHostTest, TheScreenFollowsTheControlOncePerFrameNotPerRound) {
  VOREL_REQUIRE_STORE(store);
  TrendWidget w;
  configure(w);
  w.show();
  int paints = 0;
  struct PaintCounter : QObject {
    int* n;
    explicit PaintCounter(int* count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      *n += e->type() == QEvent::Paint;
      return false;
    }
  } counter(&paints);
  w.installEventFilter(&counter);
  // The paints of showing the window are not the control's.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  paints = 0;
  const int before = w.host().messageRounds();
  QElapsedTimer clock;
  clock.start();
  w.setStart(true);
  const int rounds = w.host().messageRounds() - before;
  const qint64 frames = clock.elapsed() / w.frameIntervalMs();
  ASSERT_GT(rounds, 10);
  // One paint per frame that passed (a late timer on a busy machine may still catch the frame it
  // missed), and the last one before Start returns.
  EXPECT_LE(paints, frames + 3) << paints << " paints in " << rounds << " rounds";
  // The final picture was painted before Start returned.
  const QImage shot = w.grab().toImage();
  EXPECT_GT(countPixels(shot, w.grafikRect(), QColor(0, 0, 192)), 20);
}

}  // namespace
}  // namespace vorel::qttest

#include "qt/first_paint.h"
#include "qt/store_ranges.h"

namespace vorel::qttest {
namespace {

TEST_F(WidgetHostTest, WorkStartedAfterTheFirstPaintFindsTheWindowPainted) {
  registerComponents();
  TrendWidget w;
  configure(w);
  bool painted = false, paintedWhenRun = false, ran = false;
  struct PaintSpy : QObject {
    bool* painted;
    explicit PaintSpy(bool* p) : painted(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      *painted = *painted || e->type() == QEvent::Paint;
      return false;
    }
  } spy(&painted);
  w.installEventFilter(&spy);
  runAfterFirstPaint(&w, [&] {
    ran = true;
    paintedWhenRun = painted;
  });
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);  // not shown, not painted
  w.show();
  ASSERT_TRUE(waitFor([&] { return ran; }, 5000));
  EXPECT_TRUE(paintedWhenRun);
}

TEST_F(WidgetHostTest, TrendRangesComeFromTheStoresDSheet) {
  VOREL_REQUIRE_STORE(store);
  const auto ranges = trendRangesFromStore("L1", 1);
  ASSERT_TRUE(ranges.has_value());
  const double expected[5][2] = {{0, 100}, {0, 250}, {0, 10}, {0, 1000}, {-50, 50}};
  for (int t = 0; t < 5; ++t) {
    ASSERT_TRUE((*ranges)[t].has_value()) << t + 1;
    EXPECT_EQ((*ranges)[t]->min, expected[t][0]) << t + 1;
    EXPECT_EQ((*ranges)[t]->max, expected[t][1]) << t + 1;
  }
  // A range that is not min < max is none; an unknown network is nothing at all.
  {
    ShiftStoreWriter writer(store.toStdString());
    const std::int64_t wb = *writer.findWorkbook("L1", 1);
    writer.setCell(wb, 'd', 10, 9, Variant(-5.0));
    writer.setCell(wb, 'd', 9, 10, Variant(std::string("viel")));
  }
  const auto changed = trendRangesFromStore("L1", 1);
  ASSERT_TRUE(changed.has_value());
  EXPECT_FALSE((*changed)[1].has_value());
  EXPECT_FALSE((*changed)[2].has_value());
  EXPECT_TRUE((*changed)[3].has_value());
  EXPECT_FALSE(trendRangesFromStore("NOSUCHLINE", 1).has_value());
}

}  // namespace
}  // namespace vorel::qttest
