#include "shiftstore/row_block.h"
#include "shiftstore/shift_store.h"
#include "shiftstore/sqlite_util.h"
#include "shiftstore/store_schema.h"

namespace vorel {
namespace {

class Connection {
 public:
  explicit Connection(const std::string& file) : file_(file) {
    // Never creates a file: a store that is not there is not migrated.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      // Copied before the close, as the message belongs to the handle. The handle is closed here
      // because no destructor runs for a constructor that throws.
      const std::string why = sqlite::message(db_);
      sqlite3_close(db_);
      db_ = nullptr;
      sqlite::fail(kStoreCallFailed, "cannot open " + file + ": " + why);
    }
    sqlite3_busy_timeout(db_, sqlite::kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
  }
  ~Connection() {
    if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error != nullptr ? error : sqlite::message(db_);
      sqlite3_free(error);
      fail(why);
    }
  }
  [[noreturn]] void fail(const std::string& why) const {
    sqlite::fail(kStoreCallFailed, file_ + ": " + why + "; not migrated");
  }
  void begin() {
    // Takes the write lock at once, so that no other writer can change the store between the
    // layout check and the commit.
    exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
  }
  void commit() {
    exec("COMMIT");
    // Reached only when COMMIT succeeded: otherwise exec throws, and the flag still set makes the
    // destructor roll back.
    inTransaction_ = false;
  }

 private:
  std::string file_;
  sqlite3* db_ = nullptr;
  bool inTransaction_ = false;
};

std::string columnText(sqlite3_stmt* s, int column) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return t != nullptr ? t : "NULL";
}

bool othersHaveItOpen(int rc) {
  return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// The committed store rewritten into a new store's page size, which also gives back the pages
// of the dropped table. Only possible while no other connection has the file open (leaving WAL
// needs that), so it is skipped then; the store is whole in layout 2 either way, and a rewrite
// cut short is rolled back from its journal, by SQLite at once or by the next open. Any other
// failure (a full disk above all) is the result's rewriteProblem.
void compact(sqlite3* db, MigrationResult& result) {
  {
    sqlite::Statement leave(db, "PRAGMA journal_mode = DELETE");
    const int rc = sqlite3_step(leave.get());
    if (rc != SQLITE_ROW) {
      if (!othersHaveItOpen(rc)) result.rewriteProblem = sqlite::message(db);
      // What the checkpoint could not move into the file stays in the WAL, which holds the commit.
      return;
    }
    if (columnText(leave.get(), 0) != "delete") return;  // another connection keeps it in WAL mode
  }
  const std::string pageSize = "PRAGMA page_size = " + std::to_string(rowblock::kNewStorePageSize);
  int rc = sqlite3_exec(db, pageSize.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    result.compacted = true;
  else if (!othersHaveItOpen(rc))
    result.rewriteProblem = sqlite::message(db);
  // Back to the journal mode every writer and reader of a store uses; a failed VACUUM has rolled
  // back its journal already.
  sqlite::Statement back(db, "PRAGMA journal_mode = WAL");
  if (sqlite3_step(back.get()) != SQLITE_ROW || columnText(back.get(), 0) != "wal") {
    const std::string why = sqlite::message(db);
    result.compacted = false;
    result.rewriteProblem +=
        (result.rewriteProblem.empty() ? "" : "; ") + std::string("it cannot return to WAL mode: ") + why;
  }
}

}  // namespace

MigrationResult migrateToLayout2(const std::string& storeFile) {
  Connection c(storeFile);
  c.begin();
  const int marked = schema::markedLayout(c.get());
  if (schema::layoutOf(marked) == schema::kLayout2) c.fail("the store is in layout 2 already");
  if (auto why = schema::problem(c.get(), marked)) c.fail(*why);
  c.exec(rowblock::kTable);

  MigrationResult result;
  sqlite::Statement insert(c.get(), "INSERT INTO row_block VALUES (?1, ?2, ?3, ?4)");
  bool open = false;
  std::int64_t workbook = 0, block = 0;
  std::string sheet;
  rowblock::Block cells;
  const auto write = [&] {
    if (!open || cells.empty()) return;
    const std::string record = rowblock::encode(cells);
    sqlite::Use use(insert);
    sqlite3_bind_int64(*use, 1, workbook);
    sqlite3_bind_text(*use, 2, sheet.data(), static_cast<int>(sheet.size()), SQLITE_STATIC);
    sqlite3_bind_int64(*use, 3, block);
    sqlite3_bind_blob(*use, 4, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    if (sqlite3_step(*use) != SQLITE_DONE) c.fail(sqlite::message(c.get()));
    ++result.blocks;
    cells = rowblock::Block();
  };
  {
    // The key's order: each block's cells come together and in the order of rows and columns.
    sqlite::Statement all(c.get(),
                          "SELECT mappe, blatt, zeile, spalte, wert, typeof(mappe), typeof(blatt),"
                          " typeof(zeile), typeof(spalte) FROM zelle ORDER BY mappe, blatt, zeile, spalte");
    for (;;) {
      const int rc = sqlite3_step(all.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) c.fail(sqlite::message(c.get()));
      sqlite3_stmt* s = all.get();
      if (sqlite3_column_type(s, 4) == SQLITE_NULL) continue;  // an empty cell
      const std::int64_t row = sqlite3_column_int64(s, 2), column = sqlite3_column_int64(s, 3);
      const std::string where = "the cell of workbook " + columnText(s, 0) + ", sheet " + columnText(s, 1) +
                                ", row " + columnText(s, 2) + ", column " + columnText(s, 3);
      if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 1) != SQLITE_TEXT)
        c.fail(where + " names no workbook or sheet");
      if (sqlite3_column_type(s, 2) != SQLITE_INTEGER || sqlite3_column_type(s, 3) != SQLITE_INTEGER ||
          row < 1 || row > INT32_MAX || column < 1 || column > INT32_MAX)
        c.fail(where + " is no cell of a sheet");
      const std::int64_t id = sqlite3_column_int64(s, 0);
      const std::string cellSheet = columnText(s, 1);
      if (!open || id != workbook || cellSheet != sheet || rowblock::blockOf(row) != block) {
        write();
        open = true;
        workbook = id;
        sheet = cellSheet;
        block = rowblock::blockOf(row);
      }
      StoredValue value = sqlite::columnStored(s, 4);
      rowblock::put(cells, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                    std::move(value));
      ++result.cells;
    }
  }
  write();
  insert = sqlite::Statement();
  c.exec("DROP TABLE zelle");
  c.exec("PRAGMA user_version = 2");
  c.commit();
  compact(c.get(), result);
  return result;
}

}  // namespace vorel
