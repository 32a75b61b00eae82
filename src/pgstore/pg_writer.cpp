/*
 * Writes cells to a PostgreSQL store that keeps one packed record per sheet row, so changing a
 * cell means reading its row, altering the decoded values and writing the row back. Writes check
 * their arguments, run inside transaction() and note the network they touch in Impl::changed. The
 * outermost commit() turns those notes into notifications, while rollback() drops them. heldRows
 * and putRows carry the bulk writes in a few statements, and setStored handles a single row. The
 * constructor settles the schema before it prepares the statements, because these name its tables.
 * Network claims are session locks and stand apart from transactions.
 */
#include <cassert>
#include <cmath>
#include <map>

#include "pgstore/cell_codec.h"
#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "pgstore/pg_store.h"

namespace vorel {
namespace {

using pgstore::Params;
using pgstore::Result;

// Rows per statement when a sheet is written: well below the protocol's 65535 parameters.
constexpr std::size_t kRowsPerInsert = 1000;
// Serialises schema creation between writers that start at the same moment.
constexpr const char* kSchemaLockKey = "7421356092";

// NaN counts as empty just like monostate, so writing NaN removes a cell instead of storing a
// number.
bool isEmpty(const StoredValue& v) {
  return std::holds_alternative<std::monostate>(v) ||
         (std::holds_alternative<double>(v) && std::isnan(std::get<double>(v)));
}

[[noreturn]] void refuse(const std::string& what) {
  throw RuntimeError(err::kInvalidCall, "shift store: " + what, kDatenquelleClass);
}

// Text parameters end at a NUL byte: such a name would stand for a shorter one.
void checkNetwork(const std::string& network) {
  if (network.find('\0') != std::string::npos) refuse("a network name with a NUL byte");
}

// Sheets are told apart by one character, which goes into the blatt column as a text of length
// one.
void checkSheet(char sheet) {
  if (sheet != 't' && sheet != 'd') refuse(std::string("no sheet '") + sheet + "'");
}

}  // namespace

struct PgStoreWriter::Impl {
  // Must stay declared before c: members are initialised in this order, and the connection is
  // built from the settings.
  pgstore::ConnectionSettings settings;
  std::unique_ptr<pgstore::Connection> c;
  // Number of open beginTransaction calls. The step from 0 to 1 sends BEGIN and the step from 1 to
  // 0 sends COMMIT; the levels between cost no statement.
  int depth = 0;
  std::set<std::string> changed;  // networks whose cells the open transaction changed
  // Caches the network name for a workbook id, so that marking a change needs no query each time.
  // A shift change alters a workbook's number but not its id or network, so entries stay valid
  // across it.
  std::map<std::int64_t, std::string> networkOf;

  bool stepsPruned = false;

  Impl(const std::string& conninfo, const std::string& sessionName)
      : settings(named(pgstore::ConnectionSettings(conninfo, kStoreCallFailed), sessionName)),
        c(std::make_unique<pgstore::Connection>(settings, pgstore::Role::Writer, kStoreCallFailed)) {}

  // Without a session name, any application_name given in the connection string stays in force.
  static pgstore::ConnectionSettings named(pgstore::ConnectionSettings s, const std::string& sessionName) {
    if (!sessionName.empty()) s.set("application_name", sessionName);
    return s;
  }

