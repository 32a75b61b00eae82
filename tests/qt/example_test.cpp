// The documented embedding example, built in this tree and run offscreen as a user would.
#include <QImage>
#include <QTextStream>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

// Checks the embedding examples from outside, as finished programs. One test compares the listing
// in the guide with the example's source; the others start a built program offscreen with
// QProcess, wait for its end, and judge its exit code, its output and the picture it saved. Tests
// that need a program skip when it has not been built. Pictures are judged by counting pixels of
// exact colours.
class ExampleTest : public QtFixture {};

// Gives a null string when the file cannot be opened, so callers cannot tell a missing file from
// an empty one and have to check for emptiness.
QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(ExampleTest, TheDocumentedMinimalProgramIsTheExample) {
  const QString doc = fileText(QStringLiteral(VOREL_SOURCE_DIR "/docs/embedding.md"));
  const QString example = fileText(QStringLiteral(VOREL_SOURCE_DIR "/examples/embed/main.cpp"));
  ASSERT_FALSE(example.isEmpty());
  const qsizetype section = doc.indexOf("## A minimal program");
  ASSERT_GE(section, 0);
  // The 7 is the length of the opening fence with its line break, so a fence found at 100 gives a
  // listing that starts at 107.
  const qsizetype begin = doc.indexOf("```cpp\n", section) + 7;
  // Searching from begin, past the opening fence, finds the closing one. The listing keeps its
  // last line break, so the example file must end with one too.
  const qsizetype end = doc.indexOf("```", begin);
  ASSERT_GT(end, begin);
  EXPECT_EQ(doc.mid(begin, end - begin).toStdString(), example.toStdString());
}

TEST_F(ExampleTest, TheMinimalProgramShowsALoadedChart) {
  const QString program = QStringLiteral(VOREL_BINARY_DIR "/bin/trend_embed");
  if (!QFile::exists(program) || !QFile::exists(recorderBinary())) GTEST_SKIP() << "not built";
  const QString store = recordStore(dir.path());
  ASSERT_FALSE(store.isEmpty());
  const QString shot = dir.filePath("embed.png");
  QProcess p;
  // Starts from the system environment because the process gets this set in place of the inherited
  // one; a set with the platform alone would lose variables such as the library path.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(program, {store, "L1", shot});
  // Gives false if the program is still running after 60 s, which ends the test here rather than
  // reading half an output.
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("NeuEinlesen(Besetzt = False)")) << out.toStdString();
  // No report at all: defaults left at zero show up here as subscript and division failures.
  EXPECT_FALSE(err.contains("Subscript out of range")) << err.toStdString();
  EXPECT_FALSE(err.contains("Division by zero")) << err.toStdString();
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  // The limits for white, black and red are shares of this area and so follow the picture's size.
  // At 800 by 500, white needs more than 100000 pixels, black must stay below 20000 and red below
  // 8000.
  const QRect all = image.rect();
  EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(192, 192, 192));
  // A white chart with every trend's curve on it, and hardly anything black.
  EXPECT_GT(countPixels(image, all, Qt::white), all.width() * all.height() / 4);
  for (const QColor& c :
       {QColor(0, 0, 192), QColor(0, 128, 0), QColor(255, 128, 0), QColor(128, 0, 128), QColor(0, 128, 128)})
    EXPECT_GT(countPixels(image, all, c), 50) << c.name().toStdString();
  EXPECT_LT(countPixels(image, all, Qt::black), all.width() * all.height() / 20);
  EXPECT_LT(countPixels(image, all, Qt::red), all.width() * all.height() / 50);
}

TEST_F(ExampleTest, TheMinimalProgramSaysWhyALoadFailed) {
  const QString program = QStringLiteral(VOREL_BINARY_DIR "/bin/trend_embed");
  // Only the program is needed here, not the recorder, since the store is meant to be missing.
  if (!QFile::exists(program)) GTEST_SKIP() << "not built";
  const QString missing = dir.filePath("nowhere/store.sqlite");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(program, {missing, "L1", dir.filePath("embed.png")});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  // The failed load has to show in the exit code too, so that a calling script notices it without
  // reading the output.
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(err.contains("load failed: " + missing + ": cannot be opened")) << err.toStdString();
}

}  // namespace
}  // namespace vorel::qttest

namespace vorel::qttest {
namespace {

// The program that brings its own samples: no recorder, no store of the plant.
TEST(OwnDataExampleTest, DrawsTheSamplesTheProgramMakes) {
  const QString program = QStringLiteral(VOREL_BINARY_DIR "/bin/trend_own_data");
  if (!QFile::exists(program)) GTEST_SKIP() << "not built";
  QTemporaryDir dir;
  const QString shot = dir.filePath("own.png");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(program, {shot});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
  EXPECT_FALSE(err.contains("VorelTrend")) << err.toStdString();  // no report, no failed load
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  const QRect all = image.rect();
  EXPECT_GT(countPixels(image, all, Qt::white), all.width() * all.height() / 4);
  // Every wave in its colour, across the whole chart: the hour of samples fills the time axis.
  for (const QColor& c : {QColor(0, 114, 178), QColor(230, 159, 0), QColor(0, 158, 115),
                          QColor(204, 121, 167), QColor(86, 180, 233)}) {
    EXPECT_GT(countPixels(image, all, c), 200) << c.name().toStdString();
    // The first and last quarters are counted separately, because a curve squeezed into the middle
    // could pass the total above. At a width of 800 the strips cover columns 0 to 199 and 600 to
    // 799.
    EXPECT_GT(countPixels(image, QRect(0, 0, all.width() / 4, all.height()), c), 20)
        << c.name().toStdString();
    EXPECT_GT(countPixels(image, QRect(3 * all.width() / 4, 0, all.width() / 4, all.height()), c), 20)
        << c.name().toStdString();
  }
  EXPECT_LT(countPixels(image, all, Qt::red), all.width() * all.height() / 100);
}

}  // namespace
}  // namespace vorel::qttest
