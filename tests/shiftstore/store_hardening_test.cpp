// Stores that another program, a hostile file or a bad day made: each is refused with its reason
// or read for what it holds, never a crash, a hang or a change of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "foreign_store.h"
#include "store_fixture.h"

namespace vorel::testing {
namespace {

// Stores are made here with plain SQL instead of the writer, so their tables can differ from the
// documented ones. The fixture's default store is not created.
class ForeignStore : public StoreTest {
 protected:
  std::string made(const std::string& name, const std::string& sql) {
    const std::string file = (dir / name).string();
    runSql(file, sql);
    return file;
  }
  // The description of the error creating the component raises, or "" when it is created.
  std::string creationError(const std::string& file) {
    // The source is dropped at once, since only its creation matters here. Errors of another type
    // are not caught and fail the test.
    try {
      createSource(file);
      return "";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), err::kCannotCreateComponent) << e.description();
      return e.description();
    }
  }
};

TEST_F(ForeignStore, OnlyTheDocumentedTablesAreRead) {
  // A valid table with one workbook, so that the cases built on it are judged by their zelle table
  // alone.
  const std::string mappe =
      "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL);"
      "INSERT INTO mappe VALUES (1, 'L1', 1);";
  struct Case {
    const char* name;
    std::string sql;
    const char* reason;
  };
  // Each schema departs from the documented one in a single respect where it can. The endless view
  // recurses without a limit, so it has to be refused by its kind, before a row is asked for. In
  // text_rows the row '70' sorts between '6' and '8', which would bring a far row into a range
  // read. The mappe_view case cuts its zelle table out of the documented schema, from that
  // statement to the end.
  const Case cases[] = {
      {"no_zelle", mappe, "no table zelle"},
      {"endless_view",
       mappe + "CREATE VIEW zelle AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
               " SELECT 1 AS mappe, 't' AS blatt, i AS zeile, 1 AS spalte, i AS wert FROM n;",
       "zelle is a view, not a table"},
      {"mappe_view",
       "CREATE TABLE books (id INTEGER PRIMARY KEY, netz TEXT, nummer INTEGER);"
       "CREATE VIEW mappe AS SELECT * FROM books;" +
           std::string(kDocumentedSchema).substr(std::string(kDocumentedSchema).find("CREATE TABLE zelle")),
       "mappe is a view, not a table"},
      {"text_rows",
       mappe + "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile TEXT, spalte INTEGER, wert,"
               " PRIMARY KEY (mappe, blatt, zeile, spalte));"
               "INSERT INTO zelle VALUES (1, 't', '6', 2, 'B6'), (1, 't', '70', 2, 'far'),"
               " (1, 't', '8', 3, 'C8');",
       "column zelle.zeile is declared TEXT, not INTEGER"},
      {"real_columns",
       mappe + "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile INTEGER, spalte REAL, wert,"
               " PRIMARY KEY (mappe, blatt, zeile, spalte));",
       "column zelle.spalte is declared REAL"},
      {"no_wert",
       mappe + "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile INTEGER, spalte INTEGER,"
               " PRIMARY KEY (mappe, blatt, zeile, spalte));",
       "no column zelle.wert"},
      {"computed_wert",
       mappe + "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile INTEGER, spalte INTEGER,"
               " wert AS (zeile * spalte), PRIMARY KEY (mappe, blatt, zeile, spalte));",
       "column zelle.wert is computed"},
      {"no_key",
       mappe + "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile INTEGER, spalte INTEGER, wert);",
       "column zelle.mappe is not part 1 of the primary key"},
      {"other_key",
       mappe + "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile INTEGER, spalte INTEGER, wert,"
               " PRIMARY KEY (mappe, blatt, zeile, spalte, wert));",
       "column zelle.wert is part of the primary key"},
      {"virtual", mappe + "CREATE VIRTUAL TABLE zelle USING fts5(mappe, blatt, zeile, spalte, wert);",
       "zelle is a virtual"},
      {"later_layout", std::string(kDocumentedSchema) + "PRAGMA user_version = 7;", "unknown layout 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = made(std::string(c.name) + ".db", c.sql);
    // Taken before the component sees the file, to show that a refusal leaves it untouched.
    const std::string before = fileBytes(file);
    const std::string why = creationError(file);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_NE(why.find("cannot use " + file), std::string::npos) << why;
    EXPECT_EQ(fileBytes(file), before);
  }
}

TEST_F(ForeignStore, AnotherProgramsSpellingOfTheTablesIsRead) {
  // SQLite compares table and column names without regard to case, and a declared type containing
  // INT gives integer affinity, so bigint and smallint pass. Additional columns outside the key
  // are allowed. Affinity turns '7' into 7 but leaves 'x' as text and 7.5 as a real number, and
  // neither of those two is a row of the sheet. The workbook has id 4 and number 1, so a mix-up of
  // the two would find no cells.
  const std::string file = made(
      "foreign.db",
      "CREATE TABLE Mappe (ID integer PRIMARY KEY, Netz varchar(20), Nummer int, Bemerkung);"
      "CREATE TABLE ZELLE (MAPPE bigint, BLATT char(1), ZEILE int, SPALTE smallint, WERT, geschrieben text,"
      " PRIMARY KEY (MAPPE, BLATT, ZEILE, SPALTE));"
      "INSERT INTO Mappe VALUES (4, 'L1', 1, 'x');"
      "INSERT INTO ZELLE VALUES (4, 't', 6, 2, 17, '2024'), (4, 't', '7', 2, 'text row', ''),"
      " (4, 't', 8, 3, 2.5, ''), (4, 't', 'x', 2, 'no row', ''), (4, 't', 7.5, 2, 'half a row', '');");
  ASSERT_EQ(creationError(file), "");
  Variant reply;
  // The reply has two columns and three rows: B6 is at (0, 0), B7 at (0, 1) and C8 at (1, 2).
  createSource(file)->Lesen("L1_1t!B6-C8", reply, 2000, 0);
  EXPECT_EQ(*cell(reply, 0, 0).get<std::int32_t>(), 17);
  EXPECT_EQ(*cell(reply, 0, 1).get<std::string>(), "text row");  // '7' became the number 7
  EXPECT_EQ(*cell(reply, 1, 2).get<double>(), 2.5);
  // C7 was never stored, and the rows 'x' and 7.5 have not slipped into the reply either.
  EXPECT_TRUE(cell(reply, 1, 1).isEmpty());
}

TEST_F(ForeignStore, TheSubscriptionOfTheTextRowStoreWritesNothingOutsideItsCells) {
  // Row '70' lies textually between 6 and 8: the poll once wrote it beyond its snapshot.
  const std::string file =
      made("text_rows.db",
           "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL);"
           "INSERT INTO mappe VALUES (1, 'L1', 1);"
           "CREATE TABLE zelle (mappe INTEGER, blatt TEXT, zeile TEXT, spalte TEXT, wert,"
           " PRIMARY KEY (mappe, blatt, zeile, spalte));"
           "INSERT INTO zelle VALUES (1, 't', '6', '2', 'B6'), (1, 't', '70', '2', 'far'), (1, 't', '8', "
           "'3', 'C8');");
  registerShiftStore(file, timers);
  int notifications = 0;
  // Either outcome passes: a refusal that names the column type, or a subscription that runs
  // through both ticks. Hence no failure is added after Abmelden.
  try {
    auto source = ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
    source->setOnNewData([&] { ++notifications; });
    source->Anmelden("L1_1t!B6-C8", 0, 1000);
    timers.tick();
    timers.tick();
    source->Abmelden();
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().find("zelle.zeile is declared TEXT"), std::string::npos) << e.description();
  }
  // None when the store is refused, otherwise no more than the one notification of the first poll.
  EXPECT_LE(notifications, 1);
}

