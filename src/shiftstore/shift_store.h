#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/components.h"
#include "platform/host.h"
#include "platform/variant.h"
#include "shiftstore/item_grammar.h"
#include "shiftstore/store_writer.h"

// The data-acquisition component on a shift store: one SQLite file (WAL) with one workbook per
// recorded shift, written by a recorder and read by any number of panels at the same time.
namespace vorel {

// Error numbers of the store: a bad item is an invalid argument, everything else a failed call.
inline constexpr std::int32_t kStoreCallFailed = 440;
// Larger ranges are refused rather than answered.
inline constexpr std::int64_t kMaxCellsPerRead = 1000000;

class ReaderConnection;

// One instance of the component. Creating it is cheap: instances on one thread share one
// read-only connection per store file.
class ShiftStoreSource : public Datenquelle {
 public:
  // Raises 429 with the reason when the store is missing, not SQLite or damaged.
  ShiftStoreSource(const std::string& storeFile, TimerService& timers);
  ~ShiftStoreSource() override;
  ShiftStoreSource(const ShiftStoreSource&) = delete;
  ShiftStoreSource& operator=(const ShiftStoreSource&) = delete;

  // Watches the item's cells every rateMs through the host's timer: OnNewData follows on the
  // first tick and then once per change. A new Anmelden replaces the previous subscription.
  void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) override;
  void Abmelden() override;
  // Answers a CellArray (column, row) from the range's first cell.
  void Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
             std::int32_t flags) override;

  bool subscribed() const { return timerId_ != 0; }

 private:
  void poll();
  // The watched cells now; false when the store cannot be read this time.
  bool readWatched(std::vector<StoredValue>& now);

  std::shared_ptr<ReaderConnection> connection_;
  TimerService* timers_;
  int timerId_ = 0;
  ParsedItem watched_;
  bool firstTick_ = true;
  std::vector<StoredValue> snapshot_;
  bool subscribedKnown_ = false;  // the snapshot holds the cells as they were on subscribing
  std::uint64_t subscription_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed
};

// Registers the component for kDatenquelleClass in this thread's component registry. The timer
// service must outlive every instance created.
void registerShiftStore(const std::string& storeFile, TimerService& timers);

// Closes this thread's cached read-only connections (instances still alive keep theirs).
void closeShiftStoreConnections();

// The longest a single read may take before it fails (10 s unless set); a read beyond it is a
// failed call, so that no file can hold a reader forever.
void setShiftStoreReadLimit(std::chrono::milliseconds limit);

// Read-only access for tools (export and the like): opening and reading never change the file.
class ShiftStoreReader {
 public:
  // Raises 429 with the reason when the file cannot be opened or holds no usable store.
  explicit ShiftStoreReader(const std::string& storeFile);
  ~ShiftStoreReader();
  ShiftStoreReader(const ShiftStoreReader&) = delete;
  ShiftStoreReader& operator=(const ShiftStoreReader&) = delete;

  // All workbooks ordered by network and number.
  std::vector<WorkbookInfo> workbooks();
  // The sheet's cells ordered by row and column. A stored cell whose position is no cell of a
  // sheet (not a whole number from 1 to 2147483647) is described in `unusable` instead.
  std::vector<StoredCell> cells(std::int64_t workbook, char sheet, std::vector<std::string>& unusable);
  // The layout the file holds now: 1 or 2.
  int layout();

 private:
  std::unique_ptr<ReaderConnection> connection_;
};

// The writer of a SQLite store.
class ShiftStoreWriter final : public StoreWriter {
 public:
  // Opens or creates the store (WAL). A new store is made in layout 2; a store of layout 1 is
  // written in layout 1 until it is migrated.
  explicit ShiftStoreWriter(const std::string& storeFile);
  ~ShiftStoreWriter() override;
  ShiftStoreWriter(const ShiftStoreWriter&) = delete;
  ShiftStoreWriter& operator=(const ShiftStoreWriter&) = delete;

  // The layout the store is written in: 1 or 2.
  int layout() const;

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
  // Cell by cell: inside one transaction that is SQLite's fast path anyway.
  void writeStoredRows(std::int64_t workbook, char sheet, const std::vector<std::vector<StoredValue>>& rows,
                       std::int32_t firstRow = 1) override;

  std::int64_t shiftChange(const std::string& network) override;

  // The file's lock file claims every network at once.
  bool claimNetwork(const std::string& network, std::string& why) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct MigrationResult {
  std::int64_t cells = 0;
  std::int64_t blocks = 0;
  bool compacted = false;      // rewritten into a new store's page size, the old table's pages given back
  std::string rewriteProblem;  // why the rewrite failed, other than another connection having it open
};

// Converts a store of layout 1 to layout 2 in one transaction: readers see the one layout or the
// other, and a migration that fails or is cut short leaves the store as it was. Raises
// kStoreCallFailed with the reason (a store in layout 2 already, a cell at a position no sheet has).
// After the commit, a store no other connection has open is rewritten into a new store's page size;
// a rewrite that fails for another reason (a full disk) leaves the store whole in layout 2 and
// names the reason in rewriteProblem.
MigrationResult migrateToLayout2(const std::string& storeFile);

}  // namespace vorel
