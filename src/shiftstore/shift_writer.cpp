/*
 * Writes workbooks and their cells into a SQLite store through statements prepared once per
 * connection. The layout found on opening decides the path of a cell: in layout 1 it goes straight
 * to a table row of its own, in layout 2 it changes a decoded block in memory that later reaches
 * the file as one record. Those cached blocks can hold edits the database has not seen, so code
 * that reads or deletes blocks by SQL must flush them or look into them first. Transactions nest
 * by a counter, and only the outermost commit flushes and commits.
 */
#include <cassert>
#include <cmath>
#include <map>
#include <tuple>

#include "shiftstore/row_block.h"
#include "shiftstore/shift_store.h"
#include "shiftstore/sqlite_util.h"
#include "shiftstore/store_schema.h"

namespace vorel {
namespace {

// Blocks a writer keeps decoded before it writes them back; the machine works on two at a time.
constexpr std::size_t kCachedBlocks = 64;

void checkSheet(char sheet) {
  if (sheet != 't' && sheet != 'd') sqlite::fail(err::kInvalidCall, std::string("no sheet '") + sheet + "'");
}

using BlockKey = std::tuple<std::int64_t, char, std::int64_t>;  // workbook, sheet, block

}  // namespace

// Narrows a Variant to the few kinds a store holds: integers and booleans become 64-bit integers,
// Single widens to double, and a Date keeps only its day number, so it no longer differs from a
// plain number when read back. An array has no stored form and raises a type mismatch.
StoredValue toStored(const Variant& v) {
  switch (v.type()) {
    case Variant::Type::Empty:
      return std::monostate{};
    case Variant::Type::Int16:
      return std::int64_t{*v.get<std::int16_t>()};
    case Variant::Type::Int32:
      return std::int64_t{*v.get<std::int32_t>()};
    case Variant::Type::Boolean:
      return std::int64_t{v.get<BooleanValue>()->value};
    case Variant::Type::Single:
      return double{*v.get<float>()};
    case Variant::Type::Double:
      return *v.get<double>();
    case Variant::Type::Date:
      return v.get<DateValue>()->days;
    case Variant::Type::String:
      return *v.get<std::string>();
    case Variant::Type::Array:
      break;
  }
  raiseError(err::kTypeMismatch);
}

// Holds the connection handle but does not close it. Whoever destroys an Impl must save `db` first
// and close it afterwards, because sqlite3_close refuses a connection that still has prepared
// statements.
struct ShiftStoreWriter::Impl {
  std::string file;
  sqlite3* db = nullptr;
  // Nesting level of beginTransaction: 0 means no transaction is open, and only the steps between
  // 0 and 1 issue BEGIN or COMMIT.
  int depth = 0;
  int layout = schema::kLayout2;
  sqlite::Statement findBook, insertBook, listBooks, negate, shiftUp, dropNetworkBooks;
  // Layout 1: one row per cell.
  sqlite::Statement putCell, dropCell, getCell, sheetCells, clearCells, dropNetworkCells;
  // Layout 2: one record per block of rows, edited in `blocks` and written back when the cache is
  // full, before a statement that reads or removes blocks, and at the outermost commit.
  sqlite::Statement getBlock, putBlock, dropBlock, sheetBlocks, clearBlocks, dropNetworkBlocks;
  // Edits made here exist nowhere else until flush, so dropping an entry loses them. Inserting
  // into the map leaves references to other blocks valid, but flush empties it and ends them all.
  std::map<BlockKey, rowblock::Block> blocks;

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The message belongs to SQLite's allocator, so it is copied and freed before fail leaves
      // the function.
      std::string why = error != nullptr ? error : sqlite::message(db);
      sqlite3_free(error);
      sqlite::fail(kStoreCallFailed, file + ": " + why);
    }
  }
  // Runs a statement to its end and ignores any rows it returns; anything but a normal finish is
  // raised with SQLite's message.
  void done(sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) sqlite::fail(kStoreCallFailed, file + ": " + sqlite::message(db));
  }
  bool nextRow(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) sqlite::fail(kStoreCallFailed, file + ": " + sqlite::message(db));
    return false;
  }
  // The length is passed explicitly, so no terminator is searched for, and SQLITE_TRANSIENT makes
  // SQLite copy the text: the caller's string may go away before the statement runs.
  void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // Fills parameters 1 to 3, which the block statements for get, put and drop share; flush adds
  // the record itself as parameter 4.
  void bindKey(sqlite3_stmt* s, const BlockKey& key) {
    sqlite3_bind_int64(s, 1, std::get<0>(key));
    sqlite3_bind_text(s, 2, &std::get<1>(key), 1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 3, std::get<2>(key));
  }

  // Needs the tables to exist and `layout` to be settled, since SQLite resolves table names while
  // preparing. Only the statements of the current layout are made; those of the other stay empty,
  // so each user has to branch on the layout first.
  void prepare() {
    findBook = sqlite::Statement(db, "SELECT id FROM mappe WHERE netz = ?1 AND nummer = ?2");
    insertBook = sqlite::Statement(db, "INSERT INTO mappe (netz, nummer) VALUES (?1, ?2)");
    listBooks = sqlite::Statement(db, "SELECT id, netz, nummer FROM mappe ORDER BY netz, nummer");
    negate = sqlite::Statement(db, "UPDATE mappe SET nummer = -nummer WHERE netz = ?1 AND nummer > 0");
    shiftUp = sqlite::Statement(db, "UPDATE mappe SET nummer = 1 - nummer WHERE netz = ?1 AND nummer < 0");
    dropNetworkBooks = sqlite::Statement(db, "DELETE FROM mappe WHERE netz = ?1");
    if (layout == schema::kLayout1) {
      putCell = sqlite::Statement(db, "INSERT OR REPLACE INTO zelle VALUES (?1, ?2, ?3, ?4, ?5)");
      dropCell = sqlite::Statement(
          db, "DELETE FROM zelle WHERE mappe = ?1 AND blatt = ?2 AND zeile = ?3 AND spalte = ?4");
      getCell = sqlite::Statement(
          db, "SELECT wert FROM zelle WHERE mappe = ?1 AND blatt = ?2 AND zeile = ?3 AND spalte = ?4");
      // SQLite columns can hold values of another type than declared, so rows whose position is
      // not an integer from 1 to 2147483647 are left out here. That lets cells() read both
      // positions as 32-bit integers without cutting them off.
      sheetCells = sqlite::Statement(db,
                                     "SELECT zeile, spalte, wert FROM zelle WHERE mappe = ?1 AND blatt = ?2"
                                     " AND typeof(zeile) = 'integer' AND typeof(spalte) = 'integer'"
                                     " AND zeile BETWEEN 1 AND 2147483647 AND spalte BETWEEN 1 AND 2147483647"
                                     " AND wert IS NOT NULL ORDER BY zeile, spalte");
      clearCells = sqlite::Statement(db, "DELETE FROM zelle WHERE mappe = ?1 AND blatt = ?2");
      dropNetworkCells =
          sqlite::Statement(db, "DELETE FROM zelle WHERE mappe IN (SELECT id FROM mappe WHERE netz = ?1)");
    } else {
      getBlock =
          sqlite::Statement(db, "SELECT cells FROM row_block WHERE mappe = ?1 AND blatt = ?2 AND block = ?3");
      putBlock = sqlite::Statement(db, rowblock::kPutRecord);
      dropBlock =
          sqlite::Statement(db, "DELETE FROM row_block WHERE mappe = ?1 AND blatt = ?2 AND block = ?3");
      sheetBlocks = sqlite::Statement(
          db, "SELECT block, cells FROM row_block WHERE mappe = ?1 AND blatt = ?2 ORDER BY block");
      clearBlocks = sqlite::Statement(db, "DELETE FROM row_block WHERE mappe = ?1 AND blatt = ?2");
      dropNetworkBlocks = sqlite::Statement(
          db, "DELETE FROM row_block WHERE mappe IN (SELECT id FROM mappe WHERE netz = ?1)");
    }
  }

  // The stored record of a block decoded; a damaged record is refused, never overwritten.
  template <class OnCell>
  void readBlock(const BlockKey& key, OnCell&& onCell) {
    // A block without a record is not an error: onCell is simply not called, and the caller keeps
    // its empty result.
    sqlite::Use use(getBlock);
    bindKey(*use, key);
    if (!nextRow(*use)) return;
    const void* bytes = sqlite3_column_blob(*use, 0);
    // SQLite returns a null pointer for a zero-length blob, hence the substitute. The view points
    // into SQLite's own memory, so decoding has to finish before the statement is stepped or
    // reset.
    const std::string_view record(static_cast<const char*>(bytes != nullptr ? bytes : ""),
                                  static_cast<std::size_t>(sqlite3_column_bytes(*use, 0)));
    if (auto why = rowblock::decode(record, std::get<2>(key), onCell))
      sqlite::fail(kStoreCallFailed,
                   file + ": damaged record of block " + std::to_string(std::get<2>(key)) + ": " + *why);
  }

  // Returns the block for editing, loading it on first use. A full cache is written back as a
  // whole: with 64 blocks held, asking for another writes those 64 and starts again with one. The
  // returned reference therefore lasts only until the next call that may flush. If the record is
  // damaged, readBlock raises before anything is put in the map.
  rowblock::Block& cachedBlock(const BlockKey& key) {
    if (auto it = blocks.find(key); it != blocks.end()) return it->second;
    if (blocks.size() >= kCachedBlocks) flush();
    rowblock::Block block;
    readBlock(key, [&](std::int32_t row, std::int32_t column, const CellView& v) {
      // Rows count from 1 and the slots of a block from 0, so row 1 goes to slot 0, and so does
      // row kRowsPerBlock + 1, in the next block.
      block.rows[static_cast<std::size_t>((row - 1) % rowblock::kRowsPerBlock)].push_back(
          {column, storedOf(v)});
    });
    return blocks.emplace(key, std::move(block)).first->second;
  }

  // Writes each cached block back and empties the cache only once all have succeeded. A failure
  // midway leaves the cache filled, and rollback then discards it together with the records
  // already written in the transaction.
  void flush() {
    for (const auto& [key, block] : blocks) {
      // A block whose last cell was removed loses its record instead of keeping an empty one.
      // Deleting a record that never existed changes nothing, so new blocks need no special case.
      if (block.empty()) {
        sqlite::Use use(dropBlock);
        bindKey(*use, key);
        done(*use);
        continue;
      }
      const std::string record = rowblock::encode(block);
      sqlite::Use use(putBlock);
      bindKey(*use, key);
      sqlite3_bind_blob(*use, 4, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
      done(*use);
    }
    blocks.clear();
  }
};

ShiftStoreWriter::ShiftStoreWriter(const std::string& storeFile) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.file = storeFile;
  if (sqlite3_open_v2(storeFile.c_str(), &d.db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string why = sqlite::message(d.db);
    // SQLite usually hands out a handle even when opening fails; it carries the error message and
    // still has to be closed.
    sqlite3_close(d.db);
    sqlite::fail(kStoreCallFailed, "cannot open " + storeFile + ": " + why);
  }
  try {
    sqlite3_busy_timeout(d.db, sqlite::kBusyTimeoutMs);
    sqlite3_extended_result_codes(d.db, 1);
    // Takes effect only on a file without pages yet, and must come before WAL mode writes the header.
    d.exec(("PRAGMA page_size=" + std::to_string(rowblock::kNewStorePageSize)).c_str());
    d.exec("PRAGMA journal_mode=WAL");
    d.exec("PRAGMA synchronous=NORMAL");
    // Has to stay ahead of BEGIN, because SQLite ignores a change of this setting inside a
    // transaction.
    d.exec("PRAGMA foreign_keys=ON");
    // Two writers creating the same new store: the second finds the first one's schema.
    d.exec("BEGIN IMMEDIATE");
    try {
      sqlite::Statement any(d.db, "SELECT 1 FROM sqlite_schema WHERE name = 'mappe' COLLATE NOCASE");
      if (!d.nextRow(any.get())) {
        d.exec(
            "CREATE TABLE mappe ("
            " id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL, UNIQUE (netz, nummer))");
        d.exec(rowblock::kTable);
        d.exec("PRAGMA user_version = 2");
      }
      // Read inside the transaction and after the tables may have been created, so a new store and
      // an existing one take the same path, and no other writer can change the layout between this
      // check and the COMMIT.
      d.layout = schema::layoutOf(schema::markedLayout(d.db));
      if (auto why = schema::problem(d.db, schema::markedLayout(d.db)))
        sqlite::fail(kStoreCallFailed, storeFile + ": " + *why);
      d.exec("COMMIT");
    } catch (...) {
      sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    d.prepare();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the connection is closed here. The
    // handle is saved first because reset() destroys the Impl that holds it.
    sqlite3* db = d.db;
    impl_.reset();  // the statements first, then the connection
    sqlite3_close(db);
    throw;
  }
}

ShiftStoreWriter::~ShiftStoreWriter() {
  if (!impl_) return;
  // Work not committed by now is dropped, including cached blocks that were never flushed.
  if (impl_->depth > 0) sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3* db = impl_->db;
  impl_.reset();
  sqlite3_close(db);
}

int ShiftStoreWriter::layout() const {
  return impl_->layout;
}

void ShiftStoreWriter::beginTransaction() {
  // IMMEDIATE takes the write lock at once, so a second writer waits here and not halfway.
  if (impl_->depth == 0) impl_->exec("BEGIN IMMEDIATE");
  // Counted only after BEGIN has succeeded, so a failed start leaves the depth at 0 and a later
  // commit does nothing.
  ++impl_->depth;
}

// An inner commit only lowers the depth; at depth 1 the cached blocks are written before COMMIT so
// that they belong to the same transaction. If either step fails, rollback sets the depth to 0 and
// the error goes on to the caller, so the decrement below is not reached.
void ShiftStoreWriter::commit() {
  assert(impl_->depth >= 0);
  if (impl_->depth == 0) return;
  if (impl_->depth == 1) {
    try {
      impl_->flush();
      impl_->exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
  }
  --impl_->depth;
}

// Undoes everything back to the outermost begin, whatever the depth. Outer levels that still call
// commit find depth 0 and return without effect. The result of ROLLBACK is ignored because SQLite
// may already have ended the transaction itself after some errors, such as a full disk.
void ShiftStoreWriter::rollback() {
  impl_->blocks.clear();
  if (impl_->depth == 0) return;
  impl_->depth = 0;
  sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<std::int64_t> ShiftStoreWriter::findWorkbook(const std::string& network, std::int32_t number) {
  sqlite::Use use(impl_->findBook);
  impl_->bindText(*use, 1, network);
  sqlite3_bind_int(*use, 2, number);
  if (!impl_->nextRow(*use)) return std::nullopt;
  return sqlite3_column_int64(*use, 0);
}

// Finds the workbook or creates it. The new row's id can be taken from sqlite3_last_insert_rowid
// because an INTEGER PRIMARY KEY column is the rowid itself.
std::int64_t ShiftStoreWriter::workbook(const std::string& network, std::int32_t number) {
  if (auto id = findWorkbook(network, number)) return *id;
  sqlite::Use use(impl_->insertBook);
  impl_->bindText(*use, 1, network);
  sqlite3_bind_int(*use, 2, number);
  impl_->done(*use);
  return sqlite3_last_insert_rowid(impl_->db);
}

std::vector<WorkbookInfo> ShiftStoreWriter::workbooks() {
  std::vector<WorkbookInfo> all;
  sqlite::Use use(impl_->listBooks);
  while (impl_->nextRow(*use)) {
    const auto* network = reinterpret_cast<const char*>(sqlite3_column_text(*use, 1));
    all.push_back({sqlite3_column_int64(*use, 0), network != nullptr ? network : "",
                   static_cast<std::int32_t>(sqlite3_column_int64(*use, 2))});
  }
  return all;
}

void ShiftStoreWriter::setStored(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                                 const StoredValue& value) {
  checkSheet(sheet);
  if (row < 1 || column < 1) sqlite::fail(err::kInvalidCall, "cell outside the sheet");
  Impl& d = *impl_;
  // NaN counts as empty because SQLite turns a bound NaN into NULL; removing the cell avoids a
  // stored row without a value.
  const bool remove = std::holds_alternative<std::monostate>(value) ||
                      (std::holds_alternative<double>(value) && std::isnan(std::get<double>(value)));
  if (d.layout == schema::kLayout2) {
    // Outside a transaction each cell is one, as in layout 1.
    transaction([&] {
      rowblock::put(d.cachedBlock({workbook, sheet, rowblock::blockOf(row)}), row, column,
                    remove ? StoredValue{} : value);
    });
    return;
  }
  sqlite::Use use(remove ? d.dropCell : d.putCell);
  sqlite3_stmt* s = *use;
  sqlite3_bind_int64(s, 1, workbook);
  sqlite3_bind_text(s, 2, &sheet, 1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 3, row);
  sqlite3_bind_int(s, 4, column);
  // The value is parameter 5, which only the insert has; the delete ends at the column. Exactly
  // one of the three branches applies, since the empty case was sorted out above.
  if (!remove) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) sqlite3_bind_int64(s, 5, *i);
    if (const auto* r = std::get_if<double>(&value)) sqlite3_bind_double(s, 5, *r);
    if (const auto* t = std::get_if<std::string>(&value)) d.bindText(s, 5, *t);
  }
  d.done(s);
}

StoredValue ShiftStoreWriter::cell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column) {
  checkSheet(sheet);
  Impl& d = *impl_;
  if (d.layout == schema::kLayout2) {
    const BlockKey key{workbook, sheet, rowblock::blockOf(row)};
    // A cached block is complete and may be newer than its record, so it alone answers, even when
    // the column is missing from it. A block that is not cached is decoded for this one cell and
    // not kept, so reading never pushes out edits.
    if (auto it = d.blocks.find(key); it != d.blocks.end()) {
      for (const auto& [c, v] :
           it->second.rows[static_cast<std::size_t>((row - 1) % rowblock::kRowsPerBlock)])
        if (c == column) return v;
      return std::monostate{};
    }
    StoredValue found;
    d.readBlock(key, [&](std::int32_t z, std::int32_t s, const CellView& v) {
      if (z == row && s == column) found = storedOf(v);
    });
    return found;
  }
  sqlite::Use use(d.getCell);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &sheet, 1, SQLITE_TRANSIENT);
  sqlite3_bind_int(*use, 3, row);
  sqlite3_bind_int(*use, 4, column);
  if (!d.nextRow(*use)) return std::monostate{};
  return sqlite::columnStored(*use, 0);
}

