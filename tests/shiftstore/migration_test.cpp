// Migration of a layout-1 store to layout 2: the same cells, the same exports, all or nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "full_disk_vfs.h"
#include "store_fixture.h"

namespace vorel::testing {
namespace {

// VOREL_BINARY_DIR has to be a string literal, since it is joined to the path at compile time.
const std::string kRecorder = VOREL_BINARY_DIR "/bin/trendrecorder";

// Drives the recorder program as a user would, through its command line, and checks the store
// files and exports it leaves behind.
class Migration : public StoreTest {
 protected:
  void SetUp() override {
    // Without this check a missing program would show up only as a puzzling exit status in each
    // test.
    ASSERT_TRUE(std::filesystem::exists(kRecorder)) << "build the trendrecorder target first: " << kRecorder;
  }
  // Goes through the shell, so callers quote the paths in their arguments. Standard output is
  // dropped; standard error is kept in errors for the caller to search. The result is the exit
  // status, or -1 if the shell itself did not exit normally.
  int run(const std::string& arguments) {
    const std::string err = (dir / "stderr.txt").string();
    const int status = std::system((kRecorder + " " + arguments + " >/dev/null 2>'" + err + "'").c_str());
    errors = fileBytes(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A recording in layout 1, as earlier versions wrote it.
  void recordLayout1(const std::string& options) {
    // The empty file marked as layout 1 has to exist first; create then fills it. The fixed time
    // passed as --now keeps the recording independent of the clock.
    makeEmptyStore(store, 1);
    ASSERT_EQ(run("create --store '" + store + "' --now '01.03.2024 10:30:00' " + options), 0) << errors;
  }
  int markedLayout(const std::string& file) { return ShiftStoreReader(file).layout(); }
  // Every file of an export, by name.
  std::map<std::string, std::string> exported(const std::string& file, const std::string& name) {
    // Takes in whatever the directory holds, so each export in a test needs a name of its own.
    // Comparing two of these maps checks the set of files as well as their bytes.
    const auto out = dir / name;
    EXPECT_EQ(run("export '" + out.string() + "' --store '" + file + "'"), 0) << errors;
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
      files[entry.path().filename().string()] = fileBytes(entry.path().string());
    return files;
  }
  // Standard error of the latest run; the next run replaces it.
  std::string errors;
};

TEST_F(Migration, EveryKindOfCellExportsByteForByteAsBefore) {
  recordLayout1("--shifts 2 --shift-hours 0.5 --interval 5 --errors 0.05");
  // Values a conversion could easily change: 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, and there are a negative zero, an empty string beside a NULL, a blob with a zero byte
  // and a row far below the others.
  runSql(store,
         "INSERT INTO mappe VALUES (90, 'Netz_X', 1);"
         "INSERT INTO zelle VALUES (90, 't', 8, 3, '01.03.2024 14:00:00'),"  // a C8 longer than 8
         " (90, 't', 13, 1, '10:00:00'), (90, 't', 13, 2, 'ERROR'), (90, 't', 13, 3, 66),"
         " (90, 't', 14, 1, 'x'), (90, 't', 14, 2, 9007199254740993), (90, 't', 14, 4, -0.0),"
         " (90, 't', 15, 1, ''), (90, 't', 15, 2, NULL), (90, 't', 15, 3, x'00ff41'),"
         " (90, 't', 16, 5, 1e308), (90, 't', 900, 2, 'far below'), (90, 'd', 19, 2, '10:30:00'),"
         " (90, 't', 40, 1, NULL);");
  const std::string copy = (dir / "copy.db").string();
  // Only the copy is migrated, so that the original can be read beside it in layout 1.
  std::filesystem::copy_file(store, copy);
  const auto before = exported(store, "before");
  // Guards the comparison below: two nearly empty exports would be equal as well.
  ASSERT_GT(before.size(), 6u);

  ASSERT_EQ(run("migrate --store '" + copy + "'"), 0) << errors;
  EXPECT_EQ(markedLayout(copy), 2);
  EXPECT_EQ(exported(copy, "after"), before);
  for (const char* item :
       {"L1_1t!A1-F12", "L1_2t!A13-E512", "L1_1d!h7-l16", "L1_1d!b19", "Netz_X_1t!A8-E16"}) {
    SCOPED_TRACE(item);
    Variant a, b;
    // Both sources get the same request, which checks the read path apart from the export.
    createSource(store)->Lesen(item, a, 2000, 0);
    createSource(copy)->Lesen(item, b, 2000, 0);
    EXPECT_TRUE(a == b);
  }
  // A second migration is refused and changes nothing.
  const std::string migrated = fileBytes(copy);
  EXPECT_EQ(run("migrate --store '" + copy + "'"), 1);
  EXPECT_NE(errors.find("in layout 2 already; not migrated"), std::string::npos) << errors;
  EXPECT_EQ(fileBytes(copy), migrated);
}

// The page size and journal mode SQLite reports for the file, read through a connection of its own.
std::pair<int, std::string> pageSizeAndJournal(const std::string& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // If a query fails, its half stays 0 or empty and the caller's comparison fails.
  std::pair<int, std::string> answer{0, ""};
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    answer.first = sqlite3_column_int(s, 0);
  // Finalizing a null statement does nothing, so this holds for a failed prepare too.
  sqlite3_finalize(s);
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    answer.second = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return answer;
}

TEST_F(Migration, AStoreNobodyHasOpenIsRewrittenIntoANewStoresPagesAndOneInUseKeepsItsOwn) {
  recordLayout1("--shifts 2 --shift-hours 1 --interval 1");
  const std::string busy = (dir / "busy.db").string();
  // Copied before anything is migrated, so both halves of the test start from the same layout-1
  // bytes.
  std::filesystem::copy_file(store, busy);
  const auto before = exported(store, "before");
  const Variant header = read("L1_2t!A1-F12");
  // Connections still open in this process would make the store count as in use, and it would keep
  // its pages.
  closeShiftStoreConnections();
  const auto oldSize = std::filesystem::file_size(store);
  // The starting size has to differ from 32768, or the check after the migration would prove
  // nothing.
  ASSERT_EQ(pageSizeAndJournal(store).first, 4096);

  ASSERT_EQ(run("migrate --store '" + store + "'"), 0) << errors;
  EXPECT_EQ(pageSizeAndJournal(store), std::make_pair(32768, std::string("wal")));
  EXPECT_LT(std::filesystem::file_size(store), oldSize / 2) << "the dropped table's pages are given back";
  EXPECT_EQ(markedLayout(store), 2);
  EXPECT_EQ(exported(store, "after"), before);
  EXPECT_TRUE(read("L1_2t!A1-F12") == header);

  {
    // Stays open across the migration. The commit still succeeds and this same reader then sees
    // layout 2, but the page size remains 4096.
    ShiftStoreReader reading(busy);  // another program's open connection
    ASSERT_EQ(reading.layout(), 1);
    ASSERT_EQ(run("migrate --store '" + busy + "'"), 0) << errors;
    EXPECT_EQ(reading.layout(), 2);
  }
  EXPECT_EQ(pageSizeAndJournal(busy), std::make_pair(4096, std::string("wal")));
  EXPECT_EQ(markedLayout(busy), 2);
  EXPECT_EQ(exported(busy, "busy"), before);
}

// A full disk after the commit: the rewrite fails, and the result says why instead of blaming a
// reader that is not there. The store is whole in layout 2 and keeps no journal of the rewrite.
TEST_F(Migration, ARewriteThatRunsOutOfSpaceNamesTheCauseAndLeavesTheStoreWhole) {
  struct Case {
    const char* full;  // the file whose writes fail
    bool walStays;     // the WAL holds the commit that could not be moved into the file
  };
  // With "-journal" the commit has already been moved out of the WAL and only the rewrite fails.
  // With "store.db" the main file takes no writes, so the commit stays in the WAL, which must
  // survive.
  for (const Case& c : {Case{"-journal", false}, Case{"store.db", true}}) {
    SCOPED_TRACE(c.full);
    recordLayout1("--shifts 1 --shift-hours 0.5 --interval 5");
    const auto before = exported(store, "before");
    closeShiftStoreConnections();
    MigrationResult done;
    {
      // Works only inside this process, hence the direct call instead of the program. The block
      // ends before the checks below, so they read through the real file system again.
      FullDiskVfs full(c.full);
      done = migrateToLayout2(store);
      EXPECT_GT(FullDiskVfs::failedWrites(), 0);
    }
    EXPECT_FALSE(done.compacted);
    EXPECT_EQ(done.rewriteProblem, "database or disk is full");
    // The result still reports the migrated cells, because the migration was committed before the
    // rewrite failed.
    EXPECT_GT(done.cells, 0);
    EXPECT_FALSE(std::filesystem::exists(store + "-journal"));
    EXPECT_EQ(std::filesystem::exists(store + "-wal"), c.walStays);
    EXPECT_EQ(pageSizeAndJournal(store), std::make_pair(4096, std::string("wal")));
    EXPECT_EQ(markedLayout(store), 2);
    EXPECT_EQ(exported(store, std::string("after") + c.full), before);
    closeShiftStoreConnections();
    std::filesystem::remove_all(dir / "before");
    // The next case records under the same path and must not find leftovers, least of all a WAL
    // belonging to the old file.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(store + suffix);
  }
}

// The same through the program on a small file system: whatever the space, the program either
// leaves the store as it was, or migrates it and says whether it was rewritten, with exit status 1
// where it was not. Needs a mount namespace of its own (root); skipped where there is none.
TEST_F(Migration, OnASmallFileSystemTheProgramNamesTheFullDisk) {
  // Tries out a mount first. It lives in the namespace of that one command and vanishes with it,
  // so nothing has to be unmounted.
  if (std::system("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace to make a small file system in";
  recordLayout1("--shifts 0 --interval 5");
  closeShiftStoreConnections();
  const auto storeKb = static_cast<int>(std::filesystem::file_size(store) / 1024);
  const auto before = exported(store, "before");
  const auto mountPoint = dir / "small";
  std::filesystem::create_directory(mountPoint);
  int namedFullDisk = 0;
  // Sixteen sizes from 1.0 to 4.0 times the store: a 100 kB store would get 100, 120 and so on up
  // to 400 kB.
  for (int tenths = 10; tenths <= 40; tenths += 2) {
    const int kb = storeKb * tenths / 10;
    SCOPED_TRACE(std::to_string(kb) + " kB");
    const auto out = dir / ("run" + std::to_string(tenths));
    std::filesystem::create_directory(out);
    const std::string m = mountPoint.string(), o = out.string();
    // Results are copied out to a directory outside the mount, since the small file system is gone
    // once the shell ends. The pattern s.db* brings along a WAL, without which the copy could lack
    // the commit. The escaped dollar sign leaves the exit status to the inner shell.
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(kb) + "k tmpfs '" + m +
                               "' && cp '" + store + "' '" + m + "/s.db' && { " + kRecorder +
                               " migrate --store '" + m + "/s.db' >'" + o + "/out' 2>'" + o +
                               "/err'; echo \\$? >'" + o + "/status'; cp '" + m + "/'s.db* '" + o + "/'; }";
    if (std::system(("unshare -m sh -c \"" + script + "\" 2>/dev/null").c_str()) != 0)
      continue;  // no room to copy
    const int status = std::stoi(fileBytes((out / "status").string()));
    const std::string said = fileBytes((out / "out").string()) + fileBytes((out / "err").string());
    const std::string copy = (out / "s.db").string();
    // No other program has the store open here, so this explanation would be wrong at any size.
    EXPECT_EQ(said.find("another program has it open"), std::string::npos) << said;
    if (status == 0) {
      EXPECT_NE(said.find("rewritten into the page size"), std::string::npos) << said;
      // From here on there are three permitted outcomes: migrated and rewritten, not migrated with
      // layout 1 intact, or migrated without the rewrite.
      EXPECT_EQ(markedLayout(copy), 2);
    } else if (said.find("not migrated") != std::string::npos) {
      EXPECT_EQ(markedLayout(copy), 1) << said;
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(said.find("not rewritten into the page size of a new store: database or disk is full"),
                std::string::npos)
          << said;
      EXPECT_EQ(markedLayout(copy), 2);
      EXPECT_EQ(exported(copy, "after" + std::to_string(tenths)), before);
      ++namedFullDisk;
    }
    closeShiftStoreConnections();
  }
  // Ensures that the third outcome really occurred, as the loop would also pass without it.
  EXPECT_GT(namedFullDisk, 0) << "no size left the rewrite without space";
}

TEST_F(Migration, AReaderRollsBackARewriteCutShortAndReadsTheLastCommit) {
  recordLayout1("--shifts 1 --shift-hours 1 --interval 1");
  // SQLite connections must not be carried across a fork, so they are closed before the child
  // starts.
  closeShiftStoreConnections();
  ASSERT_EQ(run("migrate --store '" + store + "'"), 0) << errors;
  const Variant header = read("L1_1t!A1-F12"), rows = read("L1_1t!A13-E512");
  closeShiftStoreConnections();
  // A rewrite killed half way: pages changed in the file, the originals in a hot journal.
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(store.c_str(), &db);
    // A cache of four pages forces SQLite to write changed pages to the file before any commit,
    // and it must save their originals in the journal first.
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 4; BEGIN; DELETE FROM row_block;",
                 nullptr, nullptr, nullptr);
    // Ends without closing the connection or rolling back, which leaves the journal hot.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Shows that the child got as far as writing a journal; otherwise there would be nothing to roll
  // back.
  ASSERT_GT(std::filesystem::file_size(store + "-journal"), 0u);
  EXPECT_TRUE(read("L1_1t!A1-F12") == header);
  EXPECT_TRUE(read("L1_1t!A13-E512") == rows);
  EXPECT_FALSE(std::filesystem::exists(store + "-journal"));
}

TEST_F(Migration, RefusesWhatItCannotCarryAndLeavesTheStore) {
  struct Case {
    const char* name;
    std::string sql;
    const char* reason;
  };
  // Each case adds one bad cell beside a good one. Column 4294967297 is 2^32 + 1: cut to 32 bits
  // it would become column 1 and pass as a valid cell.
  const Case cases[] = {
      {"row0.db", "INSERT INTO zelle VALUES (1, 't', 0, 1, 'row 0');",
       "row 0, column 1 is no cell of a sheet"},
      {"textrow.db", "INSERT INTO zelle VALUES (1, 't', 'x', 1, 'text');", "row x, column 1 is no cell"},
      {"bigcolumn.db", "INSERT INTO zelle VALUES (1, 't', 1, 4294967297, 'far');", "is no cell of a sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / c.name).string();
    runSql(file, std::string(kDocumentedSchema) + "INSERT INTO mappe VALUES (1, 'L1', 1);" +
                     "INSERT INTO zelle VALUES (1, 't', 1, 1, 'kept');" + c.sql);
    const std::string bytes = fileBytes(file);
    EXPECT_EQ(run("migrate --store '" + file + "'"), 1);
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    // Compares whole files, so even a change undone in content would be noticed.
    EXPECT_EQ(fileBytes(file), bytes);
  }
  // A mistyped path must give an error and not a new empty store.
  EXPECT_EQ(run("migrate --store '" + (dir / "missing.db").string() + "'"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

TEST_F(Migration, RefusesAStoreThatALiveRecorderHolds) {
  recordLayout1("--shifts 0 --shift-hours 0.1");
  // A recorder's claim: an exclusive flock on the lock file beside the store.
  int claim = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(claim, 0);
  // The lock belongs to this open descriptor, so the program run below cannot take it. LOCK_NB
  // makes a conflict fail at once instead of hanging the test, and O_CLOEXEC above keeps the
  // descriptor out of the program.
  ASSERT_EQ(::flock(claim, LOCK_EX | LOCK_NB), 0);
  const std::string bytes = fileBytes(store);
  EXPECT_EQ(run("migrate --store '" + store + "'"), 1);
  EXPECT_NE(errors.find("is being written by another recorder"), std::string::npos) << errors;
  EXPECT_NE(errors.find("; not migrated"), std::string::npos) << errors;
  EXPECT_EQ(fileBytes(store), bytes);
  ::close(claim);
  // Closing the descriptor released the lock. Success now shows that the claim was the only
  // obstacle.
  EXPECT_EQ(run("migrate --store '" + store + "'"), 0) << errors;
}

TEST_F(Migration, AMigrationKilledInTheMiddleLeavesAReadableLayout1Store) {
  // A long recording, because the migration has to last beyond the 250 ms wait below.
  recordLayout1("--shifts 2 --shift-hours 8 --interval 1");
  const Variant header = read("L1_2t!A1-F12");
  closeShiftStoreConnections();
  const pid_t pid = fork();
  if (pid == 0) {
    // Started directly and not through run, so that pid is the program itself and the kill does
    // not hit a shell.
    execl(kRecorder.c_str(), "trendrecorder", "migrate", "--store", store.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if the program could not be started; the WIFSIGNALED check then fails.
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the migration ended before it could be killed";
  EXPECT_EQ(markedLayout(store), 1);
  EXPECT_TRUE(read("L1_2t!A1-F12") == header);
  // The interrupted attempt must not stand in the way of a second one.
  EXPECT_EQ(run("migrate --store '" + store + "'"), 0) << errors;
  closeShiftStoreConnections();
  EXPECT_TRUE(read("L1_2t!A1-F12") == header);
}

TEST_F(Migration, AReaderDuringTheMigrationSeesOneLayoutOrTheOther) {
  recordLayout1("--shifts 1 --shift-hours 4 --interval 1");
  // The expected values are read before the migration thread starts, while the store is surely in
  // layout 1.
  const Variant header = read("L1_1t!A1-F12"), rows = read("L1_2t!A13-E512");
  closeShiftStoreConnections();
  // Written by the migration thread and read by the loop, hence atomic.
  std::atomic<bool> done{false};
  std::thread migration([&] {
    migrateToLayout2(store);
    done = true;
  });
  // One reader for the whole test: it has to notice the change of layout without being reopened.
  ShiftStoreReader layouts(store);
  std::set<int> seen;
  int reads = 0;
  // Goes on until the migration has ended, and for at least five rounds if it ends early.
  while (!done || reads < 5) {
    ++reads;
    Variant h, r;
    // A new source in each round, as a program starting at that moment would have.
    ShiftStoreSource source(store, timers);
    ASSERT_NO_THROW(source.Lesen("L1_1t!A1-F12", h, 2000, 0));
    ASSERT_NO_THROW(source.Lesen("L1_2t!A13-E512", r, 2000, 0));
    ASSERT_TRUE(h == header);
    ASSERT_TRUE(r == rows);
    // Asked after both reads: if the answer is still 1, those reads came before the commit.
    seen.insert(layouts.layout());
  }
  migration.join();
  EXPECT_EQ(layouts.layout(), 2);
  // Without a round in layout 1 the reads would not have overlapped the migration, and the test
  // would show nothing.
  EXPECT_TRUE(seen.count(1) == 1) << "no read before the migration's commit";
}

}  // namespace
}  // namespace vorel::testing
