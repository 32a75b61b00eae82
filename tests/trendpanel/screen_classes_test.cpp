// The panel on a real X server at each screen class: the chart gets most of the window, no
// label is cut, no two buttons overlap, Apply is in sight. Checked by geometry; the screenshots
// stay in the test's folder for a person to look at.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "panel_fixture.h"
#include "panel_language.h"
#include "services/resolution.h"
#include "support/xvfb_display.h"

namespace vorel::qttest {
namespace {

// The test binary plays two parts here. The parent test starts an X server for each pairing of
// screen size and language and runs its own executable again on it, filtered to the one disabled
// test; this variable and a few others tell the child what to do. The child opens the panel,
// measures it with faults() at the start and again with the drawer open, and saves a picture each
// time. Its exit code and output carry the verdict back. A new process is needed because a Qt
// application is bound to its platform and display from its start.
constexpr const char* kChildFlag = "VOREL_PANEL_XVFB_CHILD";

// A widget inside a hidden parent counts as not shown, so stale geometry in a folded drawer is not
// judged.
bool shown(const QWidget* w, const QWidget* top) {
  return w->isVisibleTo(top) && w->width() > 0 && w->height() > 0;
}

// Brings widgets from different depths into the window's coordinates; top must be an ancestor of
// w, as mapTo requires.
QRect onWindow(const QWidget* w, const QWidget* top) {
  return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

// Looks through the ancestors only, not at w itself. Content of a scroll area may lie beyond the
// window's edge, since scrolling reaches it.
bool insideScrollArea(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (qobject_cast<const QScrollArea*>(p) != nullptr) return true;
  return false;
}

// What an operator would see wrong: texts cut, buttons on top of each other, a widget outside
// the window.
std::vector<std::string> faults(const QWidget& top) {
  std::vector<std::string> found;
  const QRect window = top.rect();
  // Falls back to the class name so that a widget without an object name can still be told apart
  // in a message.
  const auto name = [](const QWidget* w) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
        .toStdString();
  };
  for (const QLabel* l : top.findChildren<QLabel*>()) {
    // Wrapped text can go on to another line and a picture has no text width, so neither can be
    // measured this way.
    if (!shown(l, &top) || l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull()) continue;
    // The & that marks a shortcut letter takes no room on screen. One pixel of rounding is
    // allowed: a 90 px text with margin 4 needs 98, so 97 px of room passes and 96 is reported.
    const int needed = l->fontMetrics().horizontalAdvance(l->text().remove('&')) + 2 * l->margin();
    if (needed > l->contentsRect().width() + 1)
      found.push_back("label " + name(l) + " \"" + l->text().toStdString() + "\" needs " +
                      std::to_string(needed) + " px, has " + std::to_string(l->contentsRect().width()));
    if (!insideScrollArea(l) && !window.contains(onWindow(l, &top)))
      found.push_back("label " + name(l) + " reaches out of the window");
  }
  for (const QComboBox* c : top.findChildren<QComboBox*>())
    if (shown(c, &top) && c->width() < c->sizeHint().width())
      found.push_back("choice " + name(c) + " \"" + c->currentText().toStdString() + "\" is cut");
  // Labels that cover each other cut each other's text.
  std::vector<const QLabel*> labels;
  for (const QLabel* l : top.findChildren<QLabel*>())
    if (shown(l, &top) && !l->text().isEmpty()) labels.push_back(l);
  // Starting j after i visits each pair once and never compares a label with itself. Only siblings
  // are compared.
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      if (labels[i]->parentWidget() == labels[j]->parentWidget() &&
          onWindow(labels[i], &top).intersects(onWindow(labels[j], &top)))
        found.push_back("labels " + name(labels[i]) + " and " + name(labels[j]) + " overlap");
  std::vector<const QAbstractButton*> buttons;
  for (const QAbstractButton* b : top.findChildren<QAbstractButton*>())
    if (shown(b, &top)) buttons.push_back(b);
  for (const QAbstractButton* b : buttons) {
    // Measured against the minimum size, not the preferred one used for the choices above, so a
    // button may be squeezed as long as it keeps its minimum. Buttons without text are exempt.
    if (b->width() < b->minimumSizeHint().width() && !b->text().isEmpty())
      found.push_back("button " + name(b) + " \"" + b->text().toStdString() + "\" is cut");
    if (!insideScrollArea(b) && !window.contains(onWindow(b, &top)))
      found.push_back("button " + name(b) + " reaches out of the window");
  }
  for (std::size_t i = 0; i < buttons.size(); ++i)
    for (std::size_t j = i + 1; j < buttons.size(); ++j)
      if (buttons[i]->parentWidget() == buttons[j]->parentWidget() &&
          onWindow(buttons[i], &top).intersects(onWindow(buttons[j], &top)))
        found.push_back("buttons " + name(buttons[i]) + " and " + name(buttons[j]) + " overlap");
  return found;
}

// In the child on the X server: the panel as it starts on that screen.
TEST_F(PanelFixture, DISABLED_OnTheScreen) {
  // The flag keeps the test from running on an ordinary display when someone enables disabled
  // tests by hand.
  if (!qEnvironmentVariableIsSet(kChildFlag)) GTEST_SKIP();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  QString note;
  // Comes before the window is constructed, so that its texts are created with the language in
  // place.
  const QString language = installLanguage(qEnvironmentVariable("VOREL_PANEL_LANGUAGE"), &note);
  PanelSetup setup;
  setup.resolution = resolutionClassForWidth(screen.width());
  // Repeats the registration made in SetUp, now with this screen's resolution class.
  registerComponents(store, {{kParameterAufloesung, std::to_string(setup.resolution)}});
  setup.storeName = store;
  // Built by hand because open() turns fitScreen off, and fitting the screen is what is tested
  // here.
  window = std::make_unique<PanelWindow>(setup);
  PanelWindow& w = *window;
  w.show();
  // The native handle may not exist at first, so it is checked before it is asked whether it is
  // exposed.
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }, 20000));
  w.applyAndStart();
  ASSERT_TRUE(waitFor([&] { return !w.trend()->busy(); }, 20000));
  wait(300);
  const QString shots = qEnvironmentVariable("VOREL_PANEL_SHOTS");
  const auto check = [&](const char* state) {
    SCOPED_TRACE(state);
    // Lets pending layout and paint events run, so that the sizes measured belong to the state
    // named.
    QCoreApplication::processEvents();
    EXPECT_LE(w.frameGeometry().width(), screen.width());
    EXPECT_LE(w.frameGeometry().height(), screen.height());
    for (const std::string& f : faults(w)) ADD_FAILURE() << f;
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/panel-%2x%3-%4-%5.png")
                                                             .arg(shots)
                                                             .arg(screen.width())
                                                             .arg(screen.height())
                                                             .arg(language, state));
  };
  // The chart's area as a part of the window's: 600 by 400 in a window of 800 by 500 gives 0.6,
  // which just passes.
  const double chartShare =
      double(w.trend()->width()) * w.trend()->height() / (double(w.width()) * w.height());
  if (screen.width() <= 800) {
    EXPECT_GE(chartShare, 0.6);
    EXPECT_FALSE(w.drawer()->isVisible());
  }
  check("start");
  // The drawer opened: Apply is in sight without scrolling.
  if (!w.drawer()->isVisible()) w.findChild<QAction*>("SettingsToggle")->trigger();
  ASSERT_TRUE(waitFor([&] { return w.drawer()->isVisible(); }, 5000));
  wait(200);
  QPushButton* apply = w.settingsPanel()->applyButton();
  EXPECT_TRUE(shown(apply, &w));
  EXPECT_FALSE(insideScrollArea(apply));
  EXPECT_TRUE(w.rect().contains(onWindow(apply, &w)));
  check("settings");
}