// A store of one workbook with `rows` rows of five cells from row 13.
void fillRows(const std::string& file, int rows) {
  // The writer is local, so it is closed when the function returns and callers can take the bytes
  // of the file.
  ShiftStoreWriter w(file);
  std::vector<std::vector<Variant>> block;
  // Row i lands in sheet row 13 + i, so 20000 rows end at row 20012. Column B holds i itself,
  // which lets a test check a cell by its place in the reply.
  for (int i = 0; i < rows; ++i)
    block.push_back({"12:00:00", std::int32_t{i}, std::int32_t{i % 5 + 1}, i * 0.5, Variant()});
  w.writeSheet("L1", 1, 't', block, 13);
}

// Stores of either layout that are large or damaged.
class StoreLimits : public LayoutTest {};

TEST_P(StoreLimits, AReadThatRunsTooLongFails) {
  fillRows(store, 20000);
  auto source = createSource();
  // A recognisable value, to show that a failed read leaves the caller's reply as it was.
  Variant reply("before");
  // With a limit of 0 ms the read of 20000 rows is bound to exceed it. The limit is not tied to
  // one source, so it holds until it is set again.
  setShiftStoreReadLimit(std::chrono::milliseconds(0));
  try {
    source->Lesen("L1_1t!A13-E20012", reply, 2000, 0);
    ADD_FAILURE() << "read without limit";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kStoreCallFailed);
    EXPECT_NE(e.description().find("the read took longer than 0 ms"), std::string::npos) << e.description();
  }
  // Raised before the second read, which goes through the same source and must now succeed in
  // full.
  setShiftStoreReadLimit(std::chrono::milliseconds(10000));
  EXPECT_EQ(*reply.get<std::string>(), "before");
  source->Lesen("L1_1t!A13-E20012", reply, 2000, 0);
  EXPECT_EQ(*cell(reply, 1, 19999).get<std::int32_t>(), 19999);  // the connection reads on
}

