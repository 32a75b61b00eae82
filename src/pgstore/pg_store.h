#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/host.h"
#include "platform/variant.h"
#include "shiftstore/item_grammar.h"
#include "shiftstore/shift_store.h"
#include "shiftstore/store_writer.h"

// The data-acquisition component on a PostgreSQL server: the same workbooks, items and replies as
// the SQLite shift store, for a plant whose recorders write to one server and whose panels read
// from it. Shift changes are pushed to subscribers with LISTEN/NOTIFY.
namespace vorel {

namespace pgstore {
class Connection;
class ReaderLink;
}  // namespace pgstore

// True for a postgresql:// or postgres:// URI and for a libpq key=value string; a store named
// otherwise is a SQLite file.
bool namesServerStore(const std::string& store);

// The channel a network's changes are announced on: derived from a hash of the name, so that no
// name ever becomes part of a statement; the payload carries the name itself.
std::string notificationChannel(const std::string& network);

// A server that leaves reads without an answer again and again (each wait ends after the statement
// time-out plus 2 s, and a fresh connection stalls once more) counts as stalling once the waits
// that came to nothing add up to this limit without a pause of that length between two of them.
// Then creating an instance and reading fail at once with the cause, until the limit has passed
// without a stall: a reload against such a server ends within the limit plus one wait.
inline constexpr std::chrono::milliseconds kPgStallLimit{30'000};
// Sets the limit for every thread (tests use a shorter one); zero or less restores kPgStallLimit.
void setPgStallLimit(std::chrono::milliseconds limit);

// One instance of the component. Instances on one thread share one read-only connection per
// server; a connection found broken is replaced by the next instance created.
class PgStoreSource : public Datenquelle {
 public:
  // Connects (bounded by connect_timeout) unless this thread holds a sound connection already.
  // Raises 429 with the reason, naming the server without its password.
  PgStoreSource(const std::string& conninfo, TimerService& timers);
  ~PgStoreSource() override;
  PgStoreSource(const PgStoreSource&) = delete;
  PgStoreSource& operator=(const PgStoreSource&) = delete;

  // Listens on the network's channel and checks on the host's timer, without a query while
  // nothing is announced: OnNewData follows on the first tick and then once per change of the
  // watched cells. A lost connection is made anew without waiting, and the cells are read again.
  // Where the server refuses LISTEN (a read replica), the cells are read on every tick.
  void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) override;
  void Abmelden() override;
  // Answers a CellArray (column, row) from the range's first cell, read in one statement.
  void Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
             std::int32_t flags) override;

  bool subscribed() const { return timerId_ != 0; }

 private:
  void poll();
  bool reconnected();
  void startListening();
  void stopListening();

  std::string conninfo_;
  std::shared_ptr<pgstore::ReaderLink> link_;
  TimerService* timers_;
  int timerId_ = 0;
  ParsedItem watched_;
  std::string channel_;
  bool listening_ = false;
  bool firstTick_ = true;
  bool recheck_ = false;
  bool readEveryTick_ = false;
  std::uint64_t announced_ = 0;
  std::vector<StoredValue> snapshot_;
  std::unique_ptr<pgstore::Connection> reconnecting_;
};

// Registers the component for kDatenquelleClass in this thread's component registry. The timer
// service must outlive every instance created.
void registerPgStore(const std::string& conninfo, TimerService& timers);

// Closes this thread's cached connections (instances still alive keep theirs).
void closePgStoreConnections();

// The writer of a server store. Each commit that changed a network's cells announces it on the
// network's channel, in the same transaction.
class PgStoreWriter final : public StoreWriter {
 public:
  // Connects and creates the schema if the database holds none; refuses a database whose tables
  // belong to something else. A `sessionName` becomes the session's application_name: a writer
  // that knows it can later prove that a session is its own.
  explicit PgStoreWriter(const std::string& conninfo, const std::string& sessionName = {});
  ~PgStoreWriter() override;
  PgStoreWriter(const PgStoreWriter&) = delete;
  PgStoreWriter& operator=(const PgStoreWriter&) = delete;

  void beginTransaction() override;
  void commit() override;
  void rollback() override;

  std::int64_t workbook(const std::string& network, std::int32_t number) override;
  std::optional<std::int64_t> findWorkbook(const std::string& network, std::int32_t number) override;
  std::vector<WorkbookInfo> workbooks() override;

  void setStored(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                 const StoredValue& value) override;
  StoredValue cell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column) override;
  std::vector<StoredCell> cells(std::int64_t workbook, char sheet) override;
  void clearSheet(std::int64_t workbook, char sheet) override;
  void removeNetwork(const std::string& network) override;

  void writeSheet(const std::string& network, std::int32_t number, char sheet,
                  const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow = 1) override;
  // A few statements for any number of rows, where setStored costs two per cell.
  void writeStoredRows(std::int64_t workbook, char sheet, const std::vector<std::vector<StoredValue>>& rows,
                       std::int32_t firstRow = 1) override;

  // Cells of an existing workbook, later ones winning; an empty value removes its cell. A few
  // statements for any number of cells.
  void setStoredCells(std::int64_t workbook, char sheet, const std::vector<StoredCell>& cells);

  std::int64_t shiftChange(const std::string& network) override;

  // Claims the network for this writer's session: false while another session holds it. The
  // server releases it when the session ends, however the writer ends.
  bool claimNetwork(const std::string& network);
  bool claimNetwork(const std::string& network, std::string& why) override;
  // Inside a transaction: notes step `step` of the writer named `writer` as written in it. False
  // when that writer has written this step or a later one already (a commit whose answer was
  // lost), so the step must not be applied again.
  bool recordStep(const std::string& writer, std::int64_t step);
  // Ends the other session that holds the network's claim, when it is provably an earlier session
  // of this writer: the same user and the application_name `sessionName`. True when one ended.
  bool endStaleClaim(const std::string& network, const std::string& sessionName);
  // The connection was lost or closed after a time-out: this writer can do nothing more.
  bool connectionLost() const;
  // After a failure: whether the server still answers on this connection (a server shutting down
  // refuses statements before it closes the connection). Rolls back an open transaction.
  bool answers();

  // The server as reports name it.
  const std::string& serverName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorel
