// What a server store does when the server is not as it should be: stopped, restarted, slow,
// unreachable, guarded by a password, or holding no store or another one. Every case is a failed
// creation or a failed call with the reason, names the server and never its password, and
// nothing waits without bound.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "control/trend.h"
#include "pgstore/store_choice.h"
#include "socket_proxy.h"
#include "store_kinds.h"
#include "support/fake_host.h"
#include "support/trendhost_runs.h"

namespace vorel::testing {
namespace {

// Both passwords contain the word that expectReport searches for, so either one showing up in a
// report fails the test.
constexpr const char* kPanelPassword = "Panel-Secret-4711";
constexpr const char* kWrongPassword = "Wrong-Secret-0815";

// Gives each test a database of its own with one sheet whose A1 is "Kopf", the value the tests
// read to prove that a connection works. The server itself is shared and may be stopped by a test,
// so TearDown has to bring it back.
class PgFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ComponentRegistry::current().clear();
    VOREL_REQUIRE_PG_SERVER(server);
    store = std::make_unique<PgTestStore>(*server, false);
    writer = std::make_unique<PgStoreWriter>(store->name());
    writer->writeSheet("L1", 1, 't', {{"Kopf", std::int32_t{1}}});
  }
  void TearDown() override {
    // Sources and pooled connections go first, while writer and store wait until the server runs
    // again: a test that failed between stop and start leaves it stopped.
    ComponentRegistry::current().clear();
    closePgStoreConnections();
    if (server != nullptr && !serverRunning()) server->start();
    writer.reset();
    store.reset();
  }
  // Asks with a real query; an answer other than "1" counts as not running.
  bool serverRunning() const { return server->value("postgres", "SELECT 1") == "1"; }

  std::shared_ptr<Datenquelle> createSource(const std::string& conninfo) {
    // Registers anew on each call, so that one test can create sources for different servers one
    // after the other.
    registerPgStore(conninfo, timers);
    return ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
  }
  Variant read(const std::shared_ptr<Datenquelle>& source, const std::string& item = "L1_1t!A1") {
    Variant v;
    source->Lesen(item, v, 2000, 0);
    return v;
  }
  // The failure of `work`, which must fail.
  template <class Work>
  RuntimeError failureOf(Work&& work) {
    try {
      work();
    } catch (const RuntimeError& e) {
      return e;
    }
    ADD_FAILURE() << "did not fail";
    // Number 0 and an empty description also fail the checks in expectReport, so a missing failure
    // cannot pass as a report.
    return RuntimeError(0, "");
  }
  // A report as it must be: the reason, the server named, no password anywhere.
  void expectReport(const RuntimeError& e, std::int32_t number, const std::string& reason) {
    EXPECT_EQ(e.number(), number) << e.description();
    // An empty reason is found at position 0 and so accepts whatever text the report has; the
    // other checks still apply.
    EXPECT_NE(e.description().find(reason), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("Secret"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("shift store"), std::string::npos) << e.description();
  }

  // The read-only role of the panels, with the grants the documentation gives.
  void createPanelRole() {
    const std::string db = store->database();
    // Roles belong to the whole server, not to one database, so a "panel" left by an earlier test
    // is dropped first. A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(server->sql("postgres", "DROP ROLE IF EXISTS panel; CREATE ROLE panel LOGIN PASSWORD '" +
                                          std::string(kPanelPassword) + "'"),
              "");
    // Run inside the store's database, because grants on a schema and its tables act on the
    // database one is connected to. SELECT is the only right on the tables, which is why a write
    // by this role is refused.
    ASSERT_EQ(server->sql(db, "GRANT CONNECT ON DATABASE " + db +
                                  " TO panel; GRANT USAGE ON SCHEMA public TO panel;"
                                  " GRANT SELECT ON store_layout, mappe, zeile TO panel"),
              "");
  }
  std::string panelUri(const std::string& password) const {
    return server->uri(store->database(), std::string("panel:") + password);
  }

  PgServer* server = nullptr;
  std::unique_ptr<PgTestStore> store;
  std::unique_ptr<PgStoreWriter> writer;
  ManualTimers timers;
};

