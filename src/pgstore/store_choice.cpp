#include "pgstore/store_choice.h"

#include <map>

#include "pgstore/buffered_writer.h"
#include "pgstore/pg_connection.h"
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
  Writer w_;
};

class FileStoreWriter : public WriterAdapter<ShiftStoreWriter> {
 public:
  using WriterAdapter::WriterAdapter;

  // Cell by cell: in one transaction that is SQLite's fast path anyway.
  void writeStoredRows(std::int64_t id, char blatt, const std::vector<std::vector<StoredValue>>& rows,
                       std::int32_t firstRow) override {
    transaction([&] {
      for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t c = 0; c < rows[i].size(); ++c)
          w_.setStored(id, blatt, static_cast<std::int32_t>(firstRow + static_cast<std::int64_t>(i)),
                       static_cast<std::int32_t>(c + 1), rows[i][c]);
    });
  }
  bool claimNetwork(const std::string&, std::string&) override { return true; }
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
  if (namesServerStore(store)) return std::make_unique<BufferedServerWriter>(store, keepThroughOutages);
  return std::make_unique<FileStoreWriter>(store);
}

std::size_t copyStore(StoreWriter& from, StoreWriter& to) {
  const std::vector<WorkbookInfo> books = from.workbooks();
  to.transaction([&] {
    std::string last;
    for (const WorkbookInfo& book : books) {
      if (&book == &books.front() || book.netz != last) to.removeNetwork(book.netz);
      last = book.netz;
    }
    for (const WorkbookInfo& book : books) {
      const std::int64_t id = to.workbook(book.netz, book.nummer);
      for (char blatt : {'t', 'd'}) {
        // In runs of nearby rows, so that cells far apart never make a long run of empty rows.
        std::vector<std::vector<StoredValue>> run;
        std::int32_t first = 0;
        auto flush = [&] {
          if (!run.empty()) to.writeStoredRows(id, blatt, run, first);
          run.clear();
        };
        for (StoredCell& c : from.cells(book.id, blatt)) {
          if (!run.empty() && c.zeile - first >= static_cast<std::int64_t>(run.size()) + kLongestGap) flush();
          if (run.empty()) first = c.zeile;
          const auto index = static_cast<std::size_t>(c.zeile - first);
          if (run.size() <= index) run.resize(index + 1);
          auto& row = run[index];
          if (row.size() < static_cast<std::size_t>(c.spalte)) row.resize(static_cast<std::size_t>(c.spalte));
          row[static_cast<std::size_t>(c.spalte - 1)] = std::move(c.wert);
        }
        flush();
      }
    }
  });
  return books.size();
}

}  // namespace vorel