  void prepareAll() {
    c->prepare("find_book", "SELECT id FROM mappe WHERE netz = $1 AND nummer = $2");
    c->prepare("insert_book", "INSERT INTO mappe (netz, nummer) VALUES ($1, $2) RETURNING id");
    c->prepare("list_books", "SELECT id, netz, nummer FROM mappe ORDER BY netz COLLATE \"C\", nummer");
    c->prepare("network_of", "SELECT netz FROM mappe WHERE id = $1");
    // FOR UPDATE keeps the row locked until the transaction ends. Otherwise two writers changing
    // different cells of one row could each write back the whole record and lose the other's cell.
    c->prepare("row_for_update",
               "SELECT werte FROM zeile WHERE mappe = $1 AND blatt = $2 AND zeile = $3 FOR UPDATE");
    c->prepare("row", "SELECT werte FROM zeile WHERE mappe = $1 AND blatt = $2 AND zeile = $3");
    c->prepare("put_row",
               "INSERT INTO zeile (mappe, blatt, zeile, werte) VALUES ($1, $2, $3, $4)"
               " ON CONFLICT (mappe, blatt, zeile) DO UPDATE SET werte = EXCLUDED.werte");
    c->prepare("drop_row", "DELETE FROM zeile WHERE mappe = $1 AND blatt = $2 AND zeile = $3");
    c->prepare("drop_rows",
               "DELETE FROM zeile WHERE mappe = $1 AND blatt = $2 AND zeile = ANY ($3::integer[])");
    c->prepare("sheet_rows", "SELECT zeile, werte FROM zeile WHERE mappe = $1 AND blatt = $2 ORDER BY zeile");
    c->prepare("rows_between",
               "SELECT zeile, werte FROM zeile WHERE mappe = $1 AND blatt = $2 AND zeile BETWEEN $3 AND $4"
               " FOR UPDATE");
    c->prepare(
        "rows_listed",
        "SELECT zeile, werte FROM zeile WHERE mappe = $1 AND blatt = $2 AND zeile = ANY ($3::integer[])"
        " FOR UPDATE");
    c->prepare("clear_sheet", "DELETE FROM zeile WHERE mappe = $1 AND blatt = $2");
    // Adding 1 directly could fail halfway, because PostgreSQL checks a plain unique constraint
    // row by row: 1 would become 2 while the old 2 is still there.
    c->prepare("negate", "UPDATE mappe SET nummer = -nummer WHERE netz = $1 AND nummer > 0");
    // Completes "negate": numbers 1, 2, 3 became -1, -2, -3 and now become 2, 3, 4, which leaves 1
    // free.
    c->prepare("shift_up", "UPDATE mappe SET nummer = 1 - nummer WHERE netz = $1 AND nummer < 0");
    c->prepare("drop_network", "DELETE FROM mappe WHERE netz = $1");
    c->prepare("notify", "SELECT pg_notify($1, $2)");
  }

  // Rows as they stand (locked for this transaction), and whether each was stored.
  struct HeldRows : std::map<std::int32_t, std::vector<StoredValue>> {
    // Row numbers that came from the server. Callers add further rows to the map with operator[],
    // and putRows needs to tell the two apart.
    std::set<std::int32_t> stored;
  };
  // The statement must select the row number first and the packed cells second. Its locks last
  // only as long as the surrounding transaction, so call this inside one.
  HeldRows heldRows(const char* statement, Params params) {
    HeldRows held;
    Result r = c->execPrepared(statement, std::move(params), true);
    for (int i = 0; i < r.rows(); ++i) {
      const auto row = static_cast<std::int32_t>(r.integer(i, 0));
      held[row] = pgstore::decodeRow(r.value(i, 1));
      held.stored.insert(row);
    }
    return held;
  }

  // Writes the rows in a few statements: a row left without cells is deleted.
  void putRows(std::int64_t id, const std::string& sheet, const HeldRows& rows) {
    std::vector<std::pair<std::int32_t, std::string>> puts;
    std::string drops;
    for (const auto& [row, cells] : rows) {
      std::string packed = pgstore::encodeRow(cells);
      if (!packed.empty()) {
        puts.emplace_back(row, std::move(packed));
      } else if (rows.stored.count(row) > 0) {
        // Only a row the server holds needs a DELETE; an empty row that the caller merely added to
        // the map is skipped.
        if (!drops.empty()) drops += ',';
        drops += std::to_string(row);
      }
    }
    // With 2500 rows this sends three statements of 1000, 1000 and 500 rows; a full one carries 2
    // + 2 * 1000 = 2002 parameters.
    for (std::size_t start = 0; start < puts.size(); start += kRowsPerInsert) {
      const std::size_t end = std::min(puts.size(), start + kRowsPerInsert);
      std::string sql = "INSERT INTO zeile (mappe, blatt, zeile, werte) VALUES ";
      Params p;
      // $1 and $2 hold the workbook and the sheet once for all rows of the statement.
      p.integer(id).text(sheet);
      for (std::size_t i = start; i < end; ++i) {
        // The count is taken before this row's two parameters are added: the first row sees 2 and
        // uses $3 and $4, the second sees 4 and uses $5 and $6.
        const int n = p.count();
        sql += (i == start ? "" : ",");
        sql += "($1, $2, $" + std::to_string(n + 1) + "::integer, $" + std::to_string(n + 2) + "::bytea)";
        p.integer(puts[i].first).bytes(std::move(puts[i].second));
      }
      // PostgreSQL rejects an upsert that meets the same key twice in one statement. The rows come
      // from a map, so each row number occurs once.
      sql += " ON CONFLICT (mappe, blatt, zeile) DO UPDATE SET werte = EXCLUDED.werte";
      c->exec(sql.c_str(), std::move(p));
    }
    if (!drops.empty())
      c->execPrepared("drop_rows", Params().integer(id).text(sheet).text("{" + drops + "}"));
    // Marks the network even when no row had to be written or deleted.
    changed.insert(network(id));
  }

