#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;

namespace vorel {

class TrendWidget;

// Exports of what the chart shows. Each reports failure with a message that names the file and
// the reason, and changes nothing of the chart.
struct ExportResult {
  bool ok = false;
  QString message;  // empty on success
  QString file;     // what was written, on success
  explicit operator bool() const { return ok; }
};

// The samples of the visible window as CSV (RFC 4180: comma, CRLF, fields quoted where needed),
// one row per sample in time order: time in ISO 8601, the time as the axis labels write it, the
// cycle count, then each trend's value, status code and the status in words. A row holds the
// samples of all trends taken at that moment; a trend without a sample there has empty cells, and
// so does the value of a sample that carries none (shift start, error marks). Empty without a
// plotted chart.
QByteArray visibleSamplesCsv(TrendWidget& widget);
ExportResult exportVisibleSamplesCsv(TrendWidget& widget, const QString& file);
// A sample's status in words: valid, value error (57), row error (66), shift start (68).
QString statusWord(int status);

// What heads a picture of the chart: the machine and the shifts shown. A host that knows them
// sets them on the widget; otherwise the network's name and the store's header of the shown
// shift are used.
struct ExportHeading {
  QString machine;
  QStringList shifts;
  QDateTime exportedAt;  // invalid: the moment of the export
};
void setExportHeading(TrendWidget& widget, const ExportHeading& heading);
ExportHeading exportHeading(TrendWidget& widget);

// The texts of that document: the heading's lines, and a legend line per active trend.
struct ExportTexts {
  QStringList heading;
  QStringList legend;
};
ExportTexts exportTexts(TrendWidget& widget);

// The chart as a document: the heading (machine, shifts, the visible window's dates, the time of
// the export) above the control as shown, without its navigation buttons and the readout's
// rulers, and the legend (colour, name, unit, range of each active trend) below it.
QImage exportPicture(TrendWidget& widget);
ExportResult exportPng(TrendWidget& widget, const QString& file);
// The same document on one landscape page, the chart filling the page's width.
ExportResult exportPdf(TrendWidget& widget, const QString& file);
ExportResult printChart(TrendWidget& widget, QPrinter& printer);

}  // namespace vorel
