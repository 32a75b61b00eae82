#include "reader_litter.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "pgstore/pg_store.h"

namespace trendrecorder {

namespace {

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

ReaderLitter::ReaderLitter(std::string store) : store_(std::move(store)) {
  if (vorel::namesServerStore(store_)) return;
  // SQLite keeps the log beside the file a symbolic link leads to.
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(store_, ec);
  if (ec) return;
  store_ = file.string();
  tidy_ = !exists(store_ + "-wal") && !exists(store_ + "-shm");
}

ReaderLitter::~ReaderLitter() {
  if (!tidy_ || !exists(store_ + "-shm")) return;
  std::error_code ec;
  if (std::filesystem::file_size(store_ + "-wal", ec) != 0 || ec) return;
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_CREATE: a store removed meanwhile is not made again.
  if (sqlite3_open_v2(store_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    // A read opens the log, so that closing the connection may remove it.
    sqlite3_exec(db, "PRAGMA user_version", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

}  // namespace trendrecorder
