#pragma once
#include <QByteArray>
#include <QString>

class QPrinter;

namespace vorel {

class TrendWidget;

// Exports of what the chart shows. Each reports failure with a message that names the file and
// the reason, and changes nothing of the chart.
struct ExportResult {
  bool ok = false;
  QString message;  // empty on success
  explicit operator bool() const { return ok; }
};

// The samples of the visible window as CSV (RFC 4180: comma, CRLF, fields quoted where needed),
// one row per sample in time order: time in ISO 8601, the time as the axis labels write it, the
// cycle count, then each trend's value and status. A row holds the samples of all trends taken
// at that moment; a trend without a sample there has empty cells, and so does the value of a
// sample that carries none (shift start, error marks). Empty without a plotted chart.
QByteArray visibleSamplesCsv(TrendWidget& widget);
ExportResult exportVisibleSamplesCsv(TrendWidget& widget, const QString& file);

// The control as it is shown (without the readout's rulers), as PNG.
ExportResult exportPng(TrendWidget& widget, const QString& file);
// The control on one page, scaled to fit; a PDF file through Qt's PDF printer.
ExportResult exportPdf(TrendWidget& widget, const QString& file);
ExportResult printChart(TrendWidget& widget, QPrinter& printer);

}  // namespace vorel