std::vector<StoredCell> ShiftStoreWriter::cells(std::int64_t workbook, char sheet) {
  checkSheet(sheet);
  Impl& d = *impl_;
  std::vector<StoredCell> all;
  if (d.layout == schema::kLayout2) {
    // The query sees only what is in the tables, so pending edits go there first. Inside an open
    // transaction they remain invisible to other connections until the commit.
    d.flush();
    sqlite::Use use(d.sheetBlocks);
    sqlite3_bind_int64(*use, 1, workbook);
    sqlite3_bind_text(*use, 2, &sheet, 1, SQLITE_TRANSIENT);
    while (d.nextRow(*use)) {
      const std::int64_t block = sqlite3_column_int64(*use, 0);
      const void* bytes = sqlite3_column_blob(*use, 1);
      const std::string_view record(static_cast<const char*>(bytes != nullptr ? bytes : ""),
                                    static_cast<std::size_t>(sqlite3_column_bytes(*use, 1)));
      if (auto why = rowblock::decode(record, block, [&](std::int32_t z, std::int32_t s, const CellView& v) {
            all.push_back({z, s, storedOf(v)});
          }))
        sqlite::fail(kStoreCallFailed,
                     d.file + ": damaged record of block " + std::to_string(block) + ": " + *why);
    }
    return all;
  }
  sqlite::Use use(d.sheetCells);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &sheet, 1, SQLITE_TRANSIENT);
  while (d.nextRow(*use))
    all.push_back({sqlite3_column_int(*use, 0), sqlite3_column_int(*use, 1), sqlite::columnStored(*use, 2)});
  return all;
}

