/*
 * Chooses between the PostgreSQL and the SQLite store by the form of the store's name, and gives
 * callers one writer and one reader interface for both. The file classes mostly forward to the
 * SQLite store, while the server reader runs its own queries inside one read-only transaction.
 * Copying uses the two interfaces alone, so it works between stores of either kind.
 */
#include "pgstore/store_choice.h"

#include <map>

#include "pgstore/buffered_writer.h"
#include "pgstore/cell_codec.h"
#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "pgstore/pg_store.h"
#include "platform/error.h"

namespace vorel {
namespace {

// Either writer behind the one interface; the methods they share forward unchanged.
template <class Writer>
class WriterAdapter : public StoreWriter {
 public:
  explicit WriterAdapter(const std::string& store) : w_(store) {}

  void beginTransaction() override { w_.beginTransaction(); }
  void commit() override { w_.commit(); }
  void rollback() override { w_.rollback(); }
  std::int64_t workbook(const std::string& netz, std::int32_t nummer) override {
    return w_.workbook(netz, nummer);
  }
  std::optional<std::int64_t> findWorkbook(const std::string& netz, std::int32_t nummer) override {
    return w_.findWorkbook(netz, nummer);
  }
  std::vector<WorkbookInfo> workbooks() override { return w_.workbooks(); }
  void setCell(std::int64_t id, char blatt, std::int32_t zeile, std::int32_t spalte,
               const Variant& v) override {
    w_.setCell(id, blatt, zeile, spalte, v);
  }
  void setStored(std::int64_t id, char blatt, std::int32_t zeile, std::int32_t spalte,
                 const StoredValue& v) override {
    w_.setStored(id, blatt, zeile, spalte, v);
  }
  StoredValue cell(std::int64_t id, char blatt, std::int32_t zeile, std::int32_t spalte) override {
    return w_.cell(id, blatt, zeile, spalte);
  }
  std::vector<StoredCell> cells(std::int64_t id, char blatt) override { return w_.cells(id, blatt); }
  void clearSheet(std::int64_t id, char blatt) override { w_.clearSheet(id, blatt); }
  void removeNetwork(const std::string& netz) override { w_.removeNetwork(netz); }
  void writeSheet(const std::string& netz, std::int32_t nummer, char blatt,
                  const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow) override {
    w_.writeSheet(netz, nummer, blatt, rows, firstRow);
  }
  std::int64_t shiftChange(const std::string& netz) override { return w_.shiftChange(netz); }

 protected:
  // Protected, because derived classes need it for writeStoredRows and claimNetwork, which this
  // template leaves abstract.
  Writer w_;
};

class FileStoreWriter : public WriterAdapter<ShiftStoreWriter> {
 public:
  using WriterAdapter::WriterAdapter;

  // Cell by cell: in one transaction that is SQLite's fast path anyway.
  void writeStoredRows(std::int64_t id, char blatt, const std::vector<std::vector<StoredValue>>& rows,
                       std::int32_t firstRow) override {
    // Makes the rows one unit: an error in any cell rolls back those already written.
    transaction([&] {
      // Position (0, 0) lands in firstRow, column 1. Empty values are passed on as well, since
      // they have to remove their cells.
      for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t c = 0; c < rows[i].size(); ++c)
          w_.setStored(id, blatt, static_cast<std::int32_t>(firstRow + static_cast<std::int64_t>(i)),
                       static_cast<std::int32_t>(c + 1), rows[i][c]);
    });
  }
  bool claimNetwork(const std::string&, std::string&) override { return true; }
};

class FileStoreReader : public StoreReader {
 public:
  explicit FileStoreReader(const std::string& store) : r_(store) {}
  std::vector<WorkbookInfo> workbooks() override { return r_.workbooks(); }
  std::vector<StoredCell> cells(std::int64_t id, char blatt, std::vector<std::string>& unusable) override {
    return r_.cells(id, blatt, unusable);
  }

 private:
  ShiftStoreReader r_;
};

// The transaction begun in the constructor stays open for the reader's whole life and ends with
// the connection. Changes that writers commit meanwhile do not show. c_ is built from settings_,
// so their order matters.
class ServerStoreReader : public StoreReader {
 public:
  explicit ServerStoreReader(const std::string& store)
      : settings_(store, err::kCannotCreateComponent),
        c_(settings_, pgstore::Role::Reader, err::kCannotCreateComponent) {
    try {
      // One snapshot for everything read, as a file's reader sees the file.
      c_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      // Only a missing layout is refused. An older one is not upgraded here, as the transaction is
      // read-only.
      if (pgstore::checkLayout(c_) == pgstore::LayoutState::Absent)
        c_.fail("the database holds no shift store");
    } catch (const RuntimeError& e) {
      // Gives failures of these first queries the same error code that the connection itself was
      // opened with, so callers see one code for a store that cannot be opened.
      throw RuntimeError(err::kCannotCreateComponent, e.description(), e.source());
    }
  }
  std::vector<WorkbookInfo> workbooks() override {
    pgstore::Result r =
        c_.exec("SELECT id, netz, nummer FROM mappe ORDER BY netz COLLATE \"C\", nummer", {}, true);
    std::vector<WorkbookInfo> all;
    for (int i = 0; i < r.rows(); ++i)
      all.push_back(
          {r.integer(i, 0), std::string(r.value(i, 1)), static_cast<std::int32_t>(r.integer(i, 2))});
    return all;
  }
  // Never adds to the list of unusable cells, whose parameter is unnamed here.
  std::vector<StoredCell> cells(std::int64_t id, char blatt, std::vector<std::string>&) override {
    pgstore::Result r =
        c_.exec("SELECT zeile, werte FROM zeile WHERE mappe = $1 AND blatt = $2 ORDER BY zeile",
                pgstore::Params().integer(id).text(std::string(1, blatt)), true);
    std::vector<StoredCell> all;
    for (int i = 0; i < r.rows(); ++i) {
      const auto zeile = static_cast<std::int32_t>(r.integer(i, 0));
      std::vector<StoredValue> row = pgstore::decodeRow(r.value(i, 1));
      // Empty values are only gaps between filled columns and are left out.
      for (std::size_t c = 0; c < row.size(); ++c)
        if (!std::holds_alternative<std::monostate>(row[c]))
          all.push_back({zeile, static_cast<std::int32_t>(c + 1), std::move(row[c])});
    }
    return all;
  }