TEST(PanelOnXServerTest, FitsEachScreenClass) {
  if (!testing::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
  if (!QFile::exists(recorderBinary())) GTEST_SKIP() << "trendrecorder is not built";
  QTemporaryDir dir;
  // The temporary folder is deleted when the test ends; set VOREL_PANEL_SHOT_DIR to keep the
  // pictures.
  const QString shots = qEnvironmentVariable("VOREL_PANEL_SHOT_DIR", dir.path());
  for (const char* size : {"800x600", "1024x768", "1280x800"}) {
    for (const char* language : {"en", "de"}) {
      SCOPED_TRACE(std::string(size) + " " + language);
      // Declared before the child process, so it is destroyed after it and the display outlives
      // its client.
      const testing::XvfbDisplay x(QString::fromLatin1(size));
      ASSERT_FALSE(x.display().isEmpty()) << x.error().toStdString();
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", x.display());
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.insert(kChildFlag, "1");
      env.insert("VOREL_PANEL_SHOTS", shots);
      env.insert("VOREL_PANEL_LANGUAGE", language);
      env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::MergedChannels);
      // Both flags are needed: the filter alone would select the test but leave it disabled.
      child.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=PanelFixture.DISABLED_OnTheScreen", "--gtest_also_run_disabled_tests"});
      ASSERT_TRUE(child.waitForFinished(180000));
      const QString output = QString::fromLocal8Bit(child.readAll());
      EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
      // An exit code of 0 is not enough, as a child that skipped its test or matched none also
      // returns it; both would report 0 tests passed.
      EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
  }
}

}  // namespace
}  // namespace vorel::qttest
