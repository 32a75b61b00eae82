/*
 * Takes a Trend through initialisation, termination and a termination that arrives in the middle
 * of a reload. The data source is replaced by one that records its calls and delivers no data.
 * Every such source writes to a shared log, so sign-ons and sign-offs can still be counted after
 * the control has released the source. Initialisation tests register the resolution class and set
 * the picture loader before calling UserControl_Initialize.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "services/error_reporting.h"
#include "services/parameter_object.h"
#include "services/path_resolution.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

namespace fs = std::filesystem;

// What the data-acquisition instances were asked, over all instances of a test.
struct SourceLog {
  int created = 0;
  int signOffs = 0;
  std::vector<std::string> signOns;
  std::vector<std::string> reads;
  // When set, Abmelden still counts the call and then raises an error.
  bool signOffFails = false;
};

// Stands in for the data acquisition. It owns a share of the log rather than the counts
// themselves, because the control may destroy the instance before the test looks at them.
class CountingSource : public Datenquelle {
 public:
  explicit CountingSource(std::shared_ptr<SourceLog> log) : log_(std::move(log)) { ++log_->created; }
  void Anmelden(const std::string& item, std::int32_t, std::int32_t) override {
    log_->signOns.push_back(item);
  }
  void Abmelden() override {
    // Counted before the possible failure, so a sign-off that raises an error is still seen as
    // attempted.
    ++log_->signOffs;
    if (log_->signOffFails) raiseError(err::kInternal, "Abmelden failed");
  }
  void Lesen(const std::string& item, Variant&, std::int16_t, std::int32_t) override {
    // The item is noted first, then every read fails, so a reload built on this source never
    // receives a value.
    log_->reads.push_back(item);
    raiseError(err::kInternal, "no data");
  }
  // Lets a test fire the new-data event from outside.
  void notify() { raiseOnNewData(); }

 private:
  std::shared_ptr<SourceLog> log_;
};

class LifecycleTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  LifecycleTest() {
    // The lambda captures the fixture and looks up log when a source is made, not when the factory
    // is registered. A test that assigns a new log therefore gets later sources writing to the new
    // one.
    ComponentRegistry::current().registerFactory<Datenquelle>(
        kDatenquelleClass, [this] { return std::make_shared<CountingSource>(log); });
  }
  void setResolution(const std::string& resolutionClass, const std::string& rightToLeft = "0") {
    registerSettingsParameterObject(
        {{"parameter<.aufloesung>", resolutionClass}, {"Ch-1.param_client<.arabisch>", rightToLeft}});
  }
  std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
};

// Loads a picture for every file that exists, as a host's reader does.
PicturePtr loadExisting(const std::string& file) {
  // A folder or a missing path raises the file-not-found error, so a returned picture proves that
  // the control asked for a file that exists.
  if (!fs::is_regular_file(file)) raiseError(err::kFileNotFound);
  auto p = std::make_shared<Picture>();
  p->file = file;
  return p;
}

TEST_F(LifecycleTest, InitialisationAtTheDesignResolutionKeepsTheDesign) {
  setResolution("1280");
  host.pictureLoader = loadExisting;
  Trend t(host);
  // Measured before UserControl_Initialize, so the comparisons below show that class 1280 changes
  // neither sizes nor fonts.
  const float width = t.ZoomPlus.width(), labelFont = t.ScalaLinks(0).fontSize(), grafik = t.Grafik.width();
  t.UserControl_Initialize();
  EXPECT_EQ(t.OCXName, "VorelTrend");
  EXPECT_EQ(t.ZoomPlus.width(), width);
  EXPECT_EQ(t.Grafik.width(), grafik);
  EXPECT_EQ(t.ScalaLinks(0).fontSize(), labelFont);
  // The pictures of the build tree, one per button, for this resolution class.
  const std::pair<CommandButton*, std::string> expected[] = {
      {&t.ZoomPlus, "VorelTrend_ZoomPlus_1280.gif"},
      {&t.ZoomMinus, "VorelTrend_ZoomMinus_1280.gif"},
      {&t.Links, "VorelTrend_Left_1280.gif"},
      {&t.Rechts, "VorelTrend_Right_1280.gif"},
      {&t.Aktualisieren, "VorelTrend_Actual_1280.gif"}};
  for (const auto& [button, file] : expected) {
    ASSERT_TRUE(button->picture()) << button->name();
    // Only the last path parts are compared, since the root depends on where the build tree lies.
    EXPECT_EQ(fs::path(button->picture()->file).filename(), file);
    EXPECT_EQ(fs::path(button->picture()->file).parent_path().filename(), "VorelTrend");
  }
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(reports().empty());
  // The design state stays until the first drawing.
  EXPECT_EQ(t.ZoomPlus.enabled(), kFalse);
  EXPECT_EQ(t.ZoomPlus.visible(), kFalse);
}

TEST_F(LifecycleTest, InitialisationScalesToTheResolutionClass) {
  // The "-1" switches the right-to-left setting on, which makes the later alignment check
  // meaningful: the label must keep its alignment even so.
  setResolution("1024", "-1");
  host.pictureLoader = loadExisting;
  Trend t(host);
  const float buttonFont = t.ZoomPlus.fontSize();
  const std::int16_t alignment = t.ScalaUnten(0).alignment();
  t.UserControl_Initialize();
  EXPECT_EQ(t.ZoomPlus.width(), 1200);
  // The buttons' design height of 900 at the factor 0.75 gives 675.
  EXPECT_EQ(t.ZoomPlus.height(), 675);
  EXPECT_EQ(t.ZoomPlus.fontSize(), buttonFont) << "buttons keep their font";
  // Labels: font scaled (12 points at 0.75), alignment never mirrored.
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(t.ScalaLinks(i).fontClass(), "LSU9") << i;
    EXPECT_EQ(t.ScalaUnten(i).fontClass(), "LSU9") << i;
  }
  EXPECT_EQ(t.ScalaUnten(0).alignment(), alignment);
  ASSERT_TRUE(t.Rechts.picture());
  EXPECT_EQ(fs::path(t.Rechts.picture()->file).filename(), "VorelTrend_Right_1024.gif");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(LifecycleTest, MissingPicturesShowOneMessagePerButton) {
  setResolution("800");
  // The process id in the name keeps simultaneous runs of this test out of each other's folder.
  fs::path empty = fs::temp_directory_path() / ("voreltrend_nopictures_" + std::to_string(::getpid()));
  fs::create_directories(empty);
  registerPictureRoot(empty.string());
  host.pictureLoader = loadExisting;
  Trend t(host);
  t.UserControl_Initialize();
  // The messages must name the canonical path. fs::canonical needs an existing folder, so this has
  // to come after create_directories and before the removal at the end.
  std::string folder = (fs::canonical(empty) / "Standard" / "VorelTrend" / "VorelTrend").string();
  // The whole list is compared, so the order of the buttons counts as well as the wording, and an
  // extra message fails the test.
  EXPECT_EQ(host.messages, (std::vector<std::string>{
                               "Picture '" + folder + "_ZoomPlus_800.gif' can not be loaded !",
                               "Picture '" + folder + "_ZoomMinus_800.gif' can not be loaded !",
                               "Picture '" + folder + "_Left_800.gif' can not be loaded !",
                               "Picture '" + folder + "_Right_800.gif' can not be loaded !",
                               "Picture '" + folder + "_Actual_800.gif' can not be loaded !",
                           }));
  for (CommandButton* b : {&t.ZoomPlus, &t.ZoomMinus, &t.Links, &t.Rechts, &t.Aktualisieren})
    EXPECT_FALSE(b->picture()) << b->name();
  EXPECT_TRUE(reports().empty()) << "failed loads are shown, not reported";
  fs::remove_all(empty);
}

TEST_F(LifecycleTest, TerminationEndsTheSubscriptionOnce) {
  Trend t(host);
  auto source = std::make_shared<CountingSource>(log);
  int notified = 0;
  // The test holds its own reference to the source, so the source outlives the control's release
  // and can still fire its event at the end.
  source->setOnNewData([&] { ++notified; });
  t.DCSSchichtwechsel = source;
  t.Abfrage = std::make_shared<CountingSource>(log);
  // Set by hand to put the control into the subscribed state without running a reload.
  t.Angemeldet = kTrue;
  // Three terminations follow in a row. The first one clears Angemeldet, and the later ones must
  // find nothing left to sign off, hence a single Abmelden in the log.
  t.put_Beenden(kTrue);
  t.put_Beenden(kTrue);
  t.UserControl_Terminate();
  EXPECT_EQ(log->signOffs, 1);
  EXPECT_EQ(t.Angemeldet, kFalse);
  EXPECT_FALSE(t.DCSSchichtwechsel);
  EXPECT_FALSE(t.Abfrage);
  source->notify();
  EXPECT_EQ(notified, 0) << "the sink is gone with the reference";
  EXPECT_TRUE(reports().empty());
}

TEST_F(LifecycleTest, TerminationClosesTheErrorComponentOnlyAfterAReport) {
  Trend t(host);
  t.UserControl_Terminate();
  // Terminating without any earlier report must not bring the error component into being.
  EXPECT_EQ(errorReporting().ErrZaehler, 0);
  EXPECT_FALSE(errorReporting().ErrObjekt);

  // A report creates the component, which gives the next termination something to close.
  ErrMessage(5, "x", "VorelTrend", "Test");
  ASSERT_TRUE(errorReporting().ErrObjekt);
  t.UserControl_Terminate();
  EXPECT_FALSE(errorReporting().ErrObjekt);
  EXPECT_EQ(errorReporting().ErrZaehler, 1) << "the count is kept";
  t.UserControl_Terminate();  // CloseMe on the released component is skipped silently
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(LifecycleTest, FailuresBeforeTheClosingAreReported) {
  Trend t(host);
  // Makes the sign-off fail; the control must still clear Angemeldet and release the source.
  log->signOffFails = true;
  t.DCSSchichtwechsel = std::make_shared<CountingSource>(log);
  t.Angemeldet = kTrue;
  t.UserControl_Terminate();
  EXPECT_EQ(t.Angemeldet, kFalse) << "cleared even when ending the subscription failed";
  EXPECT_FALSE(t.DCSSchichtwechsel);
  // Subscribed without an instance: the call fails on the empty reference.
  t.Angemeldet = kTrue;
  // This time Angemeldet is set while DCSSchichtwechsel is empty, so the sign-off ends in error 91
  // instead of the source's own error.
  t.UserControl_Terminate();
  EXPECT_EQ(t.Angemeldet, kFalse);
  auto r = reports();
  // One report for each termination, in the order they happened.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].procedure, "UserControl_Terminate");
  EXPECT_EQ(r[0].description, "Abmelden failed");
  EXPECT_EQ(r[1].procedure, "UserControl_Terminate");
  EXPECT_EQ(r[1].number, 91);
  EXPECT_FALSE(errorReporting().ErrObjekt) << "the reports were closed at the end";
}

// Beenden written while a reload waits in message processing: the reload finds its objects
// released and ends without a crash; a subscription it made before stays ended.
TEST_F(LifecycleTest, TerminationInsideASuspendedReload) {
  // Both recording modes are run.
  for (std::int16_t mode : {std::int16_t{1}, std::int16_t{3}}) {
    bool afterSignOn = false;
    // Each pass terminates at a later round of message processing, from 1 to 8, and so hits the
    // reload at different points, before and after its sign-on.
    for (int round = 1; round <= 8; ++round) {
      FakeHost h;
      // A fresh log for each pass; the factory reads this member when it makes a source, so the
      // counts start at zero.
      log = std::make_shared<SourceLog>();
      Trend t(h);
      t.put_NetzwerkBezeichnung("L1");
      t.put_SchichtNummer(1);
      t.put_AufnahmeArt(mode);
      t.put_VorgabeSekTakt(3600);
      t.put_MaxSchichten(3);
      // -1 means that the callback never ran, which differs from 0, where it ran before any
      // sign-on.
      int signOnsAtBeenden = -1;
      h.at(round, [&] {
        signOnsAtBeenden = static_cast<int>(log->signOns.size());
        t.put_Beenden(kTrue);
      });
      t.put_Start(kTrue);
      if (signOnsAtBeenden < 0) continue;  // the reload let fewer rounds pass
      SCOPED_TRACE("mode " + std::to_string(mode) + ", round " + std::to_string(round));
      // Only a subscription made before Beenden has to be gone by now. With no sign-on yet at that
      // moment, the state after the reload is left open here and is settled by the termination
      // below.
      if (signOnsAtBeenden > 0) {
        afterSignOn = true;
        EXPECT_EQ(t.Angemeldet, kFalse);
        EXPECT_FALSE(t.DCSSchichtwechsel);
        EXPECT_EQ(log->signOffs, signOnsAtBeenden);
      }
      // The reload may report failures of its own, since its reads fail and its objects vanish;
      // the termination may not.
      for (const ErrorReport& r : reports()) EXPECT_NE(r.procedure, "UserControl_Terminate");
      // The host's own termination later ends whatever is left.
      t.UserControl_Terminate();
      // Whichever round was hit, each sign-on must be matched by exactly one sign-off in the end.
      EXPECT_EQ(log->signOffs, static_cast<int>(log->signOns.size()));
      EXPECT_FALSE(t.DCSSchichtwechsel);
    }
    // Guards the test itself: if no pass had fallen after a sign-on, the checks for that case
    // would have been skipped unnoticed.
    EXPECT_TRUE(afterSignOn) << "mode " << mode << ": no round fell after the subscription";
  }
}

}  // namespace
}  // namespace vorel::testing
