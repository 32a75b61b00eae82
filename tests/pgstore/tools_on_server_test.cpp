// The programs on a server store: the same shifts give the same state and the same pixels as on a
// SQLite file, and a copy between the stores keeps every cell and its type.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "pgstore/store_choice.h"
#include "store_kinds.h"
#include "support/file_bytes.h"
#include "support/trendhost_runs.h"

namespace vorel::testing {
namespace {

using nlohmann::json;

constexpr int kTimeoutSeconds = 60;

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

int runCommand(const std::string& cmd) {
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Three completed shifts and a running one, with error rows, recorded at a fixed moment.
int recordShifts(const std::string& store, const std::string& log) {
  return runCommand(quoted(VOREL_BINARY_DIR "/bin/trendrecorder") + " create --store " + quoted(store) +
                    " --network L1 --shifts 3 --seed 7 --errors 0.02 --now '01.03.2024 10:00:00' > " +
                    quoted(log) + " 2>&1");
}

std::string settings(int aufnahmeArt, int schichtNummer, int maxSchichten, int vorgabeSekTakt) {
  std::string s = "set NetzwerkBezeichnung \"L1\"\nset ScalaXAnzeigeFaktor 1\nset VorgabeReferenzTakt 1\n";
  s += "set AufnahmeArt " + std::to_string(aufnahmeArt) + "\nset SchichtNummer " +
       std::to_string(schichtNummer) + "\nset MaxSchichten " + std::to_string(maxSchichten) +
       "\nset VorgabeSekTakt " + std::to_string(vorgabeSekTakt) + "\n";
  for (int t = 1; t <= 5; ++t)
    s += "set TrendAktiv(" + std::to_string(t) + ") True\nset ScalaMin(" + std::to_string(t) +
         ") 0\nset ScalaMax(" + std::to_string(t) + ") 1000\n";
  return s;
}

class ToolsOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    PgServer* server = nullptr;
    VOREL_REQUIRE_PG_SERVER(server);
    server_ = server;
    ASSERT_EQ(recordShifts(file(), scratch_.path("create.log")), 0) << fileBytes(scratch_.path("create.log"));
    database_ = server->createDatabase();
    ASSERT_FALSE(database_.empty());
    conninfo_ = server->conninfo(database_);
    auto from = openStoreReader(file());
    auto to = openStoreWriter(conninfo_);
    ASSERT_EQ(copyStore(*from, *to), 4u);
  }
  void TearDown() override {
    if (server_ != nullptr && !database_.empty())
      server_->sql("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
  }

  std::string file() const { return scratch_.path("store.db"); }

  struct Run {
    HostRun host;
    std::string picture;
  };
  Run run(const std::string& store, const std::string& script, const std::string& tag) {
    const std::string png = scratch_.path(tag + ".png");
    Run r;
    r.host = scratch_.runTrendhost(script,
                                   {"--store", store, "--png", png, "--param", "parameter<.aufloesung>=1280",
                                    "--param", "Ch-1.param_client<.arabisch>=False"},
                                   false, kTimeoutSeconds);
    r.picture = fileBytes(png);
    return r;
  }

  ScratchDirectory scratch_{"tools_on_server_"};
  PgServer* server_ = nullptr;
  std::string database_, conninfo_;
};

TEST_F(ToolsOnServer, TrendhostGivesTheSameStateAndPicturesAsOnTheFile) {
  struct Case {
    const char* what;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"mode 1, running shift", settings(1, 1, 1, 28800) + "set Start True\n"},
      {"mode 2, a completed shift", settings(2, 3, 1, 28800) + "set Start True\n"},
      {"mode 3, every shift back", settings(3, 1, 4, 4 * 28800) + "set Start True\n"},
      {"mode 4", settings(4, 1, 4, 2 * 28800) + "set Start True\n"},
      {"mode 1, zoomed and scrolled",
       settings(1, 2, 1, 28800) + "set Start True\nclick ZoomPlus\nclick Links\n"},
      {"an unknown shift", settings(2, 9, 1, 28800) + "set Start True\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run onFile = run(file(), c.script, "file");
    const Run onServer = run(conninfo_, c.script, "server");
    ASSERT_EQ(onFile.host.status, 0) << onFile.host.err;
    ASSERT_EQ(onServer.host.status, 0) << onServer.host.err;
    ASSERT_FALSE(onFile.host.state.is_null());
    if (std::string(c.what) != "an unknown shift") {
      EXPECT_TRUE(onFile.host.state["reports"].empty()) << onFile.host.state["reports"];
      EXPECT_GT(onFile.host.state["daten"][0].size(), 1u);
    } else {
      bool failed = false;
      for (const json& request : onFile.host.state["requests"]) failed = failed || request["ok"] == false;
      EXPECT_TRUE(failed) << onFile.host.state["requests"];
    }
    EXPECT_EQ(onServer.host.state, onFile.host.state);
    EXPECT_FALSE(onFile.picture.empty());
    EXPECT_TRUE(onServer.picture == onFile.picture) << "the pictures differ";
  }
}

TEST_F(ToolsOnServer, TrendpanelScreenshotsShowTheSamePixelsAsOnTheFile) {
  for (const char* mode : {"1", "3"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    std::map<std::string, std::string> shots;
    for (const auto& [tag, store] :
         {std::pair<std::string, std::string>{"file", file()}, {"server", conninfo_}}) {
      const std::string shot = scratch_.path(tag + "-panel.png"), log = scratch_.path(tag + "-panel.log");
      const std::string cmd = "QT_QPA_PLATFORM=offscreen timeout -s KILL 120 " +
                              quoted(VOREL_BINARY_DIR "/bin/trendpanel") + " --store " + quoted(store) +
                              " --mode " + mode + " --screenshot " + quoted(shot) + " > " + quoted(log) +
                              " 2>&1";
      ASSERT_EQ(runCommand(cmd), 0) << fileBytes(log);
      shots[tag] = fileBytes(shot);
      ASSERT_FALSE(shots[tag].empty());
    }
    EXPECT_TRUE(shots["server"] == shots["file"]) << "the screenshots differ";
  }
}

TEST_F(ToolsOnServer, StoreCommandsWriteTheServerAsTheyWriteTheFile) {
  const std::string script = settings(2, 2, 1, 28800) +
                             "store write \"L1_1t!A20-B20\" \"marker\" 12\n"
                             "store shiftchange \"L1\"\n"
                             "set Start True\n"
                             "dump after\n";
  const Run onFile = run(file(), script, "file");
  const Run onServer = run(conninfo_, script, "server");
  ASSERT_EQ(onServer.host.status, 0) << onServer.host.err;
  EXPECT_TRUE(onServer.host.state["reports"].empty()) << onServer.host.state["reports"];
  EXPECT_EQ(onServer.host.state, onFile.host.state);
  auto server = openStoreWriter(conninfo_);
  const auto moved = server->findWorkbook("L1", 2);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(server->cell(*moved, 't', 20, 1), StoredValue(std::string("marker")));
  EXPECT_EQ(server->workbooks().size(), 5u);
}

TEST_F(ToolsOnServer, StoreRemoveOnAServerIsAFailedCallAndTheStoreStays) {
  const Run r = run(conninfo_, "store remove\n", "server");
  ASSERT_EQ(r.host.status, 0) << r.host.err;
  const std::string failures = r.host.state.dump();
  EXPECT_NE(failures.find("store remove needs a store file"), std::string::npos) << failures;
  EXPECT_EQ(openStoreWriter(conninfo_)->workbooks().size(), 4u);
}

TEST_F(ToolsOnServer, ACopyBackToAFileKeepsEveryCellAndItsType) {
  const std::string back = scratch_.path("back.db");
  {
    auto server = openStoreReader(conninfo_);
    auto file = openStoreWriter(back);
    ASSERT_EQ(copyStore(*server, *file), 4u);
  }
  auto original = openStoreWriter(file());
  auto copy = openStoreWriter(back);
  const auto books = original->workbooks();
  ASSERT_EQ(copy->workbooks().size(), books.size());
  std::size_t compared = 0;
  for (const WorkbookInfo& b : books) {
    const auto id = copy->findWorkbook(b.network, b.number);
    ASSERT_TRUE(id.has_value());
    for (char sheet : {'t', 'd'}) {
      const auto want = original->cells(b.id, sheet);
      const auto got = copy->cells(*id, sheet);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].row, want[i].row);
        ASSERT_EQ(got[i].column, want[i].column);
        ASSERT_EQ(got[i].value, want[i].value) << "row " << want[i].row << " column " << want[i].column;
      }
      compared += want.size();
    }
  }
  EXPECT_GT(compared, 1000u);
}

