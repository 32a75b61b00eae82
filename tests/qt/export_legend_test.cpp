// The exports of the visible window and the legend beside the chart.
#include <signal.h>
#include <sys/resource.h>

#include <QPrinter>

#include "qt/image_io.h"
#include "qt/trend_legend.h"
#include "tools_fixture.h"

namespace vorel::qttest {
namespace {

// An RFC 4180 reader: fields separated by commas, records by CRLF, quoted fields may hold
// commas, CRLF and doubled quotes. Anything else is a format error.
struct Csv {
  std::vector<QStringList> records;
  // Empty when the input was well formed. After an error, records holds only the records completed
  // before it.
  QString error;
};
// One pass with a single index: each round of the outer loop reads one field, quoted or not, and
// then the comma or CRLF that follows it. The first format error ends the reading.
Csv parseCsv(const QByteArray& bytes) {
  Csv csv;
  const QString text = QString::fromUtf8(bytes);
  QStringList record;
  QString field;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= n) {
          csv.error = "unterminated quote";
          return csv;
        }
        if (text[i] == '"') {
          // A doubled quote stands for one quote and must be tested before a quote is taken as the
          // end of the field: "b,""c""" reads as b,"c".
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // After the closing quote only a comma, a CR or the end of the input may follow. A bare LF
      // here is refused by this check, too.
      if (i < n && text[i] != ',' && text[i] != '\r') {
        csv.error = QStringLiteral("text after a closing quote at %1").arg(i);
        return csv;
      }
    } else {
      while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') {
          csv.error = "quote inside an unquoted field";
          return csv;
        }
        field += text[i++];
      }
      // Only unquoted fields come here; inside quotes a line feed is ordinary data and was taken
      // over above.
      if (i < n && text[i] == '\n') {
        csv.error = "bare LF";
        return csv;
      }
    }
    // Empty fields are added as well, so the number of fields in a record always matches its
    // commas.
    record << field;
    field.clear();
    if (i < n && text[i] == ',') {
      ++i;
      // The outer loop ends together with the input, so the empty field after a final comma has to
      // be added here.
      if (i == n) record << QString();
    } else if (i < n && text[i] == '\r') {
      if (i + 1 >= n || text[i + 1] != '\n') {
        csv.error = "CR without LF";
        return csv;
      }
      i += 2;
      csv.records.push_back(record);
      record.clear();
    }
  }
  // Keeps a last record that has no CRLF. After a closing CRLF the record is empty, and no extra
  // one appears.
  if (!record.isEmpty()) csv.records.push_back(record);
  return csv;
}

TEST(CsvReaderTest, ReadsQuotedFieldsAndRefusesBrokenOnes) {
  const Csv ok = parseCsv("a,\"b,\"\"c\"\"\r\nd\",\r\n1,2,3\r\n");
  ASSERT_TRUE(ok.error.isEmpty()) << ok.error.toStdString();
  ASSERT_EQ(ok.records.size(), 2u);
  EXPECT_EQ(ok.records[0], (QStringList{"a", "b,\"c\"\r\nd", ""}));
  EXPECT_EQ(ok.records[1], (QStringList{"1", "2", "3"}));
  // One input per kind of error: a quote never closed, a bare LF, a quote inside an unquoted
  // field, and text after a closing quote.
  for (const char* bad : {"a,\"b\r\n", "a\nb\r\n", "a,b\"c\r\n", "\"a\"b\r\n"})
    EXPECT_FALSE(parseCsv(bad).error.isEmpty()) << bad;
}

// Two trends whose samples partly share their moments, with values, status entries, one sample
// exactly at the window's end and one beyond it. The arguments of add are the trend, the second,
// the value and, where given, the status.
class ExportTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    add(1, 0, 0, 68);
    add(2, 0, 0, 68);
    add(1, 3600, 12.5);
    add(2, 3600, 7);  // the same moment: one row
    add(1, 7200, 13.25);
    add(2, 9000, 0, 57);
    add(1, 10800, 1e-7);
    add(2, 14400, -3);
    add(1, 21600, 99);  // outside the window below
    // The comma and the quotes in the name force the CSV writer to quote and double them in the
    // header.
    widget->setTrendName(1, QString::fromUtf8("Druck, \"roh\""));
    widget->setTrendEinheit(1, "bar");
    // Half of the 28800 s span, so the window ends at 14400 s. The sample at exactly 14400 belongs
    // to it, the one at 21600 does not.
    show(0, 50);
  }
};

