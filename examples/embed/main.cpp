// The trend widget in a window of its own, on a store given as the first argument.
//   trend_embed STORE [NETWORK [PNG]]
// With PNG the window is rendered into that file once loaded, and the program exits (non-zero when
// the load failed).
#include <QApplication>
#include <cstdio>

#include "qt/first_paint.h"
#include "qt/qt_components.h"
#include "qt/store_ranges.h"
#include "qt/trend_widget.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: trend_embed STORE [NETWORK [PNG]]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QString network = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("L1");

  // The outside components: the store (polled on Qt timers), the pictures, the error journal.
  vorel::QtComponentSettings components;
  components.storeFile = argv[1];
  vorel::registerQtComponents(components);

  // Every property starts at zero: black colours, no reference trend, no time-axis divisor.
  vorel::TrendWidget trend;
  trend.setNetzwerkBezeichnung(network);
  trend.setAufnahmeArt(1);  // the running shift over clock time
  trend.setSchichtNummer(1);
  trend.setMaxSchichten(4);
  trend.setVorgabeReferenzTakt(1);  // trend 1 labels the value axis
  trend.setScalaXAnzeigeFaktor(1);
  trend.setScalaXAnzeigeFormat("0");
  trend.setFarbeHinterGrund(QColor(192, 192, 192));
  trend.setFarbeGrafikHintergrund(Qt::white);
  trend.setFarbeHilfsLinien(QColor(160, 160, 160));
  trend.setFarbeScala(Qt::black);
  trend.setFarbeRandLinksOben(QColor(128, 128, 128));
  trend.setFarbeRandRechtsUnten(Qt::white);
  trend.setFarbeFehler(Qt::red);
  const QColor colors[5] = {QColor(0, 0, 192), QColor(0, 128, 0), QColor(255, 128, 0), QColor(128, 0, 128),
                            QColor(0, 128, 128)};
  for (int n = 1; n <= 5; ++n) {
    trend.setTrendAktiv(n, true);
    trend.setFarbe(n, colors[n - 1]);
  }
  QObject::connect(&trend, &vorel::TrendWidget::NeuEinlesen, [](bool besetzt) {
    std::printf("NeuEinlesen(Besetzt = %s)\n", besetzt ? "True" : "False");
    std::fflush(stdout);
  });
  // A failed load in modes 1 and 2 raises no NeuEinlesen(false): loadFailed says which store and why.
  QObject::connect(&trend, &vorel::TrendWidget::loadFailed, [](const QString& reason) {
    std::fprintf(stderr, "load failed: %s\n", qPrintable(reason));
  });
  trend.show();

  // Start runs the reload inside the call: show the window first. The value ranges are the ones
  // the store's d-sheet gives each trend.
  bool loaded = false;
  QObject::connect(&trend, &vorel::TrendWidget::NeuEinlesen, [&loaded](bool besetzt) { loaded = !besetzt; });
  vorel::runAfterFirstPaint(&trend, [&] {
    const auto ranges = vorel::trendRangesFromStore(network.toStdString(), 1);
    for (int n = 1; n <= 5; ++n) {
      const auto range = ranges ? (*ranges)[n - 1] : std::nullopt;
      trend.setScalaMin(n, range ? range->min : 0);
      trend.setScalaMax(n, range ? range->max : 100);
    }
    trend.setStart(true);
    if (argc > 3) {
      const bool saved = trend.grab().save(QString::fromLocal8Bit(argv[3]), "PNG");
      QCoreApplication::exit(saved && loaded ? 0 : 1);
    }
  });
  return QApplication::exec();
}
