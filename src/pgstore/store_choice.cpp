/*
 * Picks between two kinds of shift store by the form of the store's name and copies one store into
 * another. The registering, describing and opening functions all ask namesServerStore and then
 * hand over to the SQLite or the PostgreSQL side. Callers hold a StoreReader or StoreWriter and
 * need not know which kind is behind it. copyStore works on these interfaces alone: it clears the
 * target networks first, then rebuilds workbook after workbook from cells that must arrive in row
 * order.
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

class FileStoreReader : public StoreReader {
 public:
  explicit FileStoreReader(const std::string& store) : r_(store) {}
  std::vector<WorkbookInfo> workbooks() override { return r_.workbooks(); }
  std::vector<StoredCell> cells(std::int64_t id, char sheet, std::vector<std::string>& unusable) override {
    return r_.cells(id, sheet, unusable);
  }

 private:
  ShiftStoreReader r_;
};

class ServerStoreReader : public StoreReader {
 public:
  explicit ServerStoreReader(const std::string& store)
      : settings_(store, err::kCannotCreateComponent),
        c_(settings_, pgstore::Role::Reader, err::kCannotCreateComponent) {
    try {
      // One snapshot for everything read, as a file's reader sees the file.
      c_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      if (pgstore::checkLayout(c_) == pgstore::LayoutState::Absent)
        c_.fail("the database holds no shift store");
    } catch (const RuntimeError& e) {
      // Whatever code the failed step carried, the caller sees the one for a component that cannot
      // be created; description and source are kept.
      throw RuntimeError(err::kCannotCreateComponent, e.description(), e.source());
    }
  }
  std::vector<WorkbookInfo> workbooks() override {
    // COLLATE "C" sorts by bytes whatever the database's own collation, and keeps the workbooks of
    // a network adjacent, which copyStore relies on.
    pgstore::Result r =
        c_.exec("SELECT id, netz, nummer FROM mappe ORDER BY netz COLLATE \"C\", nummer", {}, true);
    std::vector<WorkbookInfo> all;
    for (int i = 0; i < r.rows(); ++i)
      all.push_back(
          {r.integer(i, 0), std::string(r.value(i, 1)), static_cast<std::int32_t>(r.integer(i, 2))});
    return all;
  }
  std::vector<StoredCell> cells(std::int64_t id, char sheet, std::vector<std::string>&) override {
    pgstore::Result r =
        c_.exec("SELECT zeile, werte FROM zeile WHERE mappe = $1 AND blatt = $2 ORDER BY zeile",
                pgstore::Params().integer(id).text(std::string(1, sheet)), true);
    std::vector<StoredCell> all;
    for (int i = 0; i < r.rows(); ++i) {
      const auto row = static_cast<std::int32_t>(r.integer(i, 0));
      std::vector<StoredValue> values = pgstore::decodeRow(r.value(i, 1));
      // A row is stored as one value list, so the position gives the column, counted from 1. Empty
      // places are dropped: row 3 holding {5, empty, 7} yields cells at columns 1 and 3.
      for (std::size_t c = 0; c < values.size(); ++c)
        if (!std::holds_alternative<std::monostate>(values[c]))
          all.push_back({row, static_cast<std::int32_t>(c + 1), std::move(values[c])});
    }
    return all;
  }

 private:
  // Must stay declared before c_, whose constructor takes it: members are initialized in
  // declaration order.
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

std::unique_ptr<StoreWriter> openStoreWriter(const std::string& store, bool keepThroughOutages) {
  // keepThroughOutages matters to the server writer alone; a file writer ignores it.
  if (namesServerStore(store)) return std::make_unique<BufferedServerWriter>(store, keepThroughOutages);
  return std::make_unique<ShiftStoreWriter>(store);
}

std::unique_ptr<StoreReader> openStoreReader(const std::string& store) {
  if (namesServerStore(store)) return std::make_unique<ServerStoreReader>(store);
  return std::make_unique<FileStoreReader>(store);
}

std::size_t copyStore(StoreReader& from, StoreWriter& to) {
  const std::vector<WorkbookInfo> books = from.workbooks();
  to.transaction([&] {
    std::string last;
    // All removals come before the first write, so no copied workbook is deleted again. Networks
    // that `from` does not hold stay untouched in `to`.
    for (const WorkbookInfo& book : books) {
      if (&book == &books.front() || book.network != last) to.removeNetwork(book.network);
      last = book.network;
    }
    for (const WorkbookInfo& book : books) {
      // The target gives the workbook its own id; book.id is valid in the source alone.
      const std::int64_t id = to.workbook(book.network, book.number);
      for (char sheet : {'t', 'd'}) {
        // In runs of nearby rows, so that cells far apart never make a long run of empty rows.
        std::vector<std::vector<StoredValue>> run;
        std::int32_t first = 0;
        auto flush = [&] {
          if (!run.empty()) to.writeStoredRows(id, sheet, run, first);
          run.clear();
        };
        std::vector<std::string> unusable;
        std::vector<StoredCell> cells = from.cells(book.id, sheet, unusable);
        if (!unusable.empty())
          throw RuntimeError(kStoreCallFailed, "shift store: not copied: " + unusable.front(),
                             kDatenquelleClass);
        for (StoredCell& c : cells) {
          // With rows 10 to 12 in the run, row 76 still joins it (66 < 3 + 64), while row 77
          // starts a new one.
          if (!run.empty() && c.row - first >= static_cast<std::int64_t>(run.size()) + kLongestGap) flush();
          if (run.empty()) first = c.row;
          // Needs cells in ascending row order; a row before `first` would give a negative
          // difference and, once cast, a huge index.
          const auto index = static_cast<std::size_t>(c.row - first);
          if (run.size() <= index) run.resize(index + 1);
          auto& row = run[index];
          // A row grows just to its last filled column; skipped columns keep a default
          // StoredValue.
          if (row.size() < static_cast<std::size_t>(c.column)) row.resize(static_cast<std::size_t>(c.column));
          row[static_cast<std::size_t>(c.column - 1)] = std::move(c.value);
        }
        // Writes the last run of the sheet, which no later cell would push out.
        flush();
      }
    }
  });
  return books.size();
}

}  // namespace vorel