TEST_P(StoreLimits, DamageBelowTheSchemaIsFoundByTheReadThatMeetsIt) {
  fillRows(store, 10000);
  std::string bytes = fileBytes(store);
  // Makes sure that the middle of the file lies far from the schema at its start and from the
  // first rows.
  ASSERT_GT(bytes.size(), 20 * 4096u);
  // Rounds the middle down to a multiple of 4096: for 200000 bytes, 100000 / 4096 is 24, and the
  // damage starts at 98304. In a store with larger pages it covers only a part of one page.
  const std::size_t middle = bytes.size() / 2 / 4096 * 4096;
  for (std::size_t i = middle; i < middle + 4096; ++i) bytes[i] = static_cast<char>(i * 7);
  const std::string damaged = (dir / "damaged.db").string();
  std::ofstream(damaged, std::ios::binary) << bytes;

  // Opening reads the schema only; the header above the damage still reads.
  auto source = createSource(damaged);
  Variant reply;
  // Rows 13 to 20 are the first of the block and are reached without touching the middle of the
  // file.
  source->Lesen("L1_1t!A13-E20", reply, 2000, 0);
  EXPECT_EQ(*cell(reply, 1, 0).get<std::int32_t>(), 0);
  try {
    // The same source now reads all 10000 rows and has to cross the damage.
    source->Lesen("L1_1t!A13-E10012", reply, 2000, 0);
    ADD_FAILURE() << "read through the damage";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kStoreCallFailed);
    EXPECT_NE(e.description().find("cannot read " + damaged), std::string::npos) << e.description();
    // SQLite tells a broken page; the record decoder a broken record that SQLite cannot tell.
    const bool told = e.description().find("malformed") != std::string::npos ||
                      e.description().find("damaged record of block") != std::string::npos;
    EXPECT_TRUE(told) << e.description();
  }
  // A reader that meets damage reports it and does not try to repair the file.
  EXPECT_EQ(fileBytes(damaged), bytes);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, StoreLimits, ::testing::Values(1, 2), layoutName);

// Runs `work` in a child process that cannot write `folder` (as user nobody where the test runs
// as root, who may write anywhere) and answers what it printed.
std::string inReadOnlyFolder(const std::filesystem::path& folder, const std::function<std::string()>& work) {
  ::chmod(folder.parent_path().c_str(), 0755);
  ::chmod(folder.c_str(), 0555);
  // The files become readable by everyone, since the child may run as another user. The parent
  // folder was opened above for the same reason: mkdtemp makes it accessible to its owner only.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) ::chmod(entry.path().c_str(), 0444);
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    // The child only writes to the pipe, and the parent only reads from it.
    close(out[0]);
    // The group goes first, because a process that has given up root may no longer change it. Exit
    // code 3 tells the parent that the change of user failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string result;
    // An exception cannot cross to the parent process, so its description travels as text, marked
    // with a prefix.
    try {
      result = work();
    } catch (const RuntimeError& e) {
      result = "error: " + e.description();
    }
    if (write(out[1], result.data(), result.size()) < 0) _exit(4);
    // Leaves without running destructors or exit handlers; otherwise the child could run cleanup
    // that belongs to the parent, such as removing the scratch directory.
    _exit(0);
  }
  // While the parent kept its own writing end open, the read loop below would never see the end of
  // the data and would hang.
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  // Waits only after the pipe has been drained, so a child with a long answer is not stuck on a
  // full pipe while the parent waits for it.
  waitpid(pid, &status, 0);
  ::chmod(folder.c_str(), 0755);
  // A child that was killed or left with 3 or 4 has no valid answer, so the caller gets its status
  // instead of the text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + std::to_string(status);
  return text;
}