void ShiftStoreWriter::clearSheet(std::int64_t workbook, char sheet) {
  checkSheet(sheet);
  Impl& d = *impl_;
  // Without this flush, blocks of the sheet still in the cache would be written back later and
  // bring the cleared cells back.
  if (d.layout == schema::kLayout2) d.flush();
  sqlite::Use use(d.layout == schema::kLayout2 ? d.clearBlocks : d.clearCells);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &sheet, 1, SQLITE_TRANSIENT);
  d.done(*use);
}

void ShiftStoreWriter::removeNetwork(const std::string& network) {
  Impl& d = *impl_;
  transaction([&] {
    if (d.layout == schema::kLayout2) d.flush();
    // Cells go before workbooks: their delete finds the ids through the network's rows in `mappe`,
    // and would match nothing once those were gone.
    for (auto* stmt :
         {d.layout == schema::kLayout2 ? &d.dropNetworkBlocks : &d.dropNetworkCells, &d.dropNetworkBooks}) {
      sqlite::Use use(*stmt);
      d.bindText(*use, 1, network);
      d.done(*use);
    }
  });
}

// Puts rows[r][c] at row firstRow + r, column c + 1: with firstRow 3, rows[1][0] lands in row 4,
// column 1. Existing cells outside the given rows stay, and empty `rows` still create the
// workbook. The sheet is checked first so that a wrong one creates nothing.
void ShiftStoreWriter::writeSheet(const std::string& network, std::int32_t number, char sheet,
                                  const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow) {
  checkSheet(sheet);
  transaction([&] {
    const std::int64_t id = workbook(network, number);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        setCell(id, sheet, firstRow + static_cast<std::int32_t>(r), static_cast<std::int32_t>(c + 1),
                rows[r][c]);
  });
}

