#pragma once
// The two shift stores behind one small factory, so that one table of behaviours runs against
// both: a SQLite file of either layout in a scratch folder, or a fresh database on this process's
// throwaway server. Each hands out its own writer behind the one StoreWriter interface.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "pgstore/pg_store.h"
#include "platform/registry.h"
#include "shiftstore/shift_store.h"
#include "shiftstore/store_fixture.h"
#include "support/manual_timers.h"
#include "support/pg_server.h"

namespace vorel::testing {

// This process's server, made on first use and removed at exit; null with the reason when it
// cannot be had.
inline PgServer* sharedPgServer(std::string& why) {
  static std::string failure;
  static std::unique_ptr<PgServer> server = [] {
    auto s = std::make_unique<PgServer>();
    if (!s->create(failure)) s.reset();
    return s;
  }();
  why = failure;
  return server.get();
}

// Skips the test only where no server binaries are installed; any other failure to start fails.
#define VOREL_REQUIRE_PG_SERVER(server)                                                           \
  do {                                                                                            \
    if (::vorel::testing::PgServer::binDir().empty())                                             \
      GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)"; \
    std::string why_;                                                                             \
    server = ::vorel::testing::sharedPgServer(why_);                                              \
    ASSERT_NE(server, nullptr) << why_;                                                           \
  } while (0)

// One empty store of either kind.
class TestStore {
 public:
  virtual ~TestStore() = default;
  // The store's name as the tools take it: a file or a connection string.
  virtual const std::string& name() const = 0;
  virtual std::unique_ptr<StoreWriter> writer() = 0;
  virtual void registerSource(TimerService& timers) = 0;
  virtual void closeConnections() = 0;
};

class SqliteTestStore : public TestStore {
 public:
  // An empty store of the layout (1 or 2), which the writers keep to.
  explicit SqliteTestStore(int layout = 2) {
    std::string pattern = (std::filesystem::temp_directory_path() / "shiftstore-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    file_ = (dir_ / "store.db").string();
    makeEmptyStore(file_, layout);
  }
  ~SqliteTestStore() override {
    closeShiftStoreConnections();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& name() const override { return file_; }
  std::unique_ptr<StoreWriter> writer() override { return std::make_unique<ShiftStoreWriter>(file_); }
  void registerSource(TimerService& timers) override { registerShiftStore(file_, timers); }
  void closeConnections() override { closeShiftStoreConnections(); }

 private:
  std::filesystem::path dir_;
  std::string file_;
};

class PgTestStore : public TestStore {
 public:
  PgTestStore(PgServer& server, bool asUri) : server_(server) {
    database_ = server.createDatabase();
    conninfo_ = asUri ? server.uri(database_) : server.conninfo(database_);
    PgStoreWriter create(conninfo_);
  }
  ~PgTestStore() override {
    closePgStoreConnections();
    server_.sql("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
  }
  const std::string& name() const override { return conninfo_; }
  const std::string& database() const { return database_; }
  std::unique_ptr<StoreWriter> writer() override { return std::make_unique<PgStoreWriter>(conninfo_); }
  void registerSource(TimerService& timers) override { registerPgStore(conninfo_, timers); }
  void closeConnections() override { closePgStoreConnections(); }

 private:
  PgServer& server_;
  std::string database_, conninfo_;
};

// Ticks until `expected` notifications have come (a server pushes them a moment after the
// commit), then a little longer to see any that should not come; answers how many came.
inline int settle(ManualTimers& timers, const int& notifications, int expected) {
  using namespace std::chrono;
  const int before = notifications;
  const auto deadline = steady_clock::now() + seconds(5);
  while (notifications - before < expected && steady_clock::now() < deadline) {
    timers.tick();
    std::this_thread::sleep_for(milliseconds(1));
  }
  for (int i = 0; i < 15; ++i) {
    timers.tick();
    std::this_thread::sleep_for(milliseconds(2));
  }
  return notifications - before;
}

}  // namespace vorel::testing
