// trendrecorder on a server store: the same CSV comes out of a server as out of the file it was
// copied from, one writer per network, and a live recorder loses no row while the server is away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "pgstore/store_choice.h"
#include "store_kinds.h"
#include "support/file_bytes.h"
#include "support/trendhost_runs.h"

namespace vorel::testing {
namespace {

namespace fs = std::filesystem;

class RecorderOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    VOREL_REQUIRE_PG_SERVER(server_);
    database_ = server_->createDatabase();
    ASSERT_FALSE(database_.empty());
    conninfo_ = server_->conninfo(database_);
  }
  void TearDown() override {
    if (server_ != nullptr && !database_.empty())
      server_->sql("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
  }

  // The recorder with `args`; its output (both streams) in `output`.
  int recorder(const std::string& args) {
    const std::string log = scratch_.path("recorder.log");
    const int raw =
        std::system(("'" VOREL_BINARY_DIR "/bin/trendrecorder' " + args + " > '" + log + "' 2>&1").c_str());
    output = fileBytes(log);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  static std::string q(const std::string& s) { return "'" + s + "'"; }

  // Every file of an export folder by name, with its bytes.
  static std::map<std::string, std::string> exported(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
      files[entry.path().filename().string()] = fileBytes(entry.path().string());
    return files;
  }

  PgServer* server_ = nullptr;
  ScratchDirectory scratch_{"recorder_on_server_"};
  std::string database_, conninfo_, output;
};

TEST_F(RecorderOnServer, ExportsTheSameCsvFromAServerAsFromTheFileItWasCopiedFrom) {
  const std::string file = scratch_.path("store.db"), back = scratch_.path("back.db");
  ASSERT_EQ(recorder("create --store " + q(file) +
                     " --shifts 2 --seed 3 --errors 0.05 --now '02.03.2024 23:30:00'"),
            0)
      << output;
  ASSERT_EQ(recorder("copy --store " + q(file) + " --to " + q(conninfo_)), 0) << output;
  EXPECT_NE(output.find("3 workbooks copied"), std::string::npos) << output;
  ASSERT_EQ(recorder("copy --store " + q(conninfo_) + " --to " + q(back)), 0) << output;
  for (const auto& [store, dir] : {std::pair{file, "from-file"}, {conninfo_, "from-server"}, {back, "back"}})
    ASSERT_EQ(recorder("export " + q(scratch_.path(dir)) + " --store " + q(store)), 0) << output;
  const auto fromFile = exported(scratch_.path("from-file"));
  EXPECT_EQ(fromFile.size(), 6u);
  EXPECT_EQ(exported(scratch_.path("from-server")), fromFile);
  EXPECT_EQ(exported(scratch_.path("back")), fromFile);
}

TEST_F(RecorderOnServer, ImportsCsvIntoAServerAsIntoAFile) {
  const std::string file = scratch_.path("store.db");
  ASSERT_EQ(recorder("create --store " + q(file) + " --shifts 1 --seed 5 --now '02.03.2024 09:00:00'"), 0)
      << output;
  ASSERT_EQ(recorder("export " + q(scratch_.path("sheets")) + " --store " + q(file)), 0) << output;
  ASSERT_EQ(recorder("import " + q(scratch_.path("sheets")) + " --store " + q(conninfo_)), 0) << output;
  ASSERT_EQ(recorder("export " + q(scratch_.path("again")) + " --store " + q(conninfo_)), 0) << output;
  EXPECT_EQ(exported(scratch_.path("again")), exported(scratch_.path("sheets")));
}

TEST_F(RecorderOnServer, RefusesWhatItCannotDoOnAServerWithTheReasonAndNoPassword) {
  struct Case {
    std::string args;
    int status;
    const char* reason;
  };
  const std::string noSchema = server_->createDatabase();
  const std::string withPassword = server_->uri(noSchema, "nobody:Secret-Word-1");
  const std::vector<Case> cases = {
      {"migrate --store " + q(conninfo_), 2, "a server store has one layout"},
      {"export " + q(scratch_.path("out")) + " --store " + q(server_->conninfo(noSchema)), 1,
       "the database holds no shift store"},
      {"create --store " + q(withPassword), 1, "password authentication failed"},
      {"copy --store " + q(conninfo_) + " --to " + q(conninfo_), 2, "the same store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(recorder(c.args), c.status) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    EXPECT_EQ(output.find("Secret-Word-1"), std::string::npos) << output;
  }
  // The export only read: the database still holds no tables.
  EXPECT_EQ(server_->value(noSchema, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");
}

// A live recorder in the background, stopped by SIGTERM or its duration.
class LiveRecorder {
 public:
  LiveRecorder(const std::string& store, const std::string& network, const std::string& extra,
               const std::string& log) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      const std::string cmd = "exec '" VOREL_BINARY_DIR "/bin/trendrecorder' live --store '" + store +
                              "' --network " + network + " " + extra;
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Asks it to stop: it writes what it holds and ends.
  void stop() { kill(pid_, SIGTERM); }
  ~LiveRecorder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(RecorderOnServer, ALiveRecorderKeepsEveryRowAndShiftChangeThroughAServerRestart) {
  // Six-minute shifts at 600 times real time: a shift change every 0.6 s, several while away.
  ASSERT_EQ(recorder("create --store " + q(conninfo_) +
                     " --shifts 1 --shift-hours 0.1 --now '02.03.2024 06:00:00'"),
            0)
      << output;
  const std::string log = scratch_.path("live.log");
  // The server's workbooks, or -1 while it cannot be asked.
  const auto workbooks = [&] {
    const std::string n = server_->value(database_, "SELECT count(*) FROM mappe");
    return n.empty() || n.rfind("error", 0) == 0 ? -1 : std::stoi(n);
  };
  // Each step waits for what the recorder has committed, not for time to pass, so that a loaded
  // machine only makes the test slower; the recorder's own duration bounds it.
  const auto waitForWorkbooks = [&](int atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (workbooks() < atLeast && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return workbooks() >= atLeast;
  };
  {
    LiveRecorder live(conninfo_, "L1", "--speed 600 --duration 120", log);
    ASSERT_TRUE(waitForWorkbooks(4)) << fileBytes(log);
    const int before = workbooks();
    ASSERT_TRUE(server_->stop());
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_TRUE(server_->start());
    // The changes made while away are written, and recording goes on after them.
    ASSERT_TRUE(waitForWorkbooks(before + 4)) << fileBytes(log);
    live.stop();
    EXPECT_EQ(live.wait(), 0) << fileBytes(log);
  }
  const std::string said = fileBytes(log);
  const auto at = said.find(" shift change");
  ASSERT_NE(at, std::string::npos) << said;
  const int changes = std::stoi(said.substr(said.rfind(", ", at) + 2));
  EXPECT_GE(changes, 6) << said;

  auto reader = openStoreReader(conninfo_);
  const auto books = reader->workbooks();
  ASSERT_EQ(static_cast<int>(books.size()), 2 + changes);
  // Every shift but the running one holds a sample of each of its 36 intervals, its rows have no
  // gap, and B9 names its last row.
  for (auto book = books.rbegin(); book != books.rend(); ++book) {
    SCOPED_TRACE("workbook " + std::to_string(book->number));
    std::vector<std::string> unusable;
    std::map<std::int32_t, std::map<std::int32_t, StoredValue>> rows;
    for (const StoredCell& c : reader->cells(book->id, 't', unusable)) rows[c.row][c.column] = c.value;
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(rows[9][2]));
    const std::int64_t last = std::get<std::int64_t>(rows[9][2]);
    std::set<std::string> moments;
    for (std::int32_t row = 13; row <= last; ++row) {
      const auto* stamp = std::get_if<std::string>(&rows[row][1]);
      ASSERT_TRUE(stamp != nullptr && stamp->size() >= 8) << "row " << row;
      moments.insert(stamp->substr(stamp->size() - 8));
    }
    if (book->number > 1) {
      EXPECT_EQ(moments.size(), 36u);
    }
    EXPECT_EQ(rows.count(static_cast<std::int32_t>(last + 1)), 0u);
  }
}

TEST_F(RecorderOnServer, OneWriterPerNetworkOnAServer) {
  ASSERT_EQ(recorder("create --store " + q(conninfo_) + " --shifts 0"), 0) << output;
  const std::string log = scratch_.path("live.log");
  LiveRecorder live(conninfo_, "L1", "--duration 20", log);
  // Until the live recorder holds its claim.
  for (int i = 0; i < 200; ++i) {
    if (server_->value(database_, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted") ==
        "1")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(recorder("create --store " + q(conninfo_) + " --network L1 --shifts 0"), 1) << output;
  EXPECT_NE(output.find("another writer holds network \"L1\""), std::string::npos) << output;
  EXPECT_EQ(recorder("create --store " + q(conninfo_) + " --network L2 --shifts 0"), 0) << output;
}

}  // namespace
}  // namespace vorel::testing
