// The recorder's export: every cell written or named, and the store left as it was found.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "shiftstore/foreign_store.h"
#include "shiftstore/store_fixture.h"

namespace vorel::testing {
namespace {

// Runs the built trendrecorder program through a shell on SQLite stores made with runSql, then
// checks its exit status, its messages, the CSV files and the store's own bytes. Each export
// writes to the same csv directory and replaces errors, so a test must look at the messages before
// the next run. The tests cover cells that have no place on a sheet, a store without a needed
// table, and the -wal and -shm files that reading a WAL store brings with it.
const std::string kRecorder = VOREL_BINARY_DIR "/bin/trendrecorder";

class Export : public StoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kRecorder)) << "build the trendrecorder target first: " << kRecorder;
  }
  // Exit status of `trendrecorder export` into dir/csv; its standard error goes to `errors`.
  int exportTo(const std::string& file) {
    const std::string err = (dir / "stderr.txt").string();
    const std::string command = kRecorder + " export '" + (dir / "csv").string() + "' --store '" + file +
                                "' >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    errors = fileBytes(err);
    // -1 stands for a command that did not exit normally and cannot be mistaken for an exit
    // status, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string csv(const std::string& name) { return fileBytes((dir / "csv" / name).string()); }
  std::string errors;
};

// The two positions just above 2^32 would both become A2 if cut to 32 bits: row 4294967298 to 2,
// column 4294967297 to 1. A2 is expected empty, so such a cut shows up in the CSV as well as in
// the messages.
TEST_F(Export, WritesEveryCellOrNamesItAndFails) {
  // Cells whose position no sheet has stand among good ones, before and after them in key order.
  runSql(store, std::string(kDocumentedSchema) +
                    "INSERT INTO mappe VALUES (1, 'L1', 1);"
                    "INSERT INTO zelle VALUES"
                    " (1, 't', 0, 1, 'row 0'), (1, 't', -1, 2, 'row -1'), (1, 't', 1, 0, 'column 0'),"
                    " (1, 't', 1, 1, 'A1'), (1, 't', 1, 3, 3), (1, 't', 2, 2, 2.5),"
                    " (1, 't', 4294967298, 1, 'row 2^32 + 2'), (1, 't', 2, 4294967297, 'column 2^32 + 1'),"
                    " (1, 't', 3, 1, 'A3'), (1, 't', 'x', 1, 'text row'), (1, 't', 1.5, 1, 'half row'),"
                    " (1, 't', 1048577, 1, 'beyond CSV'), (1, 'd', 1, 1, 'd sheet');");
  const std::string before = fileBytes(store);
  EXPECT_EQ(exportTo(store), 1) << errors;
  // Text is quoted and numbers are not. C1 is the cell furthest to the right, so each row has
  // three fields: row 2 has only B2 and becomes ,2.5, with an empty field on each side.
  EXPECT_EQ(csv("L1_1t.csv"), "\"A1\",,3\r\n,2.5,\r\n\"A3\",,\r\n");
  EXPECT_EQ(csv("L1_1d.csv"), "\"d sheet\"\r\n");
  for (const char* named :
       {"row 0 (integer), column 1", "row -1 (integer), column 2", "row 1 (integer), column 0",
        "row 4294967298 (integer)", "column 4294967297 (integer)", "row x (text)", "row 1.5 (real)",
        "row 1048577, column 1, beyond"}) {
    EXPECT_NE(errors.find(named), std::string::npos) << named << "\n" << errors;
  }
  EXPECT_NE(errors.find("8 cells could not be written"), std::string::npos) << errors;
  EXPECT_EQ(fileBytes(store), before);
}

TEST_F(Export, NeverChangesTheStoreItReads) {
  struct Case {
    const char* name;
    std::string sql;
    int status;
    const char* message;
  };
  // The first store keeps SQLite's default rollback journal; the second lacks a table and must
  // fail without being altered either.
  const Case cases[] = {
      {"rollback.db",
       std::string(kDocumentedSchema) + "INSERT INTO mappe VALUES (1, 'L1', 1);"
                                        "INSERT INTO zelle VALUES (1, 't', 1, 1, 'kept');",
       0, ""},
      {"headless.db",
       "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL);", 1,
       "no table zelle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / c.name).string();
    runSql(file, c.sql);
    const std::string before = fileBytes(file);
    EXPECT_EQ(exportTo(file), c.status) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << "switched to WAL";
    EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
  }
  // The failed second export must leave the CSV of the first in place.
  EXPECT_EQ(csv("L1_1t.csv"), "\"kept\"\r\n");
}

// A WAL store makes every reader put -wal and -shm files beside it; an export takes them away
// again when it was the store's only user, and leaves them to a writer that has the store open.
TEST_F(Export, LeavesNoLogFilesBesideAStoreItAloneRead) {
  runSql(store, std::string("PRAGMA journal_mode=WAL;") + kDocumentedSchema +
                    "INSERT INTO mappe VALUES (1, 'L1', 1);"
                    "INSERT INTO zelle VALUES (1, 't', 1, 1, 'first');");
  // SQLite folds the log into the store and removes it when the last connection closes, so the
  // bytes taken next hold the whole content.
  ASSERT_FALSE(std::filesystem::exists(store + "-wal"));
  const std::string before = fileBytes(store);
  const auto stamp = std::filesystem::last_write_time(store);
  EXPECT_EQ(exportTo(store), 0) << errors;
  EXPECT_EQ(csv("L1_1t.csv"), "\"first\"\r\n");
  EXPECT_FALSE(std::filesystem::exists(store + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(store + "-shm"));
  EXPECT_EQ(fileBytes(store), before);
  EXPECT_EQ(std::filesystem::last_write_time(store), stamp);
  // Through a symbolic link, the log lies beside the file it leads to.
  const std::string link = (dir / "link.db").string();
  std::filesystem::create_symlink(store, link);
  EXPECT_EQ(exportTo(link), 0) << errors;
  EXPECT_FALSE(std::filesystem::exists(store + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(store + "-shm"));

  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &writer), SQLITE_OK);
  // With this connection left open, the new value can still be in the log alone, so the export has
  // to read the log to find it.
  ASSERT_EQ(sqlite3_exec(writer, "UPDATE zelle SET wert = 'second'", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(exportTo(store), 0) << errors;
  EXPECT_EQ(csv("L1_1t.csv"), "\"second\"\r\n");
  EXPECT_TRUE(std::filesystem::exists(store + "-wal")) << "taken from under a writer";
  EXPECT_TRUE(std::filesystem::exists(store + "-shm")) << "taken from under a writer";
  // The writer must still be able to work with its log after the export has finished.
  EXPECT_EQ(sqlite3_exec(writer, "UPDATE zelle SET wert = 'third'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  EXPECT_EQ(exportTo(store), 0) << errors;
  EXPECT_EQ(csv("L1_1t.csv"), "\"third\"\r\n");
  EXPECT_FALSE(std::filesystem::exists(store + "-wal"));
}

}  // namespace
}  // namespace vorel::testing
