/*
 * Turns the chart a TrendWidget shows into a CSV table, a PNG picture, a printed page or a PDF.
 * The table holds the samples inside the visible window of ChartAxis, grouped by their time.
 * Picture, page and PDF share one path: controlPixmap grabs the widget and paintDocument sets it
 * between heading and legend. exportPdf lets printChart write a side file and then copies its
 * bytes to the target. The heading is kept as dynamic properties on the widget, so
 * setExportHeading must run before the export; otherwise it comes from the network name and the
 * shift store.
 */
#include "qt/chart_export.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "control/trend.h"
#include "qt/chart_axis.h"
#include "qt/store_ranges.h"
#include "qt/trend_readout.h"
#include "qt/trend_samples.h"
#include "qt/trend_widget.h"

namespace vorel {

namespace {

// Quotes inside the text are doubled before the outer pair is added, so a reader can tell them
// from the closing quote: a"b becomes "a""b".
QByteArray csvField(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  if (utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n')) {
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
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// An OLE date (days since 30 December 1899) as local ISO 8601 time, milliseconds when present.
QString isoTime(double days) {
  // The bound keeps the cast and the milliseconds within 64 bits: 3 million days are about 2.6e14
  // ms. Anything beyond it, or not finite, becomes an empty field.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return {};
  // The fraction of a negative OLE date counts forward from its day, as for positive ones.
  const double whole = std::trunc(days);
  // Example: -1.25 splits into -1 and 0.25, which is the day before the epoch at 06:00, not at
  // 18:00.
  const double fraction = std::fabs(days - whole);
  const qint64 ms = static_cast<qint64>(whole) * 86400000 + std::llround(fraction * 86400000.0);
  const QDateTime t = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms);
  return t.toString(ms % 1000 != 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                   : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The exports' texts go through the application's translators.
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(vorel::ChartExport)
};

ExportResult failure(const QString& what, const QString& file, const QString& reason) {
  return ExportResult{
      false,
      Texts::tr("%1 failed: %2 cannot be written (%3)").arg(what, QDir::toNativeSeparators(file), reason),
      {}};
}

// The control as shown, without the tools' overlays and the navigation buttons, which mean
// nothing on paper.
QPixmap controlPixmap(TrendWidget& widget) {
  // Remembers just the widgets hidden here, so that those already invisible stay so when the rest
  // are shown again.
  std::vector<QWidget*> hidden;
  for (TrendReadout* r : widget.findChildren<TrendReadout*>()) {
    if (r->isVisible()) {
      r->hide();
      hidden.push_back(r);
    }
  }
  for (ButtonId id : {ButtonId::ZoomPlus, ButtonId::ZoomMinus, ButtonId::Links, ButtonId::Rechts,
                      ButtonId::Aktualisieren}) {
    QWidget* b = widget.buttonWidget(id);
    if (b != nullptr && b->isVisible()) {
      b->hide();
      hidden.push_back(b);
    }
  }
  // The buttons' row goes too, where the buttons sit below the chart and its labels.
  int cut = widget.height();
  // The topmost hidden button sets the cut; readouts are in the list too but must not shorten the
  // picture.
  for (QWidget* w : hidden)
    if (qobject_cast<QPushButton*>(w) != nullptr) cut = std::min(cut, w->geometry().top());
  // Buttons that start at or above the chart's lower edge would cut into the chart, so the full
  // height is kept. With the chart ending at 299, buttons at 320 cut the picture to 320 pixels,
  // while buttons at 250 cut nothing.
  if (cut <= widget.grafikRect().bottom()) cut = widget.height();
  const QPixmap pixmap = widget.grab(QRect(0, 0, widget.width(), cut));
  // Must follow the grab, which renders the widget in its present state.
  for (QWidget* w : hidden) w->show();
  return pixmap;
}

// Follows the same day and fraction rule as isoTime but checks no range; its callers pass dates
// that windowDates has already filtered.
QDateTime oleTime(double days) {
  const double whole = std::trunc(days);
  const double fraction = std::fabs(days - whole);
  const qint64 ms = static_cast<qint64>(whole) * 86400000 + std::llround(fraction * 86400000.0);
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// The first and last sample time in the visible window, as OLE dates.
std::optional<std::pair<double, double>> windowDates(TrendWidget& widget) {
  // Yields nothing when there is no axis, no span or no dated sample in the window; headingLines
  // then leaves out the period line.
  const std::optional<ChartAxis> axis = ChartAxis::of(widget.trend());
  if (!axis || axis->fullSpan() <= 0.0) return std::nullopt;
  TrendSamples samples(widget.trend());
  samples.setCycles(axis->cycles());
  // The window is held in percent, but samples are looked up by seconds or cycles, so both edges
  // are converted first.
  const double from = axis->positionAt(axis->windowStart()),
               to = axis->positionAt(axis->windowStart() + axis->windowWidth());
  std::optional<std::pair<double, double>> range;
  for (int n = 1; n <= 5; ++n) {
    for (const TrendSamples::Sample& s : samples.between(n, from, to)) {
      const double z = s.record.Zeitpunkt;
      // A time of 0 would pull the start of the period back to the epoch, and a value out of range
      // would break oleTime.
      if (!std::isfinite(z) || z == 0.0 || std::fabs(z) > 3.0e6) continue;
      // The first accepted sample sets both ends; later ones can only widen the range.
      if (!range) range = std::make_pair(z, z);
      range->first = std::min(range->first, z);
      range->second = std::max(range->second, z);
    }
  }
  return range;
}

QStringList headingLines(TrendWidget& widget) {
  const ExportHeading h = exportHeading(widget);
  const QString dateFormat = Texts::tr("yyyy-MM-dd HH:mm");
  QStringList lines{h.machine};
  if (!h.shifts.isEmpty()) lines << Texts::tr("Shifts: %1").arg(h.shifts.join(QStringLiteral("; ")));
  if (const auto range = windowDates(widget))
    lines << Texts::tr("Period: %1 to %2")
                 .arg(oleTime(range->first).toString(dateFormat),
                      oleTime(range->second).toString(dateFormat));
  // A heading without an export time gets the current one, taken anew at each call.
  const QDateTime at = h.exportedAt.isValid() ? h.exportedAt : QDateTime::currentDateTime();
  lines << Texts::tr("Exported: %1").arg(at.toString(dateFormat));
  return lines;
}

struct LegendLine {
  QColor color;
  QString text;
};
// Only active trends get a line, in the order of their numbers. The painted legend and exportTexts
// both draw on this list.
std::vector<LegendLine> legendLines(TrendWidget& widget) {
  std::vector<LegendLine> lines;
  for (int n = 1; n <= 5; ++n) {
    if (!widget.trendAktiv(n)) continue;
    const QString name = trendLabelWithUnit(widget, n);
    lines.push_back(LegendLine{widget.farbe(n), Texts::tr("%1, range %2 to %3")
                                                    .arg(name, QString::number(widget.scalaMin(n)),
                                                         QString::number(widget.scalaMax(n)))});
  }
  return lines;
}

// Heading, chart and legend into `area`: the texts take their lines, the chart the rest. A page
// is filled (the chart scaled to the width or the remaining height, whichever is reached first);
// a picture keeps the chart's pixels.
void paintDocument(QPainter& painter, const QRect& area, TrendWidget& widget, const QPixmap& chart,
                   const QFont& font, bool fill) {
  const QStringList heading = headingLines(widget);
  const std::vector<LegendLine> legend = legendLines(widget);
  QFont bold = font;
  bold.setBold(true);
  // Measured for the painter's device, so the line height suits a printer's resolution as well as
  // an image's.
  const QFontMetrics metrics(font, painter.device());
  const int line = metrics.lineSpacing();
  const int gap = line / 2;
  int y = area.top();
  for (qsizetype i = 0; i < heading.size(); ++i) {
    painter.setFont(i == 0 ? bold : font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(heading[i], Qt::ElideRight, area.width()));
    y += line;
  }
  y += gap;
  // The legend's room is set aside before the chart gets the rest. In an area 1000 high with lines
  // of 20, three heading lines and two legend lines, the chart starts at 70, the legend keeps 50,
  // and 880 remain.
  const int legendHeight = static_cast<int>(legend.size()) * line + gap;
  QRect chartArea(area.left(), y, area.width(), std::max(1, area.bottom() + 1 - legendHeight - y));
  QSize size = chart.size();
  // A picture's chart is only ever shrunk, when it does not fit; a page's chart may be enlarged
  // too.
  if (fill || size.width() > chartArea.width() || size.height() > chartArea.height())
    size.scale(chartArea.size(), Qt::KeepAspectRatio);
  const QRect target(chartArea.topLeft(), size);
  painter.drawPixmap(target, chart);
  // The legend follows the chart as drawn, not the area reserved for it, so a chart limited by its
  // width leaves no hole above the legend.
  y = target.bottom() + 1 + gap;
  painter.setFont(font);
  for (const LegendLine& l : legend) {
    // The colour field is two swatches wide and the third is the space before the text: a font
    // height of 18 gives a field of 24 by 12 and text from 36.
    const int swatch = metrics.height() * 2 / 3;
    painter.fillRect(QRect(area.left(), y + (line - swatch) / 2, swatch * 2, swatch), l.color);
    painter.setPen(Qt::black);
    const int textLeft = area.left() + swatch * 3;
    painter.drawText(QRect(textLeft, y, area.right() - textLeft, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(l.text, Qt::ElideRight, area.right() - textLeft));
    y += line;
  }
}

}  // namespace

// Collects the window's samples of all five trends, sorts them by time, merges equal times into
// rows and writes each row with the texts of its leading sample. The column set is fixed at 3 plus
// 3 per trend, whichever trends are active.
QByteArray visibleSamplesCsv(TrendWidget& widget) {
  QByteArray out;
  Trend& t = widget.trend();
  const std::optional<ChartAxis> axis = ChartAxis::of(t);
  QStringList header{Texts::tr("Time"), Texts::tr("Axis"), Texts::tr("Cycle")};
  for (int n = 1; n <= 5; ++n) {
    const QString label = trendLabel(widget, n), unit = widget.trendEinheit(n);
    header << (unit.isEmpty() ? label : QStringLiteral("%1 [%2]").arg(label, unit))
           << Texts::tr("%1 status").arg(label) << Texts::tr("%1 meaning").arg(label);
  }
  appendRow(out, header);
  // The header row alone is returned then. percentOf divides by the span, so the rows cannot be
  // placed without one.
  if (!axis || axis->fullSpan() <= 0.0) return out;

  struct Item {
    int nummer;
    TrendSamples::Sample sample;
  };
  std::vector<Item> items;
  TrendSamples samples(t);
  samples.setCycles(axis->cycles());
  const double from = axis->positionAt(axis->windowStart()),
               to = axis->positionAt(axis->windowStart() + axis->windowWidth());
  for (int n = 1; n <= 5; ++n)
    for (TrendSamples::Sample& s : samples.between(n, from, to)) items.push_back(Item{n, std::move(s)});
  // Stable, so that samples of equal time stay in trend order, and those of one trend in the order
  // the lookup gave them.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.sample.record.Zeitpunkt < b.sample.record.Zeitpunkt;
  });

  // Samples of one moment share a row, each trend once; a second sample of a trend at the same
  // moment (an error row at its shift's start) opens a row of its own.
  struct Row {
    double zeitpunkt;
    // Indexed by trend number minus 1; null where the trend has no sample in this row. The
    // pointers lead into items, which must not grow or be reordered from here on.
    std::array<const TrendSamples::Sample*, 5> cells{};
  };
  std::vector<Row> rows;
  std::size_t groupStart = 0;
  for (const Item& item : items) {
    // Marks the first row of the current moment. The search for a free cell starts there, so it
    // never reaches back to an earlier time. With two samples of trend 1 and one of trend 2 at one
    // moment, the second of trend 1 opens a new row and trend 2 still lands in the first.
    if (rows.empty() || rows.back().zeitpunkt != item.sample.record.Zeitpunkt) groupStart = rows.size();
    std::size_t r = groupStart;
    while (r < rows.size() && rows[r].cells[static_cast<std::size_t>(item.nummer - 1)] != nullptr) ++r;
    if (r == rows.size()) rows.push_back(Row{item.sample.record.Zeitpunkt, {}});
    rows[r].cells[static_cast<std::size_t>(item.nummer - 1)] = &item.sample;
  }

  const int reference = t.Eigenschaften.VorgabeReferenzTakt;
  for (const Row& row : rows) {
    const TrendSamples::Sample* lead = nullptr;
    // The reference trend supplies axis text and cycle number where it has a sample in the row;
    // otherwise the lowest-numbered trend present does. A row is created only to take a sample, so
    // one is found in the end.
    if (reference >= 1 && reference <= 5) lead = row.cells[static_cast<std::size_t>(reference - 1)];
    for (std::size_t k = 0; k < 5 && lead == nullptr; ++k) lead = row.cells[k];
    // Must be in the unit the axis counts in, since percentOf divides it by a span in that unit.
    const double position = axis->cycles() ? lead->record.Takte : lead->record.Sekunden;
    QStringList fields{isoTime(row.zeitpunkt),
                       QString::fromStdString(axis->labelAt(axis->percentOf(position))),
                       QString::number(lead->record.Zaehler)};
    for (const TrendSamples::Sample* s : row.cells) {
      if (s == nullptr) {
        // Three empty fields hold the trend's place, so the columns after it stay aligned.
        fields << QString() << QString() << QString();
        continue;
      }
      // A status that carries no value leaves the value field empty, while number and word still
      // say why.
      fields << (carriesValue(s->record.Status) ? numberText(s->record.Wert) : QString())
             << QString::number(s->record.Status) << statusWord(s->record.Status);
    }
    appendRow(out, fields);
  }
  return out;
}

// QSaveFile writes to a temporary file and replaces the target only in commit, so a failed export
// leaves an earlier file as it was.
ExportResult exportVisibleSamplesCsv(TrendWidget& widget, const QString& file) {
  const QByteArray csv = visibleSamplesCsv(widget);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return failure(Texts::tr("CSV export"), file, out.errorString());
  if (out.write(csv) != csv.size() || !out.commit())
    return failure(Texts::tr("CSV export"), file, out.errorString());
  return ExportResult{true, {}, file};
}

// The word is translated and so depends on the language; the status number in the column beside it
// does not.
QString statusWord(int status) {
  switch (status) {
    case 0:
      return Texts::tr("valid");
    case 57:
      return Texts::tr("value error");
    case 66:
      return Texts::tr("row error");
    case 68:
      return Texts::tr("shift start");
    default:
      return Texts::tr("unknown");
  }
}

void setExportHeading(TrendWidget& widget, const ExportHeading& heading) {
  widget.setProperty("vorelExportMachine", heading.machine);
  widget.setProperty("vorelExportShifts", heading.shifts);
  widget.setProperty("vorelExportedAt", heading.exportedAt);
}

// Uses the same builders as paintDocument, so the texts match the painted ones, except that
// painting may shorten them to the width.
ExportTexts exportTexts(TrendWidget& widget) {
  ExportTexts texts{headingLines(widget), {}};
  for (const LegendLine& l : legendLines(widget)) texts.legend << l.text;
  return texts;
}

ExportHeading exportHeading(TrendWidget& widget) {
  ExportHeading h;
  const QVariant machine = widget.property("vorelExportMachine");
  // Once the machine property is set, all three values come from the properties and the store is
  // not asked.
  if (machine.isValid()) {
    h.machine = machine.toString();
    h.shifts = widget.property("vorelExportShifts").toStringList();
    h.exportedAt = widget.property("vorelExportedAt").toDateTime();
    return h;
  }
  const QString network = widget.netzwerkBezeichnung();
  h.machine = network;
  // A shift number below 1 is looked up as shift 1. Without a stored header the network name alone
  // remains as the machine.
  if (const auto header = shiftHeaderFromStore(network.toStdString(), std::max(1, widget.schichtNummer()))) {
    if (!header->machine.isEmpty()) h.machine = QStringLiteral("%1 (%2)").arg(header->machine, network);
    QString shift = header->name;
    if (header->date.isValid()) shift += QLatin1Char(' ') + header->date.toString(Texts::tr("yyyy-MM-dd"));
    if (!header->start.isEmpty()) shift += QStringLiteral(" %1-%2").arg(header->start, header->end);
    // Trimmed because a missing name leaves a leading space before the date or the times.
    if (!shift.trimmed().isEmpty()) h.shifts << shift.trimmed();
  }
  return h;
}

QImage exportPicture(TrendWidget& widget) {
  const QPixmap chart = controlPixmap(widget);
  const QFont font = widget.font();
  const QFontMetrics metrics(font);
  const int margin = metrics.height();
  // At least 640 wide, so that a narrow chart does not force the heading and legend texts to be
  // cut short.
  const int width = std::max(chart.width(), 640) + 2 * margin;
  const int lines = static_cast<int>(headingLines(widget).size() + legendLines(widget).size());
  // The extra line covers the two half-line gaps of paintDocument, so the chart fits without being
  // scaled. The lines are counted here and built again there; their number must be the same both
  // times.
  const int height = chart.height() + lines * metrics.lineSpacing() + metrics.lineSpacing() + 2 * margin;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  paintDocument(painter, image.rect().adjusted(margin, margin, -margin, -margin), widget, chart, font, false);
  painter.end();
  return image;
}

ExportResult exportPng(TrendWidget& widget, const QString& file) {
  // Encoded in memory first: a write error inside the PNG encoder unwinds past its own buffers,
  // while a plain write of the bytes fails cleanly.
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !exportPicture(widget).save(&buffer, "PNG"))
    return failure(Texts::tr("PNG export"), file, buffer.errorString());
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return failure(Texts::tr("PNG export"), file, out.errorString());
  if (out.write(png) != png.size() || !out.commit())
    return failure(Texts::tr("PNG export"), file, out.errorString());
  return ExportResult{true, {}, file};
}

// The printer must be fully set up by the caller, output file included, because begin starts the
// document. An empty file name means paper, and the printer's name then stands in the message.
ExportResult printChart(TrendWidget& widget, QPrinter& printer) {
  const QPixmap chart = controlPixmap(widget);
  QPainter painter;
  if (!painter.begin(&printer)) {
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    return failure(Texts::tr("Printing"), target, Texts::tr("the printer accepts nothing"));
  }
  QFont font = widget.font();
  // A fixed point size makes the text equally large on paper whatever font the widget uses.
  font.setPointSizeF(10);
  paintDocument(painter, painter.viewport(), widget, chart, font, true);
  if (!painter.end()) return failure(Texts::tr("Printing"), printer.outputFileName(), Texts::tr("cancelled"));
  return ExportResult{true, {}, printer.outputFileName()};
}

ExportResult exportPdf(TrendWidget& widget, const QString& file) {
  // Checked first, so that the message can say why the printer would not begin.
  const QFileInfo info(file);
  if (!QFileInfo(info.absolutePath()).isDir() || !QFileInfo(info.absolutePath()).isWritable() ||
      (info.exists() && !info.isWritable()))
    return failure(Texts::tr("PDF export"), file, Texts::tr("folder or file not writable"));
  // Written beside the target and moved into place, so that a full disk leaves no torn file.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return failure(Texts::tr("PDF export"), file, out.errorString());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  // QPrinter opens its output by name, so it gets a file of its own next to the target: chart.pdf
  // is first printed to chart.pdf.part.
  printer.setOutputFileName(out.fileName() + QStringLiteral(".part"));
  const QString part = printer.outputFileName();
  ExportResult r = printChart(widget, printer);
  QFile written(part);
  if (!r || !written.open(QIODevice::ReadOnly)) {
    // The side file goes on failure too, and out is dropped without commit, so the target stays
    // untouched.
    QFile::remove(part);
    return failure(Texts::tr("PDF export"), file, Texts::tr("writing stopped"));
  }
  const QByteArray pdf = written.readAll();
  // Closed before removal, since Windows does not delete a file that is still open.
  written.close();
  QFile::remove(part);
  // Qt's PDF writer does not report failed writes: a document cut short lacks its trailer.
  if (!pdf.trimmed().endsWith("%%EOF"))
    return failure(Texts::tr("PDF export"), file,
                   Texts::tr("the document could not be written whole (disk full?)"));
  if (out.write(pdf) != pdf.size() || !out.commit())
    return failure(Texts::tr("PDF export"), file, out.errorString());
  return ExportResult{true, {}, file};
}

}  // namespace vorel