  // Fails for an id without a workbook. The returned reference points into networkOf and holds
  // until that entry is erased.
  const std::string& network(std::int64_t workbook) {
    auto it = networkOf.find(workbook);
    if (it != networkOf.end()) return it->second;
    Result r = c->execPrepared("network_of", Params().integer(workbook));
    if (r.rows() != 1) c->fail("no workbook with id " + std::to_string(workbook));
    return networkOf[workbook] = std::string(r.value(0, 0));
  }

  // Fills $1 to $3 in the order the single-row statements expect; put_row appends the packed cells
  // as $4.
  Params rowKey(std::int64_t workbook, char sheet, std::int32_t row) {
    Params p;
    p.integer(workbook).text(std::string(1, sheet)).integer(row);
    return p;
  }
};

PgStoreWriter::PgStoreWriter(const std::string& conninfo, const std::string& sessionName)
    : impl_(std::make_unique<Impl>(conninfo, sessionName)) {
  pgstore::Connection& c = *impl_->c;
  // The schema lock belongs to this transaction and is released by COMMIT or ROLLBACK. The layout
  // is checked only once the lock is held, so that a writer that had to wait decides after the
  // other has finished.
  c.exec("BEGIN");
  try {
    c.exec("SELECT pg_advisory_xact_lock($1)", Params().text(kSchemaLockKey));
    const pgstore::LayoutState layout = pgstore::checkLayout(c);
    if (layout == pgstore::LayoutState::Absent) c.script(pgstore::kCreateSchema);
    if (layout == pgstore::LayoutState::Layout1) c.script(pgstore::kUpgradeFromLayout1);
    c.exec("COMMIT");
  } catch (...) {
    // On a broken connection there is no session left to roll back in. The error that led here is
    // passed on to the caller.
    if (!c.broken()) c.script("ROLLBACK");
    throw;
  }
  // Comes after the COMMIT because preparing a statement fails while its tables do not exist.
  impl_->prepareAll();
}

PgStoreWriter::~PgStoreWriter() {
  // Uncommitted work is discarded, however deeply the transactions are nested.
  if (impl_->depth > 0) rollback();
}

const std::string& PgStoreWriter::serverName() const {
  return impl_->c->serverName();
}

void PgStoreWriter::beginTransaction() {
  // The depth is raised after BEGIN, so a BEGIN that raises leaves the writer outside a
  // transaction.
  if (impl_->depth == 0) impl_->c->exec("BEGIN");
  ++impl_->depth;
}

void PgStoreWriter::commit() {
  Impl& d = *impl_;
  assert(d.depth >= 0);
  // rollback() sets the depth to 0 for all levels at once, so a commit that follows it for an
  // outer level does nothing.
  if (d.depth == 0) return;
  // An inner commit only lowers the depth: its changes and its entries in `changed` wait for the
  // outermost one.
  if (d.depth == 1) {
    try {
      // Inside the transaction: the server delivers them with the commit, or not at all.
      for (const std::string& network : d.changed)
        d.c->execPrepared("notify", Params().text(notificationChannel(network)).text(network));
      d.c->exec("COMMIT");
    } catch (...) {
      // Also covers a failed notification, so cells are not committed without their announcement.
      // The depth is 0 afterwards.
      rollback();
      throw;
    }
    d.changed.clear();
  }
  --d.depth;
}

void PgStoreWriter::rollback() {
  Impl& d = *impl_;
  if (d.depth == 0) return;
  // The state is reset before the statement is sent, so the writer counts as outside a transaction
  // even if ROLLBACK fails.
  d.depth = 0;
  d.changed.clear();
  if (d.c->broken()) return;
  try {
    d.c->exec("ROLLBACK");
  } catch (const RuntimeError&) {
    // A connection that cannot roll back has lost the transaction with it.
  }
}

std::optional<std::int64_t> PgStoreWriter::findWorkbook(const std::string& network, std::int32_t number) {
  // Such a name cannot be stored, so a search finds nothing rather than raising; workbook() then
  // refuses it before inserting.
  if (network.find('\0') != std::string::npos) return std::nullopt;
  Result r = impl_->c->execPrepared("find_book", Params().text(network).integer(number), true);
  if (r.rows() == 0) return std::nullopt;
  const std::int64_t id = r.integer(0, 0);
  impl_->networkOf[id] = network;
  return id;
}

std::int64_t PgStoreWriter::workbook(const std::string& network, std::int32_t number) {
  if (auto id = findWorkbook(network, number)) return *id;
  checkNetwork(network);
  Result r = impl_->c->execPrepared("insert_book", Params().text(network).integer(number), true);
  const std::int64_t id = r.integer(0, 0);
  impl_->networkOf[id] = network;
  return id;
}

std::vector<WorkbookInfo> PgStoreWriter::workbooks() {
  Result r = impl_->c->execPrepared("list_books", {}, true);
  std::vector<WorkbookInfo> all;
  for (int i = 0; i < r.rows(); ++i)
    all.push_back({r.integer(i, 0), std::string(r.value(i, 1)), static_cast<std::int32_t>(r.integer(i, 2))});
  return all;
}

void PgStoreWriter::setStored(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                              const StoredValue& value) {
  checkSheet(sheet);
  // Columns count from 1 to kMaxColumn; this check comes before any statement is sent.
  if (row < 1 || column < 1 || column > kMaxColumn) refuse("cell outside the sheet");
  Impl& d = *impl_;
  transaction([&] {
    Result r = d.c->execPrepared("row_for_update", d.rowKey(workbook, sheet, row), true);
    std::vector<StoredValue> values =
        r.rows() > 0 ? pgstore::decodeRow(r.value(0, 0)) : std::vector<StoredValue>{};
    const auto index = static_cast<std::size_t>(column - 1);
    if (values.size() <= index) {
      // Leaves only the lambda: nothing is written and the network is not marked, so this call
      // causes no notification.
      if (isEmpty(value)) return;  // removing a cell that is not there
      // Fills any gap with empty values: for column 5 in a row of 2 cells the index is 4, the size
      // becomes 5, and columns 3 and 4 stay empty.
      values.resize(index + 1);
    }
    values[index] = isEmpty(value) ? StoredValue{} : value;
    const std::string packed = pgstore::encodeRow(values);
    // The last cell of the row was removed, so the record goes too instead of staying behind
    // empty.
    if (packed.empty()) {
      d.c->execPrepared("drop_row", d.rowKey(workbook, sheet, row));
    } else {
      d.c->execPrepared("put_row", d.rowKey(workbook, sheet, row).bytes(packed));
    }
    d.changed.insert(d.network(workbook));
  });
}

StoredValue PgStoreWriter::cell(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column) {
  checkSheet(sheet);
  Result r = impl_->c->execPrepared("row", impl_->rowKey(workbook, sheet, row), true);
  // Unlike setStored, reading outside the sheet does not raise: a column below 1 or beyond the
  // stored cells yields an empty value.
  if (r.rows() == 0 || column < 1) return std::monostate{};
  std::vector<StoredValue> values = pgstore::decodeRow(r.value(0, 0));
  const auto index = static_cast<std::size_t>(column - 1);
  return index < values.size() ? values[index] : StoredValue{};
}

std::vector<StoredCell> PgStoreWriter::cells(std::int64_t workbook, char sheet) {
  checkSheet(sheet);
  Result r =
      impl_->c->execPrepared("sheet_rows", Params().integer(workbook).text(std::string(1, sheet)), true);
  std::vector<StoredCell> all;
  for (int i = 0; i < r.rows(); ++i) {
    const auto row = static_cast<std::int32_t>(r.integer(i, 0));
    std::vector<StoredValue> values = pgstore::decodeRow(r.value(i, 1));
    // Gaps inside a row are left out, so the result holds only filled cells, ordered by row and
    // then by column.
    for (std::size_t c = 0; c < values.size(); ++c)
      if (!isEmpty(values[c])) all.push_back({row, static_cast<std::int32_t>(c + 1), std::move(values[c])});
  }
  return all;
}

void PgStoreWriter::clearSheet(std::int64_t workbook, char sheet) {
  checkSheet(sheet);
  transaction([&] {
    impl_->c->execPrepared("clear_sheet", Params().integer(workbook).text(std::string(1, sheet)));
    impl_->changed.insert(impl_->network(workbook));
  });
}

void PgStoreWriter::removeNetwork(const std::string& network) {
  checkNetwork(network);
  transaction([&] {
    impl_->c->execPrepared("drop_network", Params().text(network));
    impl_->changed.insert(network);
  });
  // Drops the ids that went with the network. Should an outer transaction still roll back,
  // network() looks a missing id up again.
  for (auto it = impl_->networkOf.begin(); it != impl_->networkOf.end();)
    it = it->second == network ? impl_->networkOf.erase(it) : std::next(it);
}

void PgStoreWriter::writeSheet(const std::string& network, std::int32_t number, char sheet,
                               const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow) {
  checkSheet(sheet);
  // Returns before the workbook is looked up, so writing no rows does not create one.
  if (rows.empty()) return;
  std::vector<std::vector<StoredValue>> stored;
  stored.reserve(rows.size());
  for (const auto& row : rows) {
    // Checked before the transaction starts, so a row that is too wide does not create the
    // workbook either.
    if (row.size() > static_cast<std::size_t>(kMaxColumn)) refuse("cells outside the sheet");
    std::vector<StoredValue>& cells = stored.emplace_back();
    cells.reserve(row.size());
    for (const Variant& v : row) cells.push_back(toStored(v));
  }
  transaction([&] { writeStoredRows(workbook(network, number), sheet, stored, firstRow); });
}

void PgStoreWriter::writeStoredRows(std::int64_t workbook, char sheet,
                                    const std::vector<std::vector<StoredValue>>& rows,
                                    std::int32_t firstRow) {
  checkSheet(sheet);
  if (rows.empty()) return;
  // Computed in 64 bits, since the sum can exceed int32: from row 2147483647 one row still fits,
  // while two would end at 2147483648 and are refused.
  if (firstRow < 1 ||
      static_cast<std::int64_t>(firstRow) + static_cast<std::int64_t>(rows.size()) - 1 > INT32_MAX)
    refuse("rows outside the sheet");
  for (const auto& row : rows)
    if (row.size() > static_cast<std::size_t>(kMaxColumn)) refuse("cells outside the sheet");
  Impl& d = *impl_;
  const std::string sheetName(1, sheet);
  transaction([&] {
    // The last row is inclusive, as BETWEEN expects: three rows from row 5 end at row 7.
    const auto lastRow = static_cast<std::int32_t>(firstRow + static_cast<std::int64_t>(rows.size()) - 1);
    Impl::HeldRows held = d.heldRows(
        "rows_between", Params().integer(workbook).text(sheetName).integer(firstRow).integer(lastRow));
    // Cells beyond a given row's length keep what they held.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<StoredValue>& cells =
          held[static_cast<std::int32_t>(firstRow + static_cast<std::int64_t>(i))];
      // Rows grow but do not shrink: with 5 cells held and 3 given, cells 4 and 5 survive. An
      // empty value among the given 3 clears its cell.
      if (cells.size() < rows[i].size()) cells.resize(rows[i].size());
      for (std::size_t c = 0; c < rows[i].size(); ++c)
        cells[c] = isEmpty(rows[i][c]) ? StoredValue{} : rows[i][c];
    }
    d.putRows(workbook, sheetName, held);
  });
}