TEST_F(PgFaults, CreationFailsWithTheReasonNamingTheServerWithoutItsPassword) {
  createPanelRole();
  // Three databases that can be reached but are not usable: one without tables, one with a table
  // of the same name but no layout table, and one with layout 9.
  const std::string empty = server->createDatabase();
  const std::string foreign = server->createDatabase();
  ASSERT_EQ(server->sql(foreign, "CREATE TABLE mappe (x integer)"), "");
  const std::string later = server->createDatabase();
  ASSERT_EQ(server->sql(later,
                        "CREATE TABLE store_layout (name text, version integer);"
                        " INSERT INTO store_layout VALUES ('voreltrend', 9)"),
            "");
  // Added even where the failure has nothing to do with the password, so that those reports are
  // checked for leaking it too.
  const std::string secret = std::string(" password=") + kWrongPassword;
  struct Case {
    std::string conninfo;
    const char* reason;
  };
  // The first three fail at authentication; then come a missing socket, a closed port, a URI with
  // an unclosed bracket and an unknown database. The last three connect and fail on what the
  // database holds.
  const Case cases[] = {
      {panelUri(kWrongPassword), "password authentication failed"},
      {server->conninfo(store->database(), "panel") + secret, "password authentication failed"},
      {server->conninfo(store->database(), "panel"), "no password supplied"},
      {"host=/nonexistent/socket/folder port=5432 dbname=x user=postgres" + secret, "cannot connect"},
      {std::string("postgresql://postgres:") + kWrongPassword + "@localhost:1/x", "cannot connect"},
      {std::string("postgresql://postgres:") + kWrongPassword + "@[::1/x", "cannot read the server address"},
      {"host=" + server->socketDir() + " dbname=no_such_database user=postgres" + secret, "does not exist"},
      {server->conninfo(empty) + secret, "holds no shift store"},
      {server->conninfo(foreign) + secret, "no shift store"},
      {server->conninfo(later) + secret, "layout 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conninfo);
    const RuntimeError e = failureOf([&] { createSource(c.conninfo); });
    expectReport(e, err::kCannotCreateComponent, c.reason);
    // The server may be named in either form, as keywords or as a URI.
    const bool named = e.description().find("dbname=") != std::string::npos ||
                       e.description().find("postgresql://") != std::string::npos;
    EXPECT_TRUE(named) << e.description();
    EXPECT_EQ(e.description().find(kWrongPassword), std::string::npos) << e.description();
  }
  // The right password in the URI reads; the role cannot write.
  EXPECT_EQ(*read(createSource(panelUri(kPanelPassword))).array().at(0, 0).get<std::string>(), "Kopf");
  // Creating the writer stands outside failureOf and so must succeed with read rights alone; only
  // the write is refused.
  PgStoreWriter asPanel(panelUri(kPanelPassword));
  expectReport(failureOf([&] { asPanel.setCell(*asPanel.findWorkbook("L1", 1), 't', 1, 1, "x"); }),
               kStoreCallFailed, "permission denied");
}

TEST_F(PgFaults, TheWriterRefusesADatabaseHoldingForeignTablesAndLeavesItAlone) {
  const std::string foreign = server->createDatabase();
  ASSERT_EQ(server->sql(foreign, "CREATE TABLE zeile (x integer); INSERT INTO zeile VALUES (7)"), "");
  expectReport(failureOf([&] { PgStoreWriter w(server->conninfo(foreign)); }), kStoreCallFailed,
               "no shift store");
  // The foreign row is still there, and to_regclass, which gives NULL for an unknown table, shows
  // that no store tables were added beside it.
  EXPECT_EQ(server->value(foreign, "SELECT string_agg(x::text, ',') FROM zeile"), "7");
  EXPECT_EQ(
      server->value(foreign, "SELECT to_regclass('store_layout') IS NULL AND to_regclass('mappe') IS NULL"),
      "t");
}

TEST_F(PgFaults, AStoppedServerFailsTheCallAndAFreshInstanceReadsOnceItIsBack) {
  auto source = createSource(store->name());
  EXPECT_EQ(*read(source).array().at(0, 0).get<std::string>(), "Kopf");
  ASSERT_TRUE(server->stop());
  // A failed read must leave the caller's variant as it was, not empty it.
  Variant untouched("before");
  // No reason is given, as this checks only the number, the naming and the absent password.
  expectReport(failureOf([&] { source->Lesen("L1_1t!A1", untouched, 2000, 0); }), kStoreCallFailed, "");
  EXPECT_EQ(*untouched.get<std::string>(), "before");
  expectReport(failureOf([&] { createSource(store->name()); }), err::kCannotCreateComponent,
               "cannot connect");
  ASSERT_TRUE(server->start());
  EXPECT_EQ(*read(createSource(store->name())).array().at(0, 0).get<std::string>(), "Kopf");
  // The old instance keeps its lost connection: its call fails again, never hangs.
  expectReport(failureOf([&] { read(source); }), kStoreCallFailed, "connection lost");
}

TEST_F(PgFaults, TheControlsRetryGetsAFreshConnectionAfterARestart) {
  ControlFixtureBase base;
  registerPgStore(store->name(), base.host);
  Trend trend(base.host);
  trend.UserControl_Initialize();
  EXPECT_EQ(*trend.HoleDaten("L1_1t!A1", 2000).array().at(0, 0).get<std::string>(), "Kopf");
  EXPECT_EQ(trend.AnfrageFehler, 0);
  // Restarted between two requests: the first attempt finds the connection lost, the retry
  // with a fresh instance connects anew.
  ASSERT_TRUE(server->stop());
  ASSERT_TRUE(server->start());
  EXPECT_EQ(*trend.HoleDaten("L1_1t!A1", 2000).array().at(0, 0).get<std::string>(), "Kopf");
  EXPECT_EQ(trend.AnfrageFehler, 0);
  ASSERT_TRUE(server->stop());
  // With the server down the retry fails as well. HoleDaten then returns an empty value and sets
  // AnfrageFehler instead of throwing; the next successful request sets it back to 0.
  EXPECT_TRUE(trend.HoleDaten("L1_1t!A1", 2000).isEmpty());
  EXPECT_NE(trend.AnfrageFehler, 0);
  ASSERT_TRUE(server->start());
  EXPECT_EQ(*trend.HoleDaten("L1_1t!A1", 2000).array().at(0, 0).get<std::string>(), "Kopf");
  EXPECT_EQ(trend.AnfrageFehler, 0);
  for (const auto& r : base.reports()) EXPECT_EQ(r.description.find("Secret"), std::string::npos);
}

TEST_F(PgFaults, ASubscriptionReconnectsAndReportsChangesMadeWhileItWasAway) {
  auto source = createSource(store->name());
  int notifications = 0;
  source->setOnNewData([&] { ++notifications; });
  source->Anmelden("L1_1t!B6-C8", 0, 1000);
  // Subscribing raises one notification by itself; it is taken here so that the later counts start
  // clean.
  EXPECT_EQ(settle(timers, notifications, 1), 1);
  // Its connection would not survive the stop; a new writer is made once the server is back.
  writer.reset();
  ASSERT_TRUE(server->stop());
  EXPECT_EQ(settle(timers, notifications, 0), 0);  // ticks while the server is away: nothing, no wait
  ASSERT_TRUE(server->start());
  // Changed before the subscriber is back: its announcement reaches no one.
  writer = std::make_unique<PgStoreWriter>(store->name());
  // Row 6, column 2 is B6, inside the subscribed range B6-C8.
  writer->setCell(*writer->findWorkbook("L1", 1), 't', 6, 2, "while away");
  // The change is found on reconnecting, without an announcement, and is reported once: the next
  // settle finds nothing more.
  EXPECT_EQ(settle(timers, notifications, 1), 1);
  EXPECT_EQ(settle(timers, notifications, 0), 0);
  // Listening again: later changes are announced as before.
  writer->shiftChange("L1");
  EXPECT_EQ(settle(timers, notifications, 1), 1);
  // A restart with nothing changed raises nothing.
  ASSERT_TRUE(server->stop());
  ASSERT_TRUE(server->start());
  // Reconnecting alone must not count as new data.
  EXPECT_EQ(settle(timers, notifications, 0), 0);
}

TEST_F(PgFaults, ASlowServerFailsTheReadWithinTheStatementTimeout) {
  // Cuts the statement timeout to 300 ms, so the blocked read fails quickly.
  const std::string quick = store->name() + " options='-c statement_timeout=300'";
  auto source = createSource(quick);
  EXPECT_EQ(*read(source).array().at(0, 0).get<std::string>(), "Kopf");
  // A writer that holds the rows locked keeps every reader waiting.
  PGconn* locker = PQconnectdb(store->name().c_str());
  ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
  // ACCESS EXCLUSIVE conflicts even with the lock of a plain SELECT. It lasts until the
  // transaction ends, hence the BEGIN here and the ROLLBACK before the last read.
  PQclear(PQexec(locker, "BEGIN; LOCK TABLE zeile IN ACCESS EXCLUSIVE MODE"));
  expectReport(failureOf([&] { read(source); }), kStoreCallFailed, "statement timeout");
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  EXPECT_EQ(*read(source).array().at(0, 0).get<std::string>(), "Kopf");  // the connection stays sound
}

TEST_F(PgFaults, AServerThatStopsAnsweringFailsTheReadAndTheConnectionIsMadeAnew) {
  // The application name lets the query below find the server process that serves this one
  // connection.
  const std::string quick =
      store->name() + " application_name=frozen_reader options='-c statement_timeout=300'";
  auto source = createSource(quick);
  EXPECT_EQ(*read(source).array().at(0, 0).get<std::string>(), "Kopf");
  const std::string pid =
      server->value("postgres", "SELECT pid FROM pg_stat_activity WHERE application_name = 'frozen_reader'");
  // atoi gives 0 for an empty or unreadable answer, and kill with 0 would signal the test's own
  // process group.
  ASSERT_GT(std::atoi(pid.c_str()), 0) << pid;
  // A stopped process cannot enforce its own statement timeout, so the client has to give up by
  // itself; the reason therefore differs from that of a slow server.
  ASSERT_EQ(::kill(std::atoi(pid.c_str()), SIGSTOP), 0);
  // The failure is kept and checked only after SIGCONT, so that the process is released first.
  const RuntimeError e = failureOf([&] { read(source); });
  ::kill(std::atoi(pid.c_str()), SIGCONT);
  expectReport(e, kStoreCallFailed, "no answer within");
  // A fresh source must not be handed the connection that went silent.
  EXPECT_EQ(*read(createSource(quick)).array().at(0, 0).get<std::string>(), "Kopf");
}

// A server reached through a relay that stalls its sessions, read by a control: each wait ends
// after the client's own limit, and each retry on a fresh connection gets a little further.
class PgStallingServer : public PgFaults {
 protected:
  void SetUp() override {
    PgFaults::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Three completed shifts of one row a second and the running one: hundreds of row blocks.
    const std::string file = scratch.path("store.db");
    ASSERT_EQ(std::system(("'" VOREL_BINARY_DIR "/bin/trendrecorder' create --store '" + file +
                           "' --shifts 3 --interval 1 --now '01.03.2024 10:00:00' >/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(copyStore(*openStoreReader(file), *openStoreWriter(store->name())), 4u);
    relay = std::make_unique<SocketProxy>(server->socketDir(), PgServer::kPort);
    ASSERT_TRUE(relay->listening());
    // Each wait for an answer ends after 0.3 s + 2 s; a connect after 2 s.
    const std::string viaRelay = "host=" + relay->dir() + " port=" + std::to_string(PgServer::kPort) +
                                 " dbname=" + store->database() +
                                 " user=postgres connect_timeout=2 options='-c statement_timeout=300'";
    setPgStallLimit(std::chrono::seconds(5));
    registerErrorJournal(base.journal);  // the registry was cleared after the fixture made it
    registerPgStore(viaRelay, base.host);
    trend = std::make_unique<Trend>(base.host);
    trend->UserControl_Initialize();
    tproperty& P = trend->Eigenschaften;
    P.NetzwerkBezeichnung = "L1";
    P.SchichtNummer = 1;
    P.VorgabeReferenzTakt = 1;
  }
  void TearDown() override {
    trend.reset();
    closePgStoreConnections();
    relay.reset();
    setPgStallLimit(kPgStallLimit);
    PgFaults::TearDown();
  }
  // Seconds the reload took.
  double reload() {
    const auto started = std::chrono::steady_clock::now();
    trend->NeuEinlesen();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  std::vector<std::string> reportsSaying(const std::string& words) const {
    std::vector<std::string> found;
    for (const ErrorReport& r : base.reports())
      if (r.description.find(words) != std::string::npos) found.push_back(r.description);
    return found;
  }

  ScratchDirectory scratch{"pg_stall_"};
  ControlFixtureBase base;
  std::unique_ptr<SocketProxy> relay;
  std::unique_ptr<Trend> trend;
};

TEST_F(PgStallingServer, AReloadEndsWithinTheStallLimitAndNamesTheCause) {
  tproperty& P = trend->Eigenschaften;
  P.AufnahmeArt = 3;
  P.MaxSchichten = 4;
  P.VorgabeSekTakt = 4 * 28800;
  relay->stallEachSessionAfter(200'000);
  const double seconds = reload();
  // 5 s of waits in vain, the wait that reaches them, and the reads in between; without the limit
  // every block of every shift is tried, for minutes.
  EXPECT_LT(seconds, 20.0);
  const auto stalls = reportsSaying("stalls");
  ASSERT_FALSE(stalls.empty()) << "no report names the stalling server";
  EXPECT_NE(stalls.front().find("got no answer"), std::string::npos) << stalls.front();
  EXPECT_NE(stalls.front().find(store->database()), std::string::npos) << stalls.front();
  EXPECT_FALSE(reportsSaying("no answer within").empty());
  for (const ErrorReport& r : base.reports()) EXPECT_EQ(r.description.find("Secret"), std::string::npos);
  // Once the server answers again and the limit has passed without a stall, reading works.
  relay->stallEachSessionAfter(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5100));
  EXPECT_EQ(*trend->HoleDaten("L1_1t!A1", 2000).array().at(0, 0).get<std::string>(), "Schichtprotokoll");
  EXPECT_EQ(trend->AnfrageFehler, 0);
}

TEST_F(PgStallingServer, AServerThatNeverAnswersEndsAMode1ReloadWithAJournalLineSayingWhy) {
  trend->Eigenschaften.AufnahmeArt = 1;
  trend->Eigenschaften.MaxSchichten = 1;
  trend->Eigenschaften.VorgabeSekTakt = 28800;
  // No shift-change subscription: the reload's only calls are the header read and its retry, and
  // the control reports neither failure.
  trend->Eigenschaften.SchichtwechselVonAussen = kTrue;
  // The connection is made while the server answers, then nothing comes back, on it or on any
  // connection made after it.
  EXPECT_EQ(*trend->HoleDaten("L1_1t!A1", 2000).array().at(0, 0).get<std::string>(), "Schichtprotokoll");
  relay->stallEachSessionAfter(1);
  reload();
  ASSERT_FALSE(base.host.messages.empty());
  EXPECT_EQ(base.host.messages.back(), "fehler ");
  const auto unanswered = reportsSaying("no answer within");
  ASSERT_FALSE(unanswered.empty()) << "the journal does not say why the reload failed";
  EXPECT_NE(unanswered.front().find(store->database()), std::string::npos) << unanswered.front();
}

}  // namespace
}  // namespace vorel::testing
