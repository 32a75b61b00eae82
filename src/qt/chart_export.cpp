/*
 * Turns the chart into CSV text, a PNG image or a printed page. The CSV path takes the visible
 * window from ChartAxis, collects the samples of trends 1 to 5, sorts them by time and merges
 * those of one moment into rows. The picture paths share controlPixmap, and exportPdf prepares a
 * PDF printer that it hands to printChart. CSV and PNG files go through QSaveFile, so an existing
 * file is replaced only once the commit succeeds. Errors come back as an ExportResult with a
 * German message built by failure.
 */
#include "qt/chart_export.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "qt/chart_axis.h"
#include "qt/trend_readout.h"
#include "qt/trend_samples.h"
#include "qt/trend_widget.h"

namespace vorel {

namespace {

QByteArray csvField(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  // Testing bytes is enough: in UTF-8 these ASCII characters never occur inside a longer sequence.
  if (utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n')) {
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too: a"b,c becomes "a""b,c".
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
  }
  return utf8;
}

void appendRow(QByteArray& out, const QStringList& fields) {
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  out += "\r\n";
}

// The shortest text that reads back as the same double, with "." whatever the locale.
QString numberText(double v) {
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room. It writes no terminating zero, so the length comes from result.ptr.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// An OLE date (days since 30 December 1899) as local ISO 8601 time, milliseconds when present.
QString isoTime(double days) {
  // The bound also keeps the millisecond product below far inside the range of qint64; an empty
  // text stands for a time that cannot be written.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return {};
  // The fraction of a negative OLE date counts forward from its day, as for positive ones.
  const double whole = std::trunc(days);
  const double fraction = std::fabs(days - whole);
  // 1.5 gives 1899-12-31T12:00:00; -1.25 splits into -1 and 0.25 and gives 1899-12-29T06:00:00. A
  // fraction that rounds up to a full day simply carries into the next one.
  const qint64 ms = static_cast<qint64>(whole) * 86400000 + std::llround(fraction * 86400000.0);
  // UTC serves as a calendar without clock changes, so no hour is skipped or repeated; the text
  // carries no zone suffix.
  const QDateTime t = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms);
  return t.toString(ms % 1000 != 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                   : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The three texts go into one arg call, which replaces them in a single pass, so a "%1" within a
// file name stays as it is.
ExportResult failure(const QString& what, const QString& file, const QString& reason) {
  return ExportResult{false, QStringLiteral("%1 fehlgeschlagen: %2 kann nicht geschrieben werden (%3)")
                                 .arg(what, QDir::toNativeSeparators(file), reason)};
}

// The control as shown, without the tools' overlays.
QPixmap controlPixmap(TrendWidget& widget) {
  // Only readouts that were visible are noted, so one that was already hidden stays hidden
  // afterwards.
  std::vector<QWidget*> hidden;
  for (TrendReadout* r : widget.findChildren<TrendReadout*>()) {
    if (r->isVisible()) {
      r->hide();
      hidden.push_back(r);
    }
  }
  const QPixmap pixmap = widget.grab();
  for (QWidget* w : hidden) w->show();
  return pixmap;
}

}  // namespace

// The header row is written before the axis is tested, so without an axis or with a zero span the
// result is that row alone.
QByteArray visibleSamplesCsv(TrendWidget& widget) {
  QByteArray out;
  Trend& t = widget.trend();
  const std::optional<ChartAxis> axis = ChartAxis::of(t);
  QStringList header{QStringLiteral("Zeit"), QStringLiteral("Achse"), QStringLiteral("Takt")};
  for (int n = 1; n <= 5; ++n) {
    const QString label = trendLabel(widget, n), unit = widget.trendEinheit(n);
    header << (unit.isEmpty() ? label : QStringLiteral("%1 [%2]").arg(label, unit))
           << QStringLiteral("%1 Status").arg(label);
  }
  appendRow(out, header);
  if (!axis || axis->fullSpan() <= 0.0) return out;

  struct Item {
    int nummer;
    TrendSamples::Sample sample;
  };
  std::vector<Item> items;
  TrendSamples samples(t);
  samples.setCycles(axis->cycles());
  // The window's edges are turned from percent into axis positions, cycles or seconds depending on
  // axis->cycles(), which is why samples is told the same mode first.
  const double from = axis->positionAt(axis->windowStart()),
               to = axis->positionAt(axis->windowStart() + axis->windowWidth());
  for (int n = 1; n <= 5; ++n)
    for (TrendSamples::Sample& s : samples.between(n, from, to)) items.push_back(Item{n, std::move(s)});
  // Stable, so samples of equal time stay in trend order, and two of the same trend keep the order
  // in which between returned them.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.sample.record.Zeitpunkt < b.sample.record.Zeitpunkt;
  });