void PgStoreWriter::setStoredCells(std::int64_t workbook, char sheet, const std::vector<StoredCell>& cells) {
  checkSheet(sheet);
  if (cells.empty()) return;
  std::string rowList;
  std::set<std::int32_t> touched;
  for (const StoredCell& c : cells) {
    if (c.row < 1 || c.column < 1 || c.column > kMaxColumn) refuse("cell outside the sheet");
    // Lists each row once: cells in rows 4, 7 and 4 give "4,7", sent as the array {4,7}.
    if (!touched.insert(c.row).second) continue;
    if (!rowList.empty()) rowList += ',';
    rowList += std::to_string(c.row);
  }
  Impl& d = *impl_;
  const std::string sheetName(1, sheet);
  transaction([&] {
    Impl::HeldRows held =
        d.heldRows("rows_listed", Params().integer(workbook).text(sheetName).text("{" + rowList + "}"));
    // Applied in the given order, which is what lets a later value for the same cell win. A row
    // that ends up without cells is deleted by putRows.
    for (const StoredCell& c : cells) {
      std::vector<StoredValue>& values = held[c.row];
      const auto index = static_cast<std::size_t>(c.column - 1);
      if (values.size() <= index) values.resize(index + 1);
      values[index] = isEmpty(c.value) ? StoredValue{} : c.value;
    }
    d.putRows(workbook, sheetName, held);
  });
}

