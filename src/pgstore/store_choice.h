#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/variant.h"
#include "shiftstore/shift_store.h"

// A store named as the tools and hosts take it: a server address (see namesServerStore) selects
// the PostgreSQL store, anything else names a SQLite file. Every program chooses through here.
namespace vorel {

// Registers the data-acquisition component for the store in this thread's registry.
void registerStore(const std::string& store, TimerService& timers);

// Closes this thread's cached read connections of both stores.
void closeStoreConnections();

// The store as messages may name it: a file's path, or the server by host, port, database and
// user, never a password.
std::string describeStore(const std::string& store);

// The write side of either store, as the tools use it. Failures raise RuntimeError
// (kStoreCallFailed) with the reason.
class StoreWriter {
 public:
  virtual ~StoreWriter() = default;

  // Transactions nest: only the outermost commit writes.
  virtual void beginTransaction() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  template <class Work>
  void transaction(Work&& work) {
    beginTransaction();
    try {
      work();
    } catch (...) {
      rollback();
      throw;
    }
    commit();
  }

  virtual std::int64_t workbook(const std::string& network, std::int32_t number) = 0;
  virtual std::optional<std::int64_t> findWorkbook(const std::string& network, std::int32_t number) = 0;
  // Ordered by network (byte order) and number.
  virtual std::vector<WorkbookInfo> workbooks() = 0;

  virtual void setCell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                       const Variant& value) = 0;
  virtual void setStored(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                         const StoredValue& value) = 0;
  virtual StoredValue cell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column) = 0;
  // Ordered by row and column.
  virtual std::vector<StoredCell> cells(std::int64_t workbook, char sheet) = 0;
  virtual void clearSheet(std::int64_t workbook, char sheet) = 0;
  virtual void removeNetwork(const std::string& network) = 0;
  virtual void writeSheet(const std::string& network, std::int32_t number, char sheet,
                          const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow = 1) = 0;
  // Stored values from (firstRow, column A); an empty value removes its cell.
  virtual void writeStoredRows(std::int64_t workbook, char sheet,
                               const std::vector<std::vector<StoredValue>>& rows,
                               std::int32_t firstRow = 1) = 0;
  virtual std::int64_t shiftChange(const std::string& network) = 0;

  // Claims the network for this writer: false with the reason in `why` while another writer holds
  // it. A server claims per network, for the writer's session; a file is claimed as a whole by its
  // writer's lock file, so a file writer answers true here.
  virtual bool claimNetwork(const std::string& network, std::string& why) = 0;
};

// Opens (and creates where absent) the store for writing. A server writer keeps what it could not
// write and writes it once the server is back with `keepThroughOutages` (see buffered_writer.h).
std::unique_ptr<StoreWriter> openStoreWriter(const std::string& store, bool keepThroughOutages = false);

// The read side for tools (export and the like): opening and reading never change the store, and
// a server is read in one snapshot.
class StoreReader {
 public:
  virtual ~StoreReader() = default;
  // Ordered by network (byte order) and number.
  virtual std::vector<WorkbookInfo> workbooks() = 0;
  // Ordered by row and column; a stored cell that is no cell of a sheet is described in `unusable`.
  virtual std::vector<StoredCell> cells(std::int64_t workbook, char sheet,
                                        std::vector<std::string>& unusable) = 0;
};

// Raises 429 with the reason when the store cannot be opened or holds no shift store.
std::unique_ptr<StoreReader> openStoreReader(const std::string& store);

// Replaces the networks of `from` in `to` by copies of their workbooks, cell for cell and type for
// type, in one transaction of `to`. A cell `from` holds that is no cell of a sheet refuses the
// copy. Answers the number of workbooks copied.
std::size_t copyStore(StoreReader& from, StoreWriter& to);

}  // namespace vorel
