// The panel's command line at its edges: paths that are not UTF-8, displays that cannot be
// reached, view files that cannot be used, languages that are not shipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panel_view.h"
#include "qt/qt_fixture.h"

namespace vorel::qttest {
namespace {

// `exitCode` is -1 until the child has been waited for, then its exit status, or 128 plus the
// signal number if a signal ended it: SIGTERM, number 15, gives 143.
struct RawRun {
  int exitCode = -1;
  std::string out, err;
};

// Returns the bytes as they are, zero bytes included. A file that cannot be opened gives an empty
// string, so callers cannot tell it from an empty file.
std::string slurp(const std::string& file) {
  std::string text;
  if (std::FILE* f = std::fopen(file.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// Runs the panel with arguments and environment as bytes: QProcess would pass them through
// QString, which cannot carry a name that is not UTF-8.
RawRun runPanel(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& scratch) {
  const std::string program = VOREL_BINARY_DIR "/bin/trendpanel";
  // The output goes to files and not to pipes, so the panel cannot block on a full pipe while the
  // parent waits. Each run truncates them, so a result holds the text of its own run only.
  const std::string out = scratch + "/stdout", err = scratch + "/stderr";
  const pid_t pid = ::fork();
  // The child must not return into the test: it becomes the panel, or leaves by _exit with 127 if
  // execve fails.
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // execve takes arrays of char* that end in a null pointer. The pointers aim into `program`,
    // `args` and `env`, so these must live until the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The panel sees this environment alone. Nothing is inherited from the test process, so what
    // it needs must be in `env`.
    std::vector<char*> envp;
    for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  RawRun r;
  int status = 0;
  // A hung panel fails the test by its timeout rather than here.
  if (::waitpid(pid, &status, 0) == pid)
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after the wait, since the files may be incomplete while the child still runs.
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

class CommandLineTest : public QtFixture {
 protected:
  void SetUp() override {
    if (!QFile::exists(VOREL_BINARY_DIR "/bin/trendpanel") || !QFile::exists(recorderBinary()))
      GTEST_SKIP() << "trendpanel or trendrecorder is not built";
    scratch = QFile::encodeName(dir.path()).toStdString();
  }
  // `extra` replaces the default and does not add to it: a caller with its own list loses
  // QT_QPA_PLATFORM=offscreen unless it repeats it. The home and XDG folders point into the
  // temporary folder, which keeps the user's own settings out of the tests.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {
                                           "QT_QPA_PLATFORM=offscreen"}) const {
    std::vector<std::string> env{"HOME=" + scratch,
                                 "XDG_CONFIG_HOME=" + scratch + "/config",
                                 "XDG_DATA_HOME=" + scratch + "/data",
                                 "XDG_RUNTIME_DIR=" + scratch,
                                 "PATH=/usr/bin:/bin",
                                 "LANG=C.UTF-8"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  std::string scratch;
};

TEST_F(CommandLineTest, PathsThatAreNotUtf8ReachTheFileSystemAsGiven) {
  // The bytes FF and FE occur in no UTF-8 text and 80 cannot start a character, so this name would
  // not survive a trip through QString.
  const std::string odd = scratch + "/st\xff\xfe\x80";
  ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
  // The temporary folder's own clean-up goes through QString and cannot name the odd folder.
  const std::unique_ptr<const std::string, void (*)(const std::string*)> cleanup(
      &odd, [](const std::string* p) { std::filesystem::remove_all(*p); });
  const std::string storeFile = odd + "/store.db";
  // The store recorded where the odd name says, by a path the recorder takes as bytes.
  const QString made = recordStore(dir.path());
  ASSERT_FALSE(made.isEmpty());
  // recordStore is given its folder as a QString, so the store is made under an ordinary name and
  // then moved by a call that takes bytes.
  ASSERT_EQ(::rename(QFile::encodeName(made).constData(), storeFile.c_str()), 0);
  const std::string journal = odd + "/journal.txt", pictures = odd + "/pictures",
                    shot = scratch + "/shot.png";
  ASSERT_EQ(::mkdir(pictures.c_str(), 0700), 0);
  // A file that is no store: the control's report of it goes to the journal at the odd name,
  // and the button pictures are looked for below the odd folder.
  const std::string notAStore = odd + "/not-a-store.db";
  std::FILE* junk = std::fopen(notAStore.c_str(), "w");
  ASSERT_NE(junk, nullptr);
  std::fputs("this is not a database, only some text", junk);
  std::fclose(junk);
  const RawRun r =
      runPanel({"--store", notAStore, "--journal", journal, "--pictures", pictures, "--screenshot", shot},
               environment(), scratch);
  // The text must be absent because the file is there under its odd name. It fails later, as
  // something that is no database, with status 1.
  EXPECT_EQ(r.err.find("no store"), std::string::npos) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_FALSE(slurp(journal).empty()) << r.err;
  EXPECT_NE(r.err.find("/pictures/Standard/"), std::string::npos) << r.err;
  // And a good load from the same store.
  const RawRun good = runPanel({"--store", storeFile, "--screenshot", shot}, environment(), scratch);
  EXPECT_EQ(good.exitCode, 0) << good.err;
}

TEST_F(CommandLineTest, AWindowSystemThatCannotBeReachedEndsWithStatusTwo) {
  // Each list takes the place of the offscreen default, so the panel has to look for a real
  // display.
  const struct {
    std::vector<std::string> env;
  } cases[] = {{{"DISPLAY=:9999"}}, {{"QT_QPA_PLATFORM="}}, {{"QT_QPA_PLATFORM=", "DISPLAY=:9999"}}};
  for (const auto& c : cases) {
    const RawRun r = runPanel({"--store", "/nonexistent.db"}, environment(c.env), scratch);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("trendpanel: cannot open a window"), std::string::npos) << r.err;
  }
}

TEST_F(CommandLineTest, ViewFilesThatCannotBeUsedAreNamedAndThePanelStarts) {
  const QString store = recordStore(dir.path());
  ASSERT_FALSE(store.isEmpty());
  PanelView newer;
  newer.mode = 3;
  QByteArray newerJson = viewToJson(newer);
  // This relies on the exact spelling, space included, that viewToJson writes. If that changes,
  // nothing is replaced, the file stays an ordinary view and the expected message does not come.
  newerJson.replace("\"version\": 1", "\"version\": 7");
  PanelView gone;
  gone.store = dir.filePath("gone.db");
  const struct {
    const char* name;
    QByteArray content;
    const char* says;
  } cases[] = {{"damaged.view", "{\"format\": \"voreltrend-view\", ", "damaged"},
               {"newer.view", newerJson, "newer trendpanel"},
               {"other.view", "{\"format\": \"something else\", \"version\": 1}", "not a trendpanel view"},
               {"gone.view", viewToJson(gone), "no longer exists"},
               {"missing.view", {}, "cannot read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(c.name);
    // Empty content means that no file is created, which is the case of missing.view.
    if (!c.content.isEmpty()) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    // Without --store the view's store would be used: the gone one falls back to the demo store.
    std::vector<std::string> args{"--view", file.toStdString(), "--screenshot", scratch + "/v.png"};
    if (std::strcmp(c.name, "gone.view") != 0) args.insert(args.begin(), {"--store", store.toStdString()});
    const RawRun r = runPanel(args, environment(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(CommandLineTest, AViewFileSetsTheModeAndTheCommandLineStillWins) {
  const QString store = recordStore(dir.path());
  PanelView v;
  v.mode = 3;
  v.span = 7200;
  QString error;
  ASSERT_TRUE(writeViewFile(v, dir.filePath("rolling.view"), &error)) << error.toStdString();
  const std::string shot = scratch + "/r.png";
  RawRun r = runPanel({"--store", store.toStdString(), "--view", dir.filePath("rolling.view").toStdString(),
                       "--screenshot", shot},
                      environment(), scratch);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Mode 7 is refused although the view holds a usable mode, which shows that the value on the
  // command line is the one examined.
  r = runPanel({"--store", store.toStdString(), "--view", dir.filePath("rolling.view").toStdString(),
                "--mode", "7", "--screenshot", shot},
               environment(), scratch);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--mode"), std::string::npos) << r.err;
  // A view chooses what to read; the live recorder writes only where --store says.
  v.store = store;
  ASSERT_TRUE(writeViewFile(v, dir.filePath("named.view"), &error)) << error.toStdString();
  r = runPanel({"--view", dir.filePath("named.view").toStdString(), "--live", "--screenshot", shot},
               environment(), scratch);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--live records into a store named with --store"), std::string::npos) << r.err;
}

TEST_F(CommandLineTest, ThePanelEndedByASignalKeepsItsViewForTheNextStart) {
  const QString store = recordStore(dir.path());
  QProcess panel;
  // runPanel would wait for the exit and leave no moment to send a signal, so QProcess is used
  // here. The environment is the normal one except for the platform and the settings folder, which
  // lies in the temporary folder.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  panel.setProcessEnvironment(env);
  panel.start(QStringLiteral(VOREL_BINARY_DIR "/bin/trendpanel"), {"--store", store, "--mode", "3"});
  ASSERT_TRUE(panel.waitForStarted(5000));
  // waitForStarted only says that the process exists. The pause gives the panel time to come up
  // before the signal.
  wait(1500);
  // On Unix this sends SIGTERM, which by default ends a process at once, without any chance to
  // save.
  panel.terminate();
  ASSERT_TRUE(panel.waitForFinished(10000));
  // The path begins with the XDG_CONFIG_HOME set above. It must match the place where the panel
  // keeps its settings, or lastView finds nothing.
  QSettings settings(dir.filePath("config/VorelTrend/trendpanel.conf"), QSettings::IniFormat);
  QString error;
  const auto last = lastView(settings, &error);
  ASSERT_TRUE(last.has_value()) << error.toStdString() << " " << settings.fileName().toStdString();
  EXPECT_EQ(last->mode, 3);
  EXPECT_EQ(last->store, store);
}

TEST_F(CommandLineTest, LanguagesChooseTheTextsAndAnUnshippedOneFallsBack) {
  const RawRun german = runPanel({"--language", "de", "--help"}, environment(), scratch);
  EXPECT_EQ(german.exitCode, 0);
  EXPECT_NE(german.out.find("Die Bedienanzeige"), std::string::npos) << german.out;
  // Without --language the environment decides.
  const RawRun byLocale = runPanel({"--help"}, environment({"LANG=de_DE.UTF-8", "LANGUAGE=de"}), scratch);
  EXPECT_NE(byLocale.out.find("Die Bedienanzeige"), std::string::npos) << byLocale.out;
  const RawRun english = runPanel({"--language", "en", "--help"}, environment(), scratch);
  EXPECT_NE(english.out.find("The operator panel"), std::string::npos) << english.out;
  // An unshipped language costs a note on stderr, not the start: the help comes in English with
  // status 0.
  const RawRun french = runPanel({"--language", "fr", "--help"}, environment(), scratch);
  EXPECT_EQ(french.exitCode, 0);
  EXPECT_NE(french.err.find("\"fr\" is not shipped"), std::string::npos) << french.err;
  EXPECT_NE(french.out.find("The operator panel"), std::string::npos) << french.out;
  // Error messages follow the chosen language too, so --language has to take effect before the bad
  // --mode is reported.
  const RawRun germanError = runPanel({"--language", "de", "--mode", "9", "--screenshot", scratch + "/x.png"},
                                      environment(), scratch);
  EXPECT_EQ(germanError.exitCode, 2);
  EXPECT_NE(germanError.err.find("--mode erwartet"), std::string::npos) << germanError.err;
}

}  // namespace
}  // namespace vorel::qttest