bool PgStoreWriter::claimNetwork(const std::string& network) {
  checkNetwork(network);
  // Returns at once instead of waiting. The lock belongs to the session, so neither COMMIT nor
  // ROLLBACK gives it up, and the session that holds it can claim again with success.
  Result r = impl_->c->exec("SELECT pg_try_advisory_lock($1::bigint)",
                            Params().integer(pgstore::writerClaimKey(network)));
  return r.value(0, 0) == "t";
}

bool PgStoreWriter::claimNetwork(const std::string& network, std::string& why) {
  if (claimNetwork(network)) return true;
  why = "another writer holds network \"" + network + "\" on server \"" + serverName() + "\"";
  return false;
}

bool PgStoreWriter::recordStep(const std::string& writer, std::int64_t step) {
  Impl& d = *impl_;
  // The step must commit or vanish together with the cells written in it; recorded on its own, it
  // could claim work that was rolled back.
  if (d.depth == 0) d.c->fail("a step is recorded only inside a transaction");
  if (!d.stepsPruned) {
    // Each writer's row is refreshed with every step it writes: an old row is a writer long gone.
    d.c->exec("DELETE FROM writer_step WHERE written < now() - interval '30 days'");
    d.stepsPruned = true;
  }
  // With step 7 on record, step 8 updates the row and returns it, while 7 or 6 fails the WHERE and
  // returns no row. A writer not yet on record is inserted and also returns a row.
  Result r = d.c->exec(
      "INSERT INTO writer_step (writer, step) VALUES ($1, $2::bigint)"
      " ON CONFLICT (writer) DO UPDATE SET step = EXCLUDED.step, written = now()"
      " WHERE writer_step.step < EXCLUDED.step RETURNING 1",
      Params().text(writer).integer(step));
  return r.rows() == 1;
}

