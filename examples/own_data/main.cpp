// The trend widget showing samples the program makes itself, without a recorder or a shift store
// of the plant: five waves, one sample every ten seconds over the last hour, then one a second.
//   trend_own_data [PNG]
// With PNG the window is rendered into that file once loaded, and the program exits (non-zero when
// the load failed).
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "qt/first_paint.h"
#include "qt/own_data_store.h"
#include "qt/qt_components.h"
#include "qt/trend_widget.h"

namespace {
std::array<double, 5> sample(const QDateTime& at) {
  const double minutes = static_cast<double>(at.toSecsSinceEpoch() % 86400) / 60.0;
  std::array<double, 5> v{};
  for (int t = 0; t < 5; ++t) v[t] = 50 + 40 * std::sin(2 * std::numbers::pi * minutes / (12.0 + 6 * t) + t);
  return v;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The pictures and the error journal; no store for the whole program.
  vorel::registerQtComponents({});

  vorel::OwnDataStore samples(
      {{{"Welle 1", "%"}, {"Welle 2", "%"}, {"Welle 3", "%"}, {"Welle 4", "%"}, {"Welle 5", "%"}}});
  const QDateTime now = QDateTime::currentDateTime();
  samples.beginShift(now.addSecs(-3600));
  for (QDateTime at = now.addSecs(-3600); at <= now; at = at.addSecs(10)) samples.add(at, sample(at));
  samples.commit();

  vorel::TrendWidget trend;
  samples.showIn(trend);  // the store, the network, mode 1 on the running shift, ranges and names
  trend.setMessageMode(vorel::MessageMode::Record);
  trend.setFarbeHinterGrund(QColor(192, 192, 192));
  trend.setFarbeGrafikHintergrund(Qt::white);
  trend.setFarbeHilfsLinien(QColor(160, 160, 160));
  trend.setFarbeScala(Qt::black);
  trend.setFarbeRandLinksOben(QColor(128, 128, 128));
  trend.setFarbeRandRechtsUnten(Qt::white);
  trend.setFarbeFehler(Qt::red);
  const QColor colors[5] = {QColor(0, 114, 178), QColor(230, 159, 0), QColor(0, 158, 115),
                            QColor(204, 121, 167), QColor(86, 180, 233)};
  for (int n = 1; n <= 5; ++n) {
    trend.setTrendAktiv(n, true);
    trend.setFarbe(n, colors[n - 1]);
  }
  QObject::connect(&trend, &vorel::TrendWidget::loadFailed,
                   [](const QString& reason) { std::fprintf(stderr, "%s\n", qPrintable(reason)); });
  bool loaded = false;
  QObject::connect(&trend, &vorel::TrendWidget::NeuEinlesen, [&loaded](bool besetzt) { loaded = !besetzt; });
  trend.show();

  QTimer more;
  QObject::connect(&more, &QTimer::timeout, [&] {
    const QDateTime at = QDateTime::currentDateTime();
    samples.add(at, sample(at));
    samples.commit();
  });
  vorel::runAfterFirstPaint(&trend, [&] {
    trend.setStart(true);
    if (argc > 1) {
      const bool saved = trend.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
      QCoreApplication::exit(saved && loaded ? 0 : 1);
      return;
    }
    trend.setMitlaufen(true);  // the chart follows the samples added from here on
    more.start(1000);
  });
  return QApplication::exec();
}
