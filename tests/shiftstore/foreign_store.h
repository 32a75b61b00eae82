#pragma once
// Store files made by hand, as another program or a damaged disk leaves them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace vorel::testing {

// Runs the SQL on a new or existing file; fails the test with SQLite's message.
inline void runSql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string why = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why << "\n" << sql;
}

// The documented tables, as a program other than ours might write them.
inline constexpr const char* kDocumentedSchema =
    "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL,"
    " UNIQUE (netz, nummer));"
    "CREATE TABLE zelle (mappe INTEGER NOT NULL REFERENCES mappe(id), blatt TEXT NOT NULL,"
    " zeile INTEGER NOT NULL, spalte INTEGER NOT NULL, wert,"
    " PRIMARY KEY (mappe, blatt, zeile, spalte)) WITHOUT ROWID;";

}  // namespace vorel::testing