TEST_F(ExportTest, CsvHoldsTheVisibleWindowsSamplesOneRowPerMoment) {
  const QString file = dir.filePath("window.csv");
  ASSERT_TRUE(tools->exportCsv(file).ok);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const Csv csv = parseCsv(f.readAll());
  ASSERT_TRUE(csv.error.isEmpty()) << csv.error.toStdString();
  // The header and six rows, for the seconds 0, 3600, 7200, 9000, 10800 and 14400; the samples
  // both trends have at one moment share a row.
  ASSERT_EQ(csv.records.size(), 7u);
  EXPECT_EQ(csv.records[0], (QStringList{"Time", "Axis", "Cycle", QString::fromUtf8("Druck, \"roh\" [bar]"),
                                         QString::fromUtf8("Druck, \"roh\" status"),
                                         QString::fromUtf8("Druck, \"roh\" meaning"), "Trend 2",
                                         "Trend 2 status", "Trend 2 meaning", "Trend 3", "Trend 3 status",
                                         "Trend 3 meaning", "Trend 4", "Trend 4 status", "Trend 4 meaning",
                                         "Trend 5", "Trend 5 status", "Trend 5 meaning"}));
  // The first nine columns: three for the moment and three for each of the two trends with
  // samples. A sample with a status other than 0 leaves its value column empty, so its stored 0
  // cannot pass for a measurement.
  struct Row {
    QString iso, axis, cycles, value1, status1, word1, value2, status2, word2;
  };
  const Row expected[] = {
      {"2026-12-22T06:00:00", "06:00:00", "1000", "", "68", "shift start", "", "68", "shift start"},
      {"2026-12-22T07:00:00", "07:00:00", "4600", "12.5", "0", "valid", "7", "0", "valid"},
      {"2026-12-22T08:00:00", "08:00:00", "8200", "13.25", "0", "valid", "", "", ""},
      {"2026-12-22T08:30:00", "08:30:00", "10000", "", "", "", "", "57", "value error"},
      {"2026-12-22T09:00:00", "09:00:00", "11800", "1e-07", "0", "valid", "", "", ""},
      {"2026-12-22T10:00:00", "10:00:00", "15400", "", "", "", "-3", "0", "valid"},
  };
  for (std::size_t r = 0; r < std::size(expected); ++r) {
    SCOPED_TRACE(r);
    const QStringList& got = csv.records[r + 1];
    ASSERT_EQ(got.size(), 18);
    const Row& e = expected[r];
    EXPECT_EQ(got.mid(0, 9), (QStringList{e.iso, e.axis, e.cycles, e.value1, e.status1, e.word1, e.value2,
                                          e.status2, e.word2}));
    // Trends 3 to 5 have no samples, but their nine columns must still be there, so every row has
    // 3 + 5 * 3 = 18 fields.
    for (int k = 9; k < 18; ++k) EXPECT_TRUE(got[k].isEmpty());
  }
  // Every value reads back as the double the store holds.
  EXPECT_EQ(csv.records[5][3].toDouble(), 1e-7);
}

TEST_F(ExportTest, CsvOfAZoomedWindowAndOfNoChart) {
  show(20, 10);  // 5760 s to 8640 s: one sample
  Csv csv = parseCsv(visibleSamplesCsv(*widget));
  ASSERT_EQ(csv.records.size(), 2u);
  EXPECT_EQ(csv.records[1][3], "13.25");
  // Written straight into the properties, not through the widget's setter. With this value there
  // is no chart to take samples from, and the export must still give a valid header.
  widget->trend().Eigenschaften.AufnahmeArt = 7;
  csv = parseCsv(visibleSamplesCsv(*widget));
  EXPECT_EQ(csv.records.size(), 1u);  // the header only
}

