/*
 * Compares the tables of an open SQLite database with fixed descriptions and returns the first
 * difference as text. problem() picks two descriptions by layout and hands each to tableProblem(),
 * which first asks what kind of object the name denotes, then reads its columns and checks type,
 * storage and key position. A statement that cannot be prepared throws instead, from the Statement
 * constructor. markedLayout() only reads the mark; the caller turns it into a layout.
 */
#include "shiftstore/store_schema.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "shiftstore/sqlite_util.h"

namespace vorel::schema {
namespace {

enum class Kind { Integer, Text, Any };

struct Column {
  const char* name;
  Kind kind;
  int keyPosition;  // 1-based position in the primary key, 0 outside it
};

struct Table {
  const char* name;
  std::vector<Column> columns;
};

const Table kMappe{"mappe",
                   {{"id", Kind::Integer, 1}, {"netz", Kind::Text, 0}, {"nummer", Kind::Integer, 0}}};
const Table kZelle{"zelle",
                   {{"mappe", Kind::Integer, 1},
                    {"blatt", Kind::Text, 2},
                    {"zeile", Kind::Integer, 3},
                    {"spalte", Kind::Integer, 4},
                    {"wert", Kind::Any, 0}}};

const Table kRowBlock{"row_block",
                      {{"mappe", Kind::Integer, 1},
                       {"blatt", Kind::Text, 2},
                       {"block", Kind::Integer, 3},
                       {"cells", Kind::Any, 0}}};

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The column affinity SQLite derives from a declared type.
const char* affinity(const std::string& declared) {
  const std::string t = upper(declared);
  // The order of the tests decides: "POINT" contains INT and so counts as INTEGER before any other
  // test sees it.
  if (t.find("INT") != std::string::npos) return "INTEGER";
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos)
    return "TEXT";
  if (t.empty() || t.find("BLOB") != std::string::npos) return "BLOB";
  if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
      t.find("DOUB") != std::string::npos)
    return "REAL";
  // Names such as "DECIMAL(10,2)" end here, and fits() accepts them for an Integer column.
  return "NUMERIC";
}

bool fits(Kind kind, const std::string& declared) {
  const std::string a = affinity(declared);
  switch (kind) {
    case Kind::Integer:
      // Only these turn a written "70" into the number 70, so that positions compare as numbers.
      return a == "INTEGER" || a == "NUMERIC";
    case Kind::Text:
      // Both keep a written "007" as text; a numeric affinity would store the number 7.
      return a == "TEXT" || a == "BLOB";
    case Kind::Any:
      return true;
  }
  return false;
}

std::string text(sqlite3_stmt* s, int column) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return t != nullptr ? t : "";
}

// Returns the first mismatch found, or nullopt when the table fits. SQLite errors while stepping
// come back as text too, so a caller cannot tell them from a mismatch by type.
std::optional<std::string> tableProblem(sqlite3* db, const Table& table) {
  {
    sqlite::Statement kind(
        db, "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE");
    // SQLITE_STATIC makes SQLite keep the pointer without copying; the names are string literals
    // and outlive the statement.
    sqlite3_bind_text(kind.get(), 1, table.name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(kind.get());
    // No row at all means the name does not exist; any code other than a row is an error.
    if (rc == SQLITE_DONE) return std::string("no table ") + table.name;
    if (rc != SQLITE_ROW) return sqlite::message(db);
    const std::string type = text(kind.get(), 0);
    if (type != "table") return std::string(table.name) + " is a " + type + ", not a table";
  }
  struct Found {
    std::string type;
    int key = 0;
    int hidden = 0;
  };
  std::vector<std::pair<std::string, Found>> found;
  {
    // table_xinfo also lists generated columns, so that one of these is named as computed rather
    // than missing.
    sqlite::Statement info(db, "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1)");
    sqlite3_bind_text(info.get(), 1, table.name, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
      found.push_back(
          {upper(text(info.get(), 0)),
           {text(info.get(), 1), sqlite3_column_int(info.get(), 2), sqlite3_column_int(info.get(), 3)}});
    if (rc != SQLITE_DONE) return sqlite::message(db);
  }
  for (const Column& column : table.columns) {
    const std::string where = std::string(table.name) + "." + column.name;
    auto it = std::find_if(found.begin(), found.end(),
                           [&](const auto& f) { return f.first == upper(column.name); });
    if (it == found.end()) return "no column " + where;
    const Found& f = it->second;
    if (f.hidden != 0) return "column " + where + " is computed, not stored";
    if (!fits(column.kind, f.type))
      return "column " + where + " is declared " + (f.type.empty() ? "without a type" : f.type) + ", not " +
             (column.kind == Kind::Integer ? "INTEGER" : "TEXT");
    // Both numbers count from 1, with 0 outside the key. With a key that starts (blatt, mappe),
    // mappe has position 2 instead of 1 and is refused.
    if (f.key != column.keyPosition)
      return column.keyPosition != 0 ? "column " + where + " is not part " +
                                           std::to_string(column.keyPosition) + " of the primary key"
                                     : "column " + where + " is part of the primary key";
  }
  // Additional columns are allowed, but not in the key. A fifth key column in zelle would pass the
  // loop above, and is caught here as 5 against 4.
  const auto keyColumns =
      std::count_if(found.begin(), found.end(), [](const auto& f) { return f.second.key != 0; });
  const auto documented = std::count_if(table.columns.begin(), table.columns.end(),
                                        [](const Column& c) { return c.keyPosition != 0; });
  if (keyColumns != documented) return std::string("the primary key of ") + table.name + " has other columns";
  return std::nullopt;
}

}  // namespace

int markedLayout(sqlite3* db) {
  sqlite::Statement version(db, "PRAGMA user_version");
  if (sqlite3_step(version.get()) != SQLITE_ROW) sqlite::fail(kStoreCallFailed, sqlite::message(db));
  return sqlite3_column_int(version.get(), 0);
}

std::optional<std::string> problem(sqlite3* db, int layout) {
  // Layout 0 passes as well and is checked like layout 1, against zelle.
  if (layout < 0 || layout > 2) return "unknown layout " + std::to_string(layout);
  for (const Table* table : {&kMappe, layout == 2 ? &kRowBlock : &kZelle})
    if (auto why = tableProblem(db, *table)) return why;
  return std::nullopt;
}

}  // namespace vorel::schema
