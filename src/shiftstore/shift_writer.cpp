#include <cmath>

#include "shiftstore/shift_store.h"
#include "shiftstore/sqlite_util.h"
#include "shiftstore/store_schema.h"

namespace vorel {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS mappe ("
    " id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL, UNIQUE (netz, nummer));"
    "CREATE TABLE IF NOT EXISTS zelle ("
    " mappe INTEGER NOT NULL REFERENCES mappe(id), blatt TEXT NOT NULL, zeile INTEGER NOT NULL,"
    " spalte INTEGER NOT NULL, wert, PRIMARY KEY (mappe, blatt, zeile, spalte)) WITHOUT ROWID;";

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

void checkSheet(char blatt) {
  if (blatt != 't' && blatt != 'd') sqlite::fail(err::kInvalidCall, std::string("no sheet '") + blatt + "'");
}

}  // namespace

struct ShiftStoreWriter::Impl {
  std::string file;
  sqlite3* db = nullptr;
  int depth = 0;
  sqlite::Statement findBook, insertBook, listBooks, putCell, dropCell, getCell, sheetCells, clearCells;
  sqlite::Statement negate, shiftUp, dropNetworkCells, dropNetworkBooks;

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string why = error != nullptr ? error : sqlite::message(db);
      sqlite3_free(error);
      sqlite::fail(kStoreCallFailed, file + ": " + why);
    }
  }
  void done(sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) sqlite::fail(kStoreCallFailed, file + ": " + sqlite::message(db));
  }
  bool row(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) sqlite::fail(kStoreCallFailed, file + ": " + sqlite::message(db));
    return false;
  }
  void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
};

ShiftStoreWriter::ShiftStoreWriter(const std::string& storeFile) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.file = storeFile;
  if (sqlite3_open_v2(storeFile.c_str(), &d.db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string why = sqlite::message(d.db);
    sqlite3_close(d.db);
    sqlite::fail(kStoreCallFailed, "cannot open " + storeFile + ": " + why);
  }
  try {
    sqlite3_busy_timeout(d.db, sqlite::kBusyTimeoutMs);
    sqlite3_extended_result_codes(d.db, 1);
    d.exec("PRAGMA journal_mode=WAL");
    d.exec("PRAGMA synchronous=NORMAL");
    d.exec("PRAGMA foreign_keys=ON");
    d.exec(kSchema);
    if (auto why = schema::problem(d.db, schema::markedLayout(d.db)))
      sqlite::fail(kStoreCallFailed, storeFile + ": " + *why);
    d.findBook = sqlite::Statement(d.db, "SELECT id FROM mappe WHERE netz = ?1 AND nummer = ?2");
    d.insertBook = sqlite::Statement(d.db, "INSERT INTO mappe (netz, nummer) VALUES (?1, ?2)");
    d.listBooks = sqlite::Statement(d.db, "SELECT id, netz, nummer FROM mappe ORDER BY netz, nummer");
    d.putCell = sqlite::Statement(d.db, "INSERT OR REPLACE INTO zelle VALUES (?1, ?2, ?3, ?4, ?5)");
    d.dropCell = sqlite::Statement(
        d.db, "DELETE FROM zelle WHERE mappe = ?1 AND blatt = ?2 AND zeile = ?3 AND spalte = ?4");
    d.getCell = sqlite::Statement(
        d.db, "SELECT wert FROM zelle WHERE mappe = ?1 AND blatt = ?2 AND zeile = ?3 AND spalte = ?4");
    d.sheetCells = sqlite::Statement(
        d.db, "SELECT zeile, spalte, wert FROM zelle WHERE mappe = ?1 AND blatt = ?2 ORDER BY zeile, spalte");
    d.clearCells = sqlite::Statement(d.db, "DELETE FROM zelle WHERE mappe = ?1 AND blatt = ?2");
    d.negate = sqlite::Statement(d.db, "UPDATE mappe SET nummer = -nummer WHERE netz = ?1 AND nummer > 0");
    d.shiftUp =
        sqlite::Statement(d.db, "UPDATE mappe SET nummer = 1 - nummer WHERE netz = ?1 AND nummer < 0");
    d.dropNetworkCells =
        sqlite::Statement(d.db, "DELETE FROM zelle WHERE mappe IN (SELECT id FROM mappe WHERE netz = ?1)");
    d.dropNetworkBooks = sqlite::Statement(d.db, "DELETE FROM mappe WHERE netz = ?1");
  } catch (...) {
    sqlite3* db = d.db;
    impl_.reset();  // the statements first, then the connection
    sqlite3_close(db);
    throw;
  }
}

ShiftStoreWriter::~ShiftStoreWriter() {
  if (!impl_) return;
  if (impl_->depth > 0) sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3* db = impl_->db;
  impl_.reset();
  sqlite3_close(db);
}

void ShiftStoreWriter::beginTransaction() {
  // IMMEDIATE takes the write lock at once, so a second writer waits here and not halfway.
  if (impl_->depth == 0) impl_->exec("BEGIN IMMEDIATE");
  ++impl_->depth;
}

