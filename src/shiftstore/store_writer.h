#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/variant.h"

// The write side of a shift store, whichever server or file holds it: the recorder, the import and
// copy tools and the tests fill a store through this one interface. Every failure raises a
// RuntimeError (kStoreCallFailed, 13 for a value no store holds) with the reason; an open
// transaction is rolled back when the writer is destroyed, so a failed run never leaves a
// half-written store.
namespace vorel {

// A cell value as a store holds it: NULL, INTEGER, REAL or TEXT.
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct WorkbookInfo {
  std::int64_t id = 0;
  std::string network;
  std::int32_t number = 0;  // 1 = the running shift
};

struct StoredCell {
  std::int32_t row = 0;     // 1-based
  std::int32_t column = 0;  // 1-based, A = 1
  StoredValue value;
};

// A value as a store keeps it: strings TEXT, integers and Booleans INTEGER, floating values and
// dates (as day numbers) REAL; an array raises 13.
StoredValue toStored(const Variant& v);

class StoreWriter {
 public:
  virtual ~StoreWriter() = default;

  // Transactions nest: only the outermost commit writes.
  virtual void beginTransaction() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Runs `work` in a transaction: committed when it returns, rolled back when it throws.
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

  // The workbook's id, created if absent.
  virtual std::int64_t workbook(const std::string& network, std::int32_t number) = 0;
  virtual std::optional<std::int64_t> findWorkbook(const std::string& network, std::int32_t number) = 0;
  // Ordered by network (byte order) and number.
  virtual std::vector<WorkbookInfo> workbooks() = 0;

  // An empty variant removes the cell; other values are stored as toStored makes them.
  void setCell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
               const Variant& value) {
    setStored(workbook, sheet, row, column, toStored(value));
  }
  virtual void setStored(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                         const StoredValue& value) = 0;
  virtual StoredValue cell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column) = 0;
  // The sheet's cells ordered by row and column (empty cells left out).
  virtual std::vector<StoredCell> cells(std::int64_t workbook, char sheet) = 0;
  virtual void clearSheet(std::int64_t workbook, char sheet) = 0;
  // Removes every workbook of the network.
  virtual void removeNetwork(const std::string& network) = 0;

  // Writes rows of cells from (firstRow, column A), in one transaction.
  virtual void writeSheet(const std::string& network, std::int32_t number, char sheet,
                          const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow = 1) = 0;
  // Stored values from (firstRow, column A) of an existing workbook: an empty value removes its
  // cell, cells beyond a row's length keep what they held.
  virtual void writeStoredRows(std::int64_t workbook, char sheet,
                               const std::vector<std::vector<StoredValue>>& rows,
                               std::int32_t firstRow = 1) = 0;

  // Renumbers the network's workbooks (1 becomes 2, ...) and adds a new, empty workbook 1, all in
  // one transaction; answers the new workbook's id.
  virtual std::int64_t shiftChange(const std::string& network) = 0;

  // Claims the network for this writer: false with the reason in `why` while another writer holds
  // it. A server claims per network, for the writer's session; a file is claimed as a whole by its
  // writer's lock file, so a file writer answers true here.
  virtual bool claimNetwork(const std::string& network, std::string& why) = 0;
};

}  // namespace vorel
