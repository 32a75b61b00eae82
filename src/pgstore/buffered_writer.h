#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "pgstore/pg_store.h"
#include "pgstore/store_choice.h"

// The writer of a server store as the programs use it. Cells are collected and written a row at a
// time, in a few statements per transaction instead of two per cell.
//
// With `keepThroughOutages` (a live recorder), each outermost transaction of cell writes and shift
// changes is kept as one step until the server has committed it. While the server cannot be
// reached, steps queue up in their order and commit() returns; each later commit tries to connect
// again, with growing pauses, and writes the queued steps, each in one transaction, in order. The
// workbook a queued shift change makes is known by a stand-in id until then; a stand-in whose
// shift change was rolled back is refused. A kept step reads its own cells and the queued ones from
// the writer, others from what the server has committed, outside any transaction of the step.
namespace vorel {

class BufferedServerWriter : public StoreWriter {
 public:
  // Connects now: raises kStoreCallFailed with the reason when it cannot.
  BufferedServerWriter(const std::string& conninfo, bool keepThroughOutages);
  ~BufferedServerWriter() override;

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
                  const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow) override;
  void writeStoredRows(std::int64_t workbook, char sheet, const std::vector<std::vector<StoredValue>>& rows,
                       std::int32_t firstRow) override;
  std::int64_t shiftChange(const std::string& network) override;
  // Claimed again on every new connection. A claim still held there by this writer's own earlier
  // session (a network that dropped while the server ran on) is taken back by ending that
  // session; one held by any other session is waited for, with the same pauses, for the claim
  // grace, and then raises.
  bool claimNetwork(const std::string& network, std::string& why) override;
  void setClaimGrace(std::chrono::milliseconds grace) { claimGrace_ = grace; }

  // Steps kept for the server (none without keepThroughOutages).
  std::size_t pendingSteps() const { return outbox_.size(); }
  bool connected() const;
  // Tries to write what is queued until `limit` has passed; true when nothing is left.
  bool drain(std::chrono::milliseconds limit);
  const std::string& serverName() const { return serverName_; }

 private:
  struct CellWrite {
    std::int64_t workbook;
    char sheet;
    std::int32_t row, column;
    StoredValue value;
  };
  struct ShiftChange {
    std::string network;
    std::int64_t standIn;
  };
  using Op = std::variant<CellWrite, ShiftChange>;
  struct Step {
    std::int64_t number;  // this writer's, recorded with the step so that a replay is known
    std::vector<Op> ops;
  };
  using CellKey = std::tuple<std::int64_t, char, std::int32_t, std::int32_t>;

  // Connected, with the queue written; `joinOpenTransaction` begins the open step's transaction on
  // the server.
  PgStoreWriter& server(bool joinOpenTransaction = true);
  bool tryConnect();
  // Writes the queued steps in order while the server takes them.
  void flushOutbox();
  void apply(const std::vector<Op>& ops);
  // A queued step the server had committed before its answer was lost: its shift changes' stand-ins
  // are resolved to the workbooks they made.
  void resolveWritten(const std::vector<Op>& ops);
  // Claims every claimed network again on the new connection: the first one held elsewhere.
  std::optional<std::string> refusedClaim();
  // Sends the open step's ops into the server's open transaction: what follows depends on them.
  void sendOpenStep();
  std::int64_t resolved(std::int64_t workbook) const;
  void rebuildOverlay();
  void connectionLost();

  std::string conninfo_, serverName_;
  std::string session_;  // unique to this writer: the application_name of each of its sessions
  bool keep_;
  std::unique_ptr<PgStoreWriter> w_;
  std::set<std::string> claims_;
  int depth_ = 0;
  bool serverTransaction_ = false;  // the open step began a transaction on the server
  bool replayable_ = true;          // the open step holds only what can be queued
  std::vector<Op> open_;
  std::deque<Step> outbox_;
  std::int64_t nextStep_ = 1;
  std::chrono::milliseconds claimGrace_{60000};
  std::optional<std::chrono::steady_clock::time_point> claimRefusedSince_;
  std::map<CellKey, StoredValue> overlay_;         // cells written but not yet on the server
  std::map<std::int64_t, std::int64_t> standIns_;  // of shift changes the server has applied
  std::set<std::int64_t> issued_;                  // stand-ins of shift changes not rolled back
  std::vector<std::int64_t> issuedInOpenStep_;
  std::int64_t nextStandIn_ = -1;
  std::chrono::steady_clock::time_point nextAttempt_{};
  std::chrono::milliseconds pause_{0};
};

}  // namespace vorel
