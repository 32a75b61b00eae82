// Every text the panel shows goes through a translation that the panel ships, in German and in
// English: a translator below the panel's own sees what the shipped one left out.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <set>

#include "panel_fixture.h"
#include "panel_language.h"
#include "qt/chart_export.h"

namespace vorel::qttest {
namespace {

// Sees every text that the translators above it did not translate.
class MissedTexts : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    static const std::set<std::string> panel = {"PanelWindow",       "SettingsPanel", "PanelView",
                                                "PanelOptions",      "ShiftList",     "PanelLanguage",
                                                "vorel::ChartExport"};
    if (panel.count(context)) missed.insert(std::string(context) + ": " + source);
    return {};
  }
  mutable std::set<std::string> missed;
};

class LanguageTest : public PanelFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    PanelFixture::TearDown();
    for (QTranslator* t : installed) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
    QLocale::setDefault(QLocale::c());
  }
  // Drives the panel through the states that show texts: loading, pending, following, quiet,
  // paused, a failed export, a view that cannot be read.
  void exercise(PanelWindow& w) {
    child<QComboBox>("ModeBox")->setCurrentIndex(3);
    w.settingsPanel()->applyButton()->click();
    waitFor([&] { return !w.trend()->busy(); }, 20000);
    w.watchStore();
    w.watchStore();
    child<QCheckBox>("MitlaufenBox")->setChecked(false);
    w.tools()->exportPdf(dir.filePath("no/such/folder/x.pdf"));
    w.tools()->exportCsv(dir.filePath("x.csv"));
    w.tools()->exportPng(dir.filePath("x.png"));
    QString error;
    readViewFile(dir.filePath("missing.view"), &error);
    viewFromJson("{", &error);
    viewFromJson(R"({"format": "voreltrend-view", "version": 99})", &error);
    for (int status : {0, 57, 66, 68, 12}) statusWord(status);
    menu.reset(w.tools()->createContextMenu(nullptr));
  }
  std::unique_ptr<QMenu> menu;
  std::vector<QTranslator*> installed;
};

TEST_P(LanguageTest, EveryPanelTextHasATranslation) {
  auto* spy = new MissedTexts;
  QCoreApplication::installTranslator(spy);
  installed.push_back(spy);
  QString note;
  ASSERT_EQ(installLanguage(GetParam(), &note), GetParam());
  EXPECT_TRUE(note.isEmpty());
  // installLanguage's translators belong to the application: remove them after the test.
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
    installed.push_back(t);
  PanelSetup setup;
  setup.quietAfterMs = 0;
  PanelWindow& w = open(setup);
  exercise(w);
  // The spy sees what no shipped translation has.
  QCoreApplication::translate("PanelWindow", "a text nobody translated");
  ASSERT_EQ(spy->missed.erase("PanelWindow: a text nobody translated"), 1u);
  std::string missed;
  for (const std::string& m : spy->missed) missed += m + "\n";
  EXPECT_TRUE(spy->missed.empty()) << missed;
  if (std::string(GetParam()) == "de") {
    EXPECT_EQ(w.settingsPanel()->applyButton()->text(), "Anwenden");
    EXPECT_EQ(child<QCheckBox>("MitlaufenBox")->text(), "Mitlaufen");
    EXPECT_EQ(statusWord(57), "Wertfehler");
    EXPECT_EQ(menu->actions().value(0)->text(), QString::fromUtf8("Zurück"));
  } else {
    EXPECT_EQ(w.settingsPanel()->applyButton()->text(), "Apply");
    // The chart's menu, German in the Qt host, follows the panel's language.
    EXPECT_EQ(menu->actions().value(0)->text(), "Back");
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageTest, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

TEST(TranslationFilesTest, NoTextIsLeftUnfinished) {
  for (const char* language : {"de", "en"}) {
    QFile ts(QStringLiteral(VOREL_SOURCE_DIR "/apps/trendpanel/translations/trendpanel_%1.ts").arg(language));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly)) << language;
    const QByteArray text = ts.readAll();
    EXPECT_FALSE(text.contains("type=\"unfinished\"")) << language;
    EXPECT_FALSE(text.contains("type=\"vanished\"")) << language;
    EXPECT_GT(text.count("<message"), 100) << language;
  }
}

TEST(QtTranslationsTest, QtsOwnDialogsSpeakGerman) {
  // Debian's qt6-translations-l10n: the file dialog's buttons follow the panel's language.
  QTranslator qt;
  if (!qt.load(QLocale(QStringLiteral("de")), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    GTEST_SKIP() << "Qt's German translations are not installed";
  EXPECT_EQ(qt.translate("QFileDialog", "&Save").remove('&'), QString::fromUtf8("Speichern"));
}

}  // namespace
}  // namespace vorel::qttest
