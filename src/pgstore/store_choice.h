#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/variant.h"
#include "shiftstore/shift_store.h"
#include "shiftstore/store_writer.h"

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