bool PgStoreWriter::endStaleClaim(const std::string& network, const std::string& sessionName) {
  checkNetwork(network);
  // Without a name there is nothing to prove that a session belongs to this writer.
  if (sessionName.empty()) return false;
  // A bigint advisory lock shows as its high and low 32 bits.
  const auto key = static_cast<std::uint64_t>(pgstore::writerClaimKey(network));
  // The unsigned key splits without sign trouble: 4294967298 gives 1 and 2, and -1 gives
  // 4294967295 twice. An objsubid of 1 marks a lock taken with a single bigint key, as
  // claimNetwork does. This writer's own session is excluded.
  Result holder = impl_->c->exec(
      "SELECT l.pid FROM pg_locks AS l JOIN pg_stat_activity AS a ON a.pid = l.pid"
      " WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1"
      " AND l.classid = $1::oid AND l.objid = $2::oid"
      " AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())"
      " AND l.pid <> pg_backend_pid() AND a.usename = current_user AND a.application_name = $3",
      Params()
          .integer(static_cast<std::int64_t>(key >> 32))
          .integer(static_cast<std::int64_t>(key & 0xffffffffu))
          .text(sessionName));
  // No row means that nobody else holds the claim, or that the holder has another user or session
  // name and must be left alone.
  if (holder.rows() != 1) return false;
  // Waits until the session has gone and with it its claim.
  Result ended = impl_->c->exec("SELECT pg_terminate_backend($1::integer, 5000)",
                                Params().text(std::string(holder.value(0, 0))));
  // False if the session outlasts the 5000 ms. True means only that it ended: the caller still has
  // to claim the network.
  return ended.value(0, 0) == "t";
}

bool PgStoreWriter::connectionLost() const {
  return impl_->c->broken();
}

bool PgStoreWriter::answers() {
  if (impl_->c->broken()) return false;
  try {
    // rollback() swallows a failed ROLLBACK, so the query after it is what shows whether the
    // server still answers.
    if (impl_->depth > 0) rollback();
    impl_->c->exec("SELECT 1");
  } catch (const RuntimeError&) {
    return false;
  }
  return !impl_->c->broken();
}

std::int64_t PgStoreWriter::shiftChange(const std::string& network) {
  checkNetwork(network);
  // Through negative numbers, so that UNIQUE (netz, nummer) holds after every statement.
  std::int64_t id = 0;
  // The renumbering and the new workbook 1 share one transaction, so readers do not see the
  // negative numbers in between. On a network without workbooks both updates match nothing and
  // workbook 1 is simply created.
  transaction([&] {
    impl_->c->execPrepared("negate", Params().text(network));
    impl_->c->execPrepared("shift_up", Params().text(network));
    id = workbook(network, 1);
    impl_->changed.insert(network);
  });
  return id;
}

}  // namespace vorel