void ShiftStoreWriter::commit() {
  if (impl_->depth == 0) return;
  if (impl_->depth == 1) {
    try {
      impl_->exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
  }
  --impl_->depth;
}

void ShiftStoreWriter::rollback() {
  if (impl_->depth == 0) return;
  impl_->depth = 0;
  sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<std::int64_t> ShiftStoreWriter::findWorkbook(const std::string& netz, std::int32_t nummer) {
  sqlite::Use use(impl_->findBook);
  impl_->bindText(*use, 1, netz);
  sqlite3_bind_int(*use, 2, nummer);
  if (!impl_->row(*use)) return std::nullopt;
  return sqlite3_column_int64(*use, 0);
}

std::int64_t ShiftStoreWriter::workbook(const std::string& netz, std::int32_t nummer) {
  if (auto id = findWorkbook(netz, nummer)) return *id;
  sqlite::Use use(impl_->insertBook);
  impl_->bindText(*use, 1, netz);
  sqlite3_bind_int(*use, 2, nummer);
  impl_->done(*use);
  return sqlite3_last_insert_rowid(impl_->db);
}

std::vector<WorkbookInfo> ShiftStoreWriter::workbooks() {
  std::vector<WorkbookInfo> all;
  sqlite::Use use(impl_->listBooks);
  while (impl_->row(*use)) {
    const auto* netz = reinterpret_cast<const char*>(sqlite3_column_text(*use, 1));
    all.push_back({sqlite3_column_int64(*use, 0), netz != nullptr ? netz : "",
                   static_cast<std::int32_t>(sqlite3_column_int64(*use, 2))});
  }
  return all;
}

void ShiftStoreWriter::setCell(std::int64_t workbook, char blatt, std::int32_t zeile, std::int32_t spalte,
                               const Variant& wert) {
  setStored(workbook, blatt, zeile, spalte, toStored(wert));
}

void ShiftStoreWriter::setStored(std::int64_t workbook, char blatt, std::int32_t zeile, std::int32_t spalte,
                                 const StoredValue& wert) {
  checkSheet(blatt);
  if (zeile < 1 || spalte < 1) sqlite::fail(err::kInvalidCall, "cell outside the sheet");
  Impl& d = *impl_;
  const bool remove = std::holds_alternative<std::monostate>(wert) ||
                      (std::holds_alternative<double>(wert) && std::isnan(std::get<double>(wert)));
  sqlite::Use use(remove ? d.dropCell : d.putCell);
  sqlite3_stmt* s = *use;
  sqlite3_bind_int64(s, 1, workbook);
  sqlite3_bind_text(s, 2, &blatt, 1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 3, zeile);
  sqlite3_bind_int(s, 4, spalte);
  if (!remove) {
    if (const auto* i = std::get_if<std::int64_t>(&wert)) sqlite3_bind_int64(s, 5, *i);
    if (const auto* r = std::get_if<double>(&wert)) sqlite3_bind_double(s, 5, *r);
    if (const auto* t = std::get_if<std::string>(&wert)) d.bindText(s, 5, *t);
  }
  d.done(s);
}

StoredValue ShiftStoreWriter::cell(std::int64_t workbook, char blatt, std::int32_t zeile,
                                   std::int32_t spalte) {
  checkSheet(blatt);
  sqlite::Use use(impl_->getCell);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &blatt, 1, SQLITE_TRANSIENT);
  sqlite3_bind_int(*use, 3, zeile);
  sqlite3_bind_int(*use, 4, spalte);
  if (!impl_->row(*use)) return std::monostate{};
  return sqlite::columnStored(*use, 0);
}

std::vector<StoredCell> ShiftStoreWriter::cells(std::int64_t workbook, char blatt) {
  checkSheet(blatt);
  std::vector<StoredCell> all;
  sqlite::Use use(impl_->sheetCells);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &blatt, 1, SQLITE_TRANSIENT);
  while (impl_->row(*use))
    all.push_back({sqlite3_column_int(*use, 0), sqlite3_column_int(*use, 1), sqlite::columnStored(*use, 2)});
  return all;
}

void ShiftStoreWriter::clearSheet(std::int64_t workbook, char blatt) {
  checkSheet(blatt);
  sqlite::Use use(impl_->clearCells);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &blatt, 1, SQLITE_TRANSIENT);
  impl_->done(*use);
}

void ShiftStoreWriter::removeNetwork(const std::string& netz) {
  transaction([&] {
    for (auto* stmt : {&impl_->dropNetworkCells, &impl_->dropNetworkBooks}) {
      sqlite::Use use(*stmt);
      impl_->bindText(*use, 1, netz);
      impl_->done(*use);
    }
  });
}

void ShiftStoreWriter::writeSheet(const std::string& netz, std::int32_t nummer, char blatt,
                                  const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow) {
  checkSheet(blatt);
  transaction([&] {
    const std::int64_t id = workbook(netz, nummer);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        setCell(id, blatt, firstRow + static_cast<std::int32_t>(r), static_cast<std::int32_t>(c + 1),
                rows[r][c]);
  });
}

std::int64_t ShiftStoreWriter::shiftChange(const std::string& netz) {
  // Through negative numbers, so that UNIQUE (netz, nummer) holds after every statement.
  std::int64_t id = 0;
  transaction([&] {
    for (auto* stmt : {&impl_->negate, &impl_->shiftUp}) {
      sqlite::Use use(*stmt);
      impl_->bindText(*use, 1, netz);
      impl_->done(*use);
    }
    id = workbook(netz, 1);
  });
  return id;
}

}  // namespace vorel