TEST_F(ToolsOnServer, ACopyReplacesTheNetworksItCopiesAndKeepsOthers) {
  auto server = openStoreWriter(conninfo_);
  server->writeSheet("L1", 9, 't', {{"stale"}});
  server->writeSheet("L2", 1, 't', {{"other machine"}});
  auto from = openStoreReader(file());
  ASSERT_EQ(copyStore(*from, *server), 4u);
  EXPECT_FALSE(server->findWorkbook("L1", 9).has_value());
  const auto other = server->findWorkbook("L2", 1);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(server->cell(*other, 't', 1, 1), StoredValue(std::string("other machine")));
}

TEST(ServerAddressInTrendhost, ABadAddressIsReportedWithoutItsPassword) {
  PgServer* server = nullptr;
  VOREL_REQUIRE_PG_SERVER(server);
  ScratchDirectory scratch("tools_on_server_");
  const std::vector<std::string> stores = {
      server->uri("no_such_database", "postgres:Secret-Word-1"),
      "host=" + server->socketDir() + " dbname=postgres user=nobody password=Secret-Word-1",
      "postgresql://postgres:Secret-Word-1@/x?host=%2Fno%2Fsuch%2Fdir&connect_timeout=1",
  };
  for (const std::string& store : stores) {
    SCOPED_TRACE(describeStore(store));
    const HostRun r = scratch.runTrendhost(settings(1, 1, 1, 28800) + "set Start True\n", {"--store", store},
                                           false, kTimeoutSeconds);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = r.state.dump() + r.err;
    EXPECT_FALSE(r.state["reports"].empty());
    EXPECT_NE(text.find("429"), std::string::npos) << text;
    EXPECT_EQ(text.find("Secret-Word-1"), std::string::npos) << text;
  }
}

TEST(StoreDescription, NamesTheServerWithoutItsPasswordAndAFileByItsPath) {
  EXPECT_EQ(describeStore("/var/lib/trend/l1.db"), "/var/lib/trend/l1.db");
  const std::string uri = describeStore("postgresql://panel:Secret-Word-1@plant-db:5433/trend");
  EXPECT_EQ(uri, "server \"host=plant-db port=5433 dbname=trend user=panel\"");
  const std::string keywords =
      describeStore("host=plant-db dbname=trend user=panel password='Secret-Word-1'");
  EXPECT_NE(keywords.find("host=plant-db"), std::string::npos);
  EXPECT_EQ(keywords.find("Secret-Word-1"), std::string::npos);
  EXPECT_EQ(describeStore("postgresql://panel:Secret-Word-1@plant-db:notaport/trend?%zz"),
            "a server address that cannot be read");
}

}  // namespace
}  // namespace vorel::testing