TEST_F(ExportTest, PicturesCarryHeadingAndLegendButNoButtonsOrRulers) {
  setExportHeading(
      *widget,
      {"Presse 4 (L1)", {"Frühschicht 22.12.2026 06:00-14:00"}, QDateTime(QDate(2027, 1, 2), QTime(9, 15))});
  widget->setTrendAktiv(3, false);
  const ExportTexts texts = exportTexts(*widget);
  ASSERT_EQ(texts.heading.size(), 4);
  EXPECT_EQ(texts.heading[0], "Presse 4 (L1)");
  EXPECT_EQ(texts.heading[1], QString::fromUtf8("Shifts: Frühschicht 22.12.2026 06:00-14:00"));
  // The visible window's first and last samples: 06:00 to 10:00 of the fixture's day.
  EXPECT_EQ(texts.heading[2], "Period: 2026-12-22 06:00 to 2026-12-22 10:00");
  EXPECT_EQ(texts.heading[3], "Exported: 2027-01-02 09:15");
  ASSERT_EQ(texts.legend.size(), 4);  // trend 3 is off
  EXPECT_EQ(texts.legend[0], QString::fromUtf8("Druck, \"roh\" [bar], range ") +
                                 QString::number(widget->scalaMin(1)) + " to " +
                                 QString::number(widget->scalaMax(1)));
  EXPECT_TRUE(texts.legend[1].startsWith("Trend 2, range"));

  const QString plain = dir.filePath("plain.png"), ruled = dir.filePath("ruled.png");
  ASSERT_TRUE(tools->exportPng(plain).ok);
  // Both sides of the later comparisons are converted to one format without alpha, so that only
  // the colours count.
  const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  tools->readout()->showRuler(120);
  ASSERT_TRUE(tools->exportPng(ruled).ok);
  EXPECT_TRUE(tools->readout()->isVisible());  // shown again after the export
  const QImage a = QImage(plain).convertToFormat(QImage::Format_RGB32), b(ruled);
  // The second picture was taken with a ruler showing; being equal to the first, it proves that
  // the ruler is left out.
  EXPECT_EQ(a, b.convertToFormat(QImage::Format_RGB32));
  EXPECT_GT(a.height(), widget->height());
  EXPECT_GE(a.width(), widget->width());
  // The legend's swatches are in the picture, below the chart.
  const QRect below(0, a.height() / 2, a.width(), a.height() / 2);
  EXPECT_GT(countPixels(a, below, widget->farbe(1)), 20);
  // The chart is in the picture as shown; the buttons are not.
  const QRect grafik = widget->grafikRect();
  // The place of the chart within the picture depends on the heading above it, so it is searched
  // for, pixel by pixel. Only the plot area is compared, since the buttons around it are expected
  // to differ.
  QPoint origin;
  bool found = false;
  for (int y = 0; y + shown.height() <= a.height() && !found; ++y)
    for (int x = 0; x + shown.width() <= a.width() && !found; ++x)
      if (a.copy(QRect(QPoint(x, y) + grafik.topLeft(), grafik.size())) == shown.copy(grafik)) {
        // This is where the widget's own top left corner lies in the picture, so any rectangle in
        // widget coordinates can be moved there by adding it.
        origin = QPoint(x, y);
        found = true;
      }
  ASSERT_TRUE(found);
  const QRect button = widget->buttonWidget(ButtonId::ZoomPlus)->geometry();
  EXPECT_NE(a.copy(button.translated(origin)), shown.copy(button));

  const QString pdf = dir.filePath("chart.pdf");
  ASSERT_TRUE(tools->exportPdf(pdf).ok);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  // A landscape A4 page.
  const qsizetype box = bytes.indexOf("/MediaBox [0 0 ");
  ASSERT_GE(box, 0);
  // The 15 is the length of the text searched for, so the split starts at the page width, with the
  // height after it.
  const QList<QByteArray> size = bytes.mid(box + 15, 20).split(' ');
  ASSERT_GE(size.size(), 2);
  EXPECT_GT(size[0].toDouble(), size[1].toDouble());
  // No partial file may stay beside the finished one.
  EXPECT_FALSE(QFile::exists(pdf + ".part"));
}

TEST_F(ExportTest, TheToolsSayWhichFileAnExportWrote) {
  std::vector<QString> written;
  QObject::connect(tools, &ChartTools::exported, [&](const QString& file) { written.push_back(file); });
  const QString png = dir.filePath("a.png"), csv = dir.filePath("a.csv");
  ASSERT_TRUE(tools->exportPng(png).ok);
  ASSERT_TRUE(tools->exportCsv(csv).ok);
  EXPECT_EQ(written, (std::vector<QString>{png, csv}));
}

