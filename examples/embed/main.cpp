// The trend widget in a window of its own, on a store given as the first argument.
//   trend_embed STORE [NETWORK]
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "qt/qt_components.h"
#include "qt/trend_widget.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: trend_embed STORE [NETWORK]\n");
    return 2;
  }

  // The outside components: the store (polled on Qt timers), the pictures, the error journal.
  vorel::QtComponentSettings components;
  components.storeFile = argv[1];
  vorel::registerQtComponents(components);

  vorel::TrendWidget trend;
  trend.setWindowTitle(QStringLiteral("VorelTrend"));
  QObject::connect(&trend, &vorel::TrendWidget::NeuEinlesen, [](bool besetzt) {
    std::printf("NeuEinlesen(Besetzt = %s)\n", besetzt ? "True" : "False");
    std::fflush(stdout);
  });
  trend.setNetzwerkBezeichnung(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("L1"));
  trend.setAufnahmeArt(1);
  trend.setSchichtNummer(1);
  trend.setMaxSchichten(4);
  trend.setVorgabeReferenzTakt(1);
  trend.setScalaXAnzeigeFaktor(1);
  trend.setFarbeHinterGrund(QColor(192, 192, 192));
  trend.setFarbeGrafikHintergrund(Qt::white);
  trend.setFarbeHilfsLinien(Qt::gray);
  trend.setFarbeRandLinksOben(Qt::darkGray);
  trend.setFarbeRandRechtsUnten(Qt::white);
  trend.setFarbeFehler(Qt::red);
  const QColor colors[5] = {Qt::blue, Qt::darkGreen, QColor(255, 128, 0), Qt::magenta, Qt::darkCyan};
  for (int n = 1; n <= 5; ++n) {
    trend.setTrendAktiv(n, true);
    trend.setFarbe(n, colors[n - 1]);
    trend.setScalaMin(n, 0);
    trend.setScalaMax(n, 100);
  }
  trend.show();
  // Start runs the reload inside the call; let the window appear first.
  QTimer::singleShot(0, &trend, [&trend] { trend.setStart(true); });
  return QApplication::exec();
}