TEST_F(ForeignStore, AStoreInAReadOnlyFolderIsReadAsItLies) {
  const auto folder = dir / "media";
  std::filesystem::create_directory(folder);
  // Three states of a store on read-only media: closed by the writer, made by plain SQL, and
  // copied together with a log that still holds changes.
  const std::string wal = (folder / "wal.db").string(), rollback = (folder / "rollback.db").string(),
                    logged = (folder / "logged.db").string();
  // The writer is a temporary and is closed at the end of the statement, before the folder loses
  // its write permission.
  ShiftStoreWriter(wal).writeSheet("L1", 1, 't', {{"wal store"}});
  runSql(rollback,
         std::string(kDocumentedSchema) +
             "INSERT INTO mappe VALUES (1, 'L1', 1); INSERT INTO zelle VALUES (1, 't', 1, 1, 'rollback');");
  {
    // A copy taken while the recorder ran: its last changes are still in the -wal file.
    ShiftStoreWriter w((dir / "running.db").string());
    // The writer stays open while both files are copied; closing it first would move the log into
    // the store and leave nothing to test.
    w.writeSheet("L1", 1, 't', {{"in the log"}});
    std::filesystem::copy_file(dir / "running.db", logged);
    std::filesystem::copy_file(dir / "running.db-wal", logged + "-wal");
  }
  const auto firstCell = [&](const std::string& file) {
    // Only builds the work; it runs later in the child. The source is thus made there, as an
    // SQLite connection must not be carried across a fork.
    return [this, file] {
      Variant reply;
      ShiftStoreSource source(file, timers);
      source.Lesen("L1_1t!A1", reply, 2000, 0);
      return *reply.array().at(0, 0).get<std::string>();
    };
  };
  // The names in the folder before any read, since SQLite may place -wal and -shm files beside a
  // store it opens.
  std::vector<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    before.push_back(entry.path().string());
  EXPECT_EQ(inReadOnlyFolder(folder, firstCell(wal)), "wal store");
  EXPECT_EQ(inReadOnlyFolder(folder, firstCell(rollback)), "rollback");
  // SQLite needs a shared-memory file beside the store to read the log, and the folder does not
  // allow one. Reading the store without its log would silently miss the last changes, so an error
  // with advice is expected.
  const std::string why = inReadOnlyFolder(folder, firstCell(logged));
  EXPECT_NE(why.find("cannot open " + logged + ": its folder is read-only"), std::string::npos) << why;
  EXPECT_NE(why.find("copy the store with its -wal file to a writable folder"), std::string::npos) << why;
  std::vector<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    after.push_back(entry.path().string());
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "a reader made files in the read-only folder";
}

// Another program may make row_block with or without a rowid; either is read, and a rewritten
// record keeps its place, so that a range read still walks the table in key order.
TEST_F(ForeignStore, ALayout2TableWithOrWithoutRowidIsReadAndRewrittenInPlace) {
  // The text is appended to the CREATE TABLE statement; the empty one gives an ordinary table with
  // a rowid.
  for (const char* form : {"", " WITHOUT ROWID"}) {
    SCOPED_TRACE(form[0] == 0 ? "rowid" : form);
    const std::string file = made(std::string("packed") + (form[0] == 0 ? "1" : "2") + ".db",
                                  "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT NOT NULL,"
                                  " nummer INTEGER NOT NULL, UNIQUE (netz, nummer));"
                                  "CREATE TABLE row_block (mappe INTEGER NOT NULL, blatt TEXT NOT NULL,"
                                  " block INTEGER NOT NULL, cells BLOB NOT NULL,"
                                  " PRIMARY KEY (mappe, blatt, block))" +
                                      std::string(form) + "; PRAGMA user_version = 2;");
    {
      ShiftStoreWriter w(file);
      // The writer takes the layout from the user_version of the file. The rest of the test has no
      // meaning in another layout, so it stops here.
      ASSERT_EQ(w.layout(), 2);
      const std::int64_t id = w.workbook("L1", 1);
      // 130 rows spread over three blocks, 0 to 2, as the last check confirms.
      for (int row = 1; row <= 130; ++row) w.setCell(id, 't', row, 1, Variant(row));
      // Each pass rewrites the record that holds row 2, after the later blocks already exist.
      for (int i = 0; i < 5; ++i) w.setCell(id, 't', 2, 2, Variant("rewritten " + std::to_string(i)));
    }
    Variant reply;
    createSource(file)->Lesen("L1_1t!A1-B130", reply, 2000, 0);
    EXPECT_EQ(*cell(reply, 0, 0).get<std::int32_t>(), 1);
    EXPECT_EQ(*cell(reply, 1, 1).get<std::string>(), "rewritten 4");
    EXPECT_EQ(*cell(reply, 0, 129).get<std::int32_t>(), 130);
    // A table made WITHOUT ROWID has no rowid to sort by, so the check of the stored order is for
    // the other form only.
    if (form[0] != 0) continue;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // The rowid shows the order in which records were inserted. If a rewrite deleted and inserted
    // block 0 again, it would get the highest rowid and the list would read 1, 2, 0.
    sqlite3_prepare_v2(db, "SELECT block FROM row_block ORDER BY rowid", -1, &s, nullptr);
    std::vector<std::int64_t> blocks;
    while (sqlite3_step(s) == SQLITE_ROW) blocks.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(blocks, (std::vector<std::int64_t>{0, 1, 2}));
  }
}

// The recorder's new stores take the larger pages; a page size set after the file has its header
// would be passed over without a word.
TEST_F(ForeignStore, ANewStoreHasTheLargerPages) {
  { ShiftStoreWriter w(store); }
  // This fixture leaves the store absent, so the writer above had to create the file. A plain
  // SQLite connection then asks the file itself for its page size.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 32768);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace
}  // namespace vorel::testing