// Sheet and position are checked by setStored for each cell, and an empty value removes the cell
// at its place. One surrounding transaction lets neighbouring cells share a cached block instead
// of rewriting its record for each cell.
void ShiftStoreWriter::writeStoredRows(std::int64_t workbook, char sheet,
                                       const std::vector<std::vector<StoredValue>>& rows,
                                       std::int32_t firstRow) {
  transaction([&] {
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t c = 0; c < rows[i].size(); ++c)
        setStored(workbook, sheet, static_cast<std::int32_t>(firstRow + static_cast<std::int64_t>(i)),
                  static_cast<std::int32_t>(c + 1), rows[i][c]);
  });
}

std::int64_t ShiftStoreWriter::shiftChange(const std::string& network) {
  // Through negative numbers, so that UNIQUE (netz, nummer) holds after every statement.
  std::int64_t id = 0;
  transaction([&] {
    // The order matters: numbers 1, 2, 3 first become -1, -2, -3 and then 2, 3, 4, which leaves 1
    // free for the workbook created below. The shared transaction keeps other connections from
    // seeing the negative numbers.
    for (auto* stmt : {&impl_->negate, &impl_->shiftUp}) {
      sqlite::Use use(*stmt);
      impl_->bindText(*use, 1, network);
      impl_->done(*use);
    }
    id = workbook(network, 1);
  });
  return id;
}

bool ShiftStoreWriter::claimNetwork(const std::string&, std::string&) {
  return true;
}

}  // namespace vorel