 private:
  pgstore::ConnectionSettings settings_;
  pgstore::Connection c_;
};

// Empty rows a copied run may hold before the next row starts a run of its own.
constexpr std::int64_t kLongestGap = 64;

}  // namespace

void registerStore(const std::string& store, TimerService& timers) {
  if (namesServerStore(store)) {
    registerPgStore(store, timers);
  } else {
    registerShiftStore(store, timers);
  }
}

void closeStoreConnections() {
  closeShiftStoreConnections();
  closePgStoreConnections();
}

std::string describeStore(const std::string& store) {
  if (!namesServerStore(store)) return store;
  try {
    return "server \"" + pgstore::ConnectionSettings(store, kStoreCallFailed).serverName() + "\"";
  } catch (const RuntimeError&) {
    // What libpq cannot read may still hold a password: none of it is shown.
    return "a server address that cannot be read";
  }
}

// A file writer has no use for keepThroughOutages, so the flag is dropped for it.
std::unique_ptr<StoreWriter> openStoreWriter(const std::string& store, bool keepThroughOutages) {
  if (namesServerStore(store)) return std::make_unique<BufferedServerWriter>(store, keepThroughOutages);
  return std::make_unique<FileStoreWriter>(store);
}

std::unique_ptr<StoreReader> openStoreReader(const std::string& store) {
  if (namesServerStore(store)) return std::make_unique<ServerStoreReader>(store);
  return std::make_unique<FileStoreReader>(store);
}

// First removes each network about to be copied, then writes its workbooks anew. Networks that
// only the target holds stay as they are. Any error rolls back the removals too.
std::size_t copyStore(StoreReader& from, StoreWriter& to) {
  const std::vector<WorkbookInfo> books = from.workbooks();
  to.transaction([&] {
    std::string last;
    for (const WorkbookInfo& book : books) {
      // Relies on the list being ordered by network: for A, A, B it removes A once and B once. The
      // test for the first book is needed because last starts empty and would equal an empty
      // network name.
      if (&book == &books.front() || book.netz != last) to.removeNetwork(book.netz);
      last = book.netz;
    }
    for (const WorkbookInfo& book : books) {
      // The target gives its own ids, so cells are read with book.id and written with id.
      const std::int64_t id = to.workbook(book.netz, book.nummer);
      for (char blatt : {'t', 'd'}) {
        // In runs of nearby rows, so that cells far apart never make a long run of empty rows.
        std::vector<std::vector<StoredValue>> run;
        // Sheet row that run[0] stands for; valid only while the run is not empty.
        std::int32_t first = 0;
        auto flush = [&] {
          if (!run.empty()) to.writeStoredRows(id, blatt, run, first);
          run.clear();
        };
        std::vector<std::string> unusable;
        std::vector<StoredCell> cells = from.cells(book.id, blatt, unusable);
        // Checked before this sheet is written. The error leaves the transaction, so the target
        // gets its old networks back.
        if (!unusable.empty())
          throw RuntimeError(kStoreCallFailed, "shift store: not copied: " + unusable.front(),
                             kDatenquelleClass);
        for (StoredCell& c : cells) {
          // With first = 10 and rows 10 to 12 in the run, the limit is 3 + 64 = 67: row 76 lies 66
          // after the first and still joins, row 77 lies 67 after it and starts a new run.
          if (!run.empty() && c.zeile - first >= static_cast<std::int64_t>(run.size()) + kLongestGap) flush();
          if (run.empty()) first = c.zeile;
          // Cells arrive ordered by row, so this is never negative.
          const auto index = static_cast<std::size_t>(c.zeile - first);
          // Rows skipped within a run become empty vectors, which hold no values to write.
          if (run.size() <= index) run.resize(index + 1);
          auto& row = run[index];
          if (row.size() < static_cast<std::size_t>(c.spalte)) row.resize(static_cast<std::size_t>(c.spalte));
          row[static_cast<std::size_t>(c.spalte - 1)] = std::move(c.wert);
        }
        // The loop writes a run only when a distant row follows, so the last one is still waiting
        // here.
        flush();
      }
    }
  });
  // Counts workbooks, not networks: two workbooks of one network give 2.
  return books.size();
}

}  // namespace vorel