  // Samples of one moment share a row, each trend once; a second sample of a trend at the same
  // moment (an error row at its shift's start) opens a row of its own.
  struct Row {
    double zeitpunkt;
    // Indexed by nummer - 1, null where the trend has no sample. The pointers lead into items,
    // which must not grow or be reordered once rows are being built.
    std::array<const TrendSamples::Sample*, 5> cells{};
  };
  std::vector<Row> rows;
  std::size_t groupStart = 0;
  for (const Item& item : items) {
    // groupStart is the first row of the current moment. If trend 1 has two samples at one time
    // and trend 2 has one, the second sample of trend 1 opens row groupStart + 1, and that of
    // trend 2 goes back to row groupStart.
    if (rows.empty() || rows.back().zeitpunkt != item.sample.record.Zeitpunkt) groupStart = rows.size();
    std::size_t r = groupStart;
    while (r < rows.size() && rows[r].cells[static_cast<std::size_t>(item.nummer - 1)] != nullptr) ++r;
    if (r == rows.size()) rows.push_back(Row{item.sample.record.Zeitpunkt, {}});
    rows[r].cells[static_cast<std::size_t>(item.nummer - 1)] = &item.sample;
  }

  const int reference = t.Eigenschaften.VorgabeReferenzTakt;
  for (const Row& row : rows) {
    // The lead sample supplies the row's axis label and cycle count. It is the reference trend's
    // if that has one here, else the first one present: with reference 3 missing and trends 2 and
    // 4 present, trend 2 leads. It is never null, since a row is created just before a cell of it
    // is filled.
    const TrendSamples::Sample* lead = nullptr;
    if (reference >= 1 && reference <= 5) lead = row.cells[static_cast<std::size_t>(reference - 1)];
    for (std::size_t k = 0; k < 5 && lead == nullptr; ++k) lead = row.cells[k];
    const double position = axis->cycles() ? lead->record.Takte : lead->record.Sekunden;
    QStringList fields{isoTime(row.zeitpunkt),
                       QString::fromStdString(axis->labelAt(axis->percentOf(position))),
                       QString::number(lead->record.Zaehler)};
    for (const TrendSamples::Sample* s : row.cells) {
      if (s == nullptr) {
        // Two empty fields, for value and status, keep the later trends in their columns.
        fields << QString() << QString();
        continue;
      }
      fields << (carriesValue(s->record.Status) ? numberText(s->record.Wert) : QString())
             << QString::number(s->record.Status);
    }
    appendRow(out, fields);
  }
  return out;
}

ExportResult exportVisibleSamplesCsv(TrendWidget& widget, const QString& file) {
  const QByteArray csv = visibleSamplesCsv(widget);
  QSaveFile out(file);
  // Opened without the Text flag, so the CRLF line ends are written unchanged on all platforms.
  if (!out.open(QIODevice::WriteOnly)) return failure(QStringLiteral("CSV-Export"), file, out.errorString());
  // A short write skips the commit, and the QSaveFile then discards its temporary file when it
  // goes out of scope.
  if (out.write(csv) != csv.size() || !out.commit())
    return failure(QStringLiteral("CSV-Export"), file, out.errorString());
  return ExportResult{true, {}};
}

ExportResult exportPng(TrendWidget& widget, const QString& file) {
  // The picture is taken before the file is opened, so the file's state has no influence on it.
  const QImage image = controlPixmap(widget).toImage();
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return failure(QStringLiteral("PNG-Export"), file, out.errorString());
  if (!image.save(&out, "PNG") || !out.commit())
    return failure(QStringLiteral("PNG-Export"), file, out.errorString());
  return ExportResult{true, {}};
}

ExportResult printChart(TrendWidget& widget, QPrinter& printer) {
  const QPixmap pixmap = controlPixmap(widget);
  QPainter painter;
  if (!painter.begin(&printer)) {
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    return failure(QStringLiteral("Druck"), target, QStringLiteral("der Drucker nimmt nichts an"));
  }
  // Once begin has succeeded, the viewport is the printer's paintable page in device units.
  const QRect page = painter.viewport();
  QSize size = pixmap.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  // Window and viewport together do the scaling: a pixmap of 800 x 400 on a page of 4000 x 3000
  // gets a viewport of 4000 x 2000 at the top left, so one unit of the pixmap becomes five of the
  // page.
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  painter.setWindow(pixmap.rect());
  painter.drawPixmap(0, 0, pixmap);
  // Ending the painter explicitly lets a failure at the close of the job be reported, which the
  // destructor could not do.
  if (!painter.end())
    return failure(QStringLiteral("Druck"), printer.outputFileName(), QStringLiteral("Abbruch"));
  return ExportResult{true, {}};
}

ExportResult exportPdf(TrendWidget& widget, const QString& file) {
  // Checked first, so that the message can say why the printer would not begin.
  const QFileInfo info(file);
  if (!QFileInfo(info.absolutePath()).isDir() || !QFileInfo(info.absolutePath()).isWritable() ||
      (info.exists() && !info.isWritable()))
    return failure(QStringLiteral("PDF-Export"), file,
                   QStringLiteral("Ordner oder Datei nicht beschreibbar"));
  // Format, orientation and file name are set before printChart begins painting, because the page
  // is laid out from them at that point.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setOutputFileName(file);
  ExportResult r = printChart(widget, printer);
  // The message from printChart speaks of printing, so it is replaced by one that names the PDF
  // export.
  if (!r) return failure(QStringLiteral("PDF-Export"), file, QStringLiteral("Schreiben abgebrochen"));
  return r;
}

}  // namespace vorel
