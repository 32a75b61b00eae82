/*
 * Wraps prepared SQLite statements in owning objects and turns the columns of the current row into
 * program values. A Statement owns the handle and throws through fail() when preparation fails. A
 * Use borrows that handle for one execution and must end before its Statement does, since it holds
 * only the raw pointer. The two column functions differ in how they treat integers.
 */
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/variant.h"
#include "shiftstore/shift_store.h"

// Small owners of SQLite handles, shared by the reader and the writer.
namespace vorel::sqlite {

inline constexpr int kBusyTimeoutMs = 3000;

[[noreturn]] inline void fail(std::int32_t number, const std::string& what) {
  throw RuntimeError(number, "shift store: " + what, kDatenquelleClass);
}

inline std::string message(sqlite3* db) {
  return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      // Copied before the next call, because SQLite may overwrite the text that sqlite3_errmsg
      // points to.
      const std::string why = message(db);
      // A throwing constructor never reaches the destructor, so the handle is released here.
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      fail(kStoreCallFailed, why);
    }
  }
  // Finalizing a null handle does nothing, which covers default-constructed and moved-from
  // objects.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept {
    // The previous handle passes to `other` and is finalized when that object ends.
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets and unbinds a cached statement however its use ends.
class Use {
 public:
  explicit Use(const Statement& s) : stmt_(s.get()) {}
  ~Use() {
    sqlite3_reset(stmt_);
    // A reset keeps the bound values, so they are cleared separately.
    sqlite3_clear_bindings(stmt_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

inline Variant columnVariant(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
      // 2147483647 stays an integer; 2147483648 becomes a double, which is exact only up to 2^53.
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
      return Variant(static_cast<double>(v));
    }
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      // The explicit length keeps embedded NUL bytes. It is asked for after sqlite3_column_text,
      // so it counts the bytes of the converted text.
      return Variant(std::string(text != nullptr ? text : "", sqlite3_column_bytes(stmt, column)));
    }
    default:
      return Variant();
  }
}

// Unlike columnVariant, keeps all 64 bits of an integer; NULL becomes monostate.
inline StoredValue columnStored(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text != nullptr ? text : "", sqlite3_column_bytes(stmt, column));
    }
    default:
      return std::monostate{};
  }
}

}  // namespace vorel::sqlite