TEST_F(ExportTest, AnUnwritableFolderGivesAClearMessageAndTheChartKeepsWorking) {
  // A folder below a plain file cannot exist, whoever runs the test.
  QFile blocker(dir.filePath("plain-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  std::vector<QString> messages;
  QObject::connect(tools, &ChartTools::exportFailed, [&](const QString& m) { messages.push_back(m); });
  // Kept to show that failed exports leave the visible window as it was.
  const auto windowBefore = window();
  for (const char* name : {"out.csv", "out.png", "out.pdf"}) {
    SCOPED_TRACE(name);
    const QString file = dir.filePath(QStringLiteral("plain-file/") + name);
    const ExportResult r = QString(name).endsWith("csv")   ? tools->exportCsv(file)
                           : QString(name).endsWith("png") ? tools->exportPng(file)
                                                           : tools->exportPdf(file);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QDir::toNativeSeparators(file))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("failed")) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(file));
  }
  // One message for each of the three failed exports, sent in addition to the returned result.
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(window(), windowBefore);
  // The chart still reacts: the button moves the window's start from 0 to 25, half of its width of
  // 50.
  widget->buttonWidget(ButtonId::Rechts)->click();
  EXPECT_NEAR(widget->scalaXAnfang(), 25.0, 1e-9);
}

TEST_F(ExportTest, AFullDiskGivesAClearMessageAndLeavesNothingHalfWritten) {
  // A file size limit fails the writes as a full disk does (EFBIG in place of ENOSPC).
  struct sigaction ignore {
  }, before{};
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // export can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Copying the old limits keeps the hard limit, so that the soft one can be raised again
  // afterwards without privileges.
  rlimit small = old;
  small.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are collected and checked only after the limit is lifted, because it holds for the
  // whole process and would also cut off test output written to a file.
  std::vector<std::pair<QString, ExportResult>> results;
  for (const char* name : {"full.png", "full.pdf"}) {
    const QString file = dir.filePath(name);
    results.emplace_back(file,
                         QString(name).endsWith("png") ? tools->exportPng(file) : tools->exportPdf(file));
  }
  // The limit goes back before the signal handling; the other way round, a write in between could
  // end the process.
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &before, nullptr);
  for (const auto& [file, r] : results) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(file)) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(file));
  }
  // Looks at the whole folder, so a temporary file left behind under any other name is found as
  // well.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
  EXPECT_TRUE(tools->exportPng(dir.filePath("after.png")).ok);
}

TEST_F(ExportTest, ContextMenuOffersTheToolsAndBackOnlyWithAHistory) {
  // Created without a parent, so the test owns the menu and has to delete it.
  std::unique_ptr<QMenu> first(tools->createContextMenu(nullptr));
  EXPECT_FALSE(first->actions()[0]->isEnabled());
  show(0, 100);
  show(0, 50);
  std::unique_ptr<QMenu> menu(tools->createContextMenu(nullptr));
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Zurück"), "Gesamte Zeitspanne",
                                QString::fromUtf8("Werte als CSV exportieren …"),
                                QString::fromUtf8("Bild als PNG speichern …"),
                                QString::fromUtf8("Als PDF exportieren …"), QString::fromUtf8("Drucken …")}));
  EXPECT_TRUE(menu->actions()[0]->isEnabled());  // (0, 100) was shown before (0, 50)
  // The action for the whole span: its window is 0 to 100.
  menu->actions()[1]->trigger();
  EXPECT_EQ(window(), (std::pair{0.0, 100.0}));
}

TEST_F(ExportTest, RightClickOpensTheMenuOnlyWhereTheControlIgnoresIt) {
  // Counts the visible menus by object name among the top-level widgets, as the test holds no
  // pointer to a menu opened by a click.
  const auto openMenus = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "ChartContextMenu" && w->isVisible()) ++n;
    return n;
  };
  click(at(100), Qt::RightButton);
  EXPECT_EQ(openMenus(), 1);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ChartContextMenu") w->close();
  settle();
  EXPECT_EQ(openMenus(), 0);
  // With a zoom mode selected the right click is the control's zoom click, and no menu opens.
  widget->buttonWidget(ButtonId::ZoomPlus)->click();
  click(at(100), Qt::RightButton);
  EXPECT_EQ(openMenus(), 0);
  // The zoom click halved the window's width from 50 to 25, which shows that the control did
  // handle it.
  EXPECT_NEAR(widget->scalaXBreite(), 25.0, 1e-9);
}

class LegendTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    // Within the first 14400 s trend 1 has the ordinary values 4, 10 and 1, two status entries
    // that must not count, and the 80 at 20000 s outside. The summaries expected below follow from
    // these.
    add(1, 0, 0, 68);
    add(1, 1800, 4);
    add(1, 3600, 10);
    add(1, 5400, 0, 57);
    add(1, 7200, 1);
    add(1, 20000, 80);
    add(3, 3600, 2.5);
    widget->setTrendName(1, "Drehzahl");
    widget->setTrendEinheit(1, "1/min");
    legend = new TrendLegend(widget.get());
    legend->setReadout(tools->readout());
    show(0, 50);  // 0 to 14400 s
  }
  TrendLegend* legend = nullptr;
  // Runs before the fixture's own destructor, so the legend goes while the widget and the readout
  // it uses still exist.
  ~LegendTest() override { delete legend; }
};

TEST_F(LegendTest, EntriesShowNameUnitValueAndTheWindowsSummary) {
  EXPECT_EQ(legend->nameText(1), "Drehzahl [1/min]");
  EXPECT_EQ(legend->nameText(2), "Trend 2");
  // Without a ruler: the newest value; the summary covers the window's ordinary samples.
  EXPECT_EQ(legend->valueText(1), "80");
  // The mean of 4, 10 and 1 is 5. Had the two status entries counted with their stored 0, it would
  // be 3 and the minimum 0.
  EXPECT_EQ(legend->summaryText(1), QString::fromUtf8("Min 1   Max 10   Ø 5"));
  EXPECT_EQ(legend->summaryText(2), "");
  EXPECT_EQ(legend->valueText(3), "2.5");
  // With a ruler: the value there.
  tools->readout()->showRuler(pixelOf(4000));
  // The ruler at 4000 s lies between samples and shows the last one before it, the 10 from 3600 s.
  // At 6000 s that is the status entry from 5400 s, shown as an error, not as a value.
  EXPECT_EQ(legend->valueText(1), "10");
  tools->readout()->showRuler(pixelOf(6000));
  EXPECT_EQ(legend->valueText(1), "Fehler 57");
  // A new window, a new summary.
  show(0, 100);
  // The window now reaches the 80 at 20000 s: (4 + 10 + 1 + 80) / 4 = 23.75.
  EXPECT_EQ(legend->summaryText(1), QString::fromUtf8("Min 1   Max 80   Ø 23.75"));
}

TEST_F(LegendTest, ClickOnAnEntrySwitchesTheTrendAndRedraws) {
  // Taken before the click; a different number afterwards shows that the chart was drawn again.
  const std::uint64_t drawn = widget->trend().Grafik.surface().generation();
  QWidget* entry = legend->entry(1);
  legend->show();
  const QPointF inside(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, inside, entry->mapToGlobal(inside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The button appears as the cause of the event, but no longer among those held down, as in a
  // real release.
  QMouseEvent release(QEvent::MouseButtonRelease, inside, entry->mapToGlobal(inside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(entry, &press);
  QApplication::sendEvent(entry, &release);
  EXPECT_FALSE(widget->trendAktiv(1));
  EXPECT_NE(widget->trend().Grafik.surface().generation(), drawn);
  // The curve's colour is gone from the chart.
  const QImage chart = surfaceToImage(widget->trend().Grafik.surface());
  const QRgb colour = widget->farbe(1).rgb();
  bool found = false;
  // The OR sets the alpha bits of each pixel, because rgb() gives an opaque colour and the image
  // may carry another alpha. Both loops stop at the first match.
  for (int y = 0; y < chart.height() && !found; ++y)
    for (int x = 0; x < chart.width() && !found; ++x) found = (chart.pixel(x, y) | 0xFF000000u) == colour;
  EXPECT_FALSE(found);
  // Switches the trend back on without a mouse event, so the change works in both directions.
  legend->toggle(1);
  EXPECT_TRUE(widget->trendAktiv(1));
}

}  // namespace
}  // namespace vorel::qttest
