// A reload from the PostgreSQL store against the same reload from the SQLite store, in the same
// run and through the control as a panel makes it: one 8-hour shift at one sample a second per
// trend (144,000 rows) in mode 1, and 21 such shifts (3,024,000 rows) in mode 3. Plotting is left
// out by keeping every trend inactive. The server is a throwaway one on a Unix socket, started here.
//
// The two layouts considered for the server are measured apart on the same rows: one record per
// sheet row (the layout the store uses) and one record per block of 64 rows, each read as the
// control reads a shift (blocks of 500 rows, columns A to E), with their sizes on disk.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_shifts.h"
#include "control/trend.h"
#include "pgstore/cell_codec.h"
#include "pgstore/pg_connection.h"
#include "pgstore/pg_store.h"
#include "platform/host.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "shiftstore/shift_store.h"
#include "support/shared_pg_server.h"

namespace {

using vorel::testing::sharedPgServer;

using vorel::Variant;

using bench::dateText;
using bench::kLastRow;
using bench::kRows;
using bench::kSeconds;
using bench::kShifts;
using bench::timeText;
constexpr int kRowsPerBlock = 64;
constexpr int kRowsPerRequest = 500;

const std::string& sqliteStore() {
  static const std::string file = [] {
    const std::string f =
        (std::filesystem::temp_directory_path() / "voreltrend_pg_bench_sqlite_v1.db").string();
    const std::string done = f + ".complete";
    if (!std::filesystem::exists(done)) {
      std::filesystem::remove(f);
      vorel::ShiftStoreWriter w(f);
      bench::writeShifts(w);
      std::FILE* marker = std::fopen(done.c_str(), "w");
      if (marker) std::fclose(marker);
    }
    return f;
  }();
  return file;
}

// The store on the server, with the block layout beside it for the layout comparison.
const std::string& pgStore() {
  static const std::string conninfo = [] {
    if (sharedPgServer() == nullptr) return std::string();
    const std::string db = sharedPgServer()->createDatabase();
    const std::string c = sharedPgServer()->conninfo(db);
    {
      vorel::PgStoreWriter w(c);
      bench::writeShifts(w);
    }
    // Blocks packed from the row records: per row its offset in the block, its length, its record.
    const std::string error = sharedPgServer()->sql(
        db,
        "CREATE TABLE zeile_block (mappe bigint, blatt char(1), block integer, werte bytea,"
        " PRIMARY KEY (mappe, blatt, block));"
        "INSERT INTO zeile_block SELECT mappe, blatt, (zeile - 1) / " +
            std::to_string(kRowsPerBlock) + ", string_agg(int2send(((zeile - 1) % " +
            std::to_string(kRowsPerBlock) +
            ")::int2) || int4send(length(werte)) || werte, ''::bytea ORDER BY zeile)"
            " FROM zeile GROUP BY 1, 2, 3");
    if (!error.empty()) std::fprintf(stderr, "block layout: %s\n", error.c_str());
    for (const char* table : {"zeile", "zeile_block", "mappe"})
      sharedPgServer()->sql(db, std::string("VACUUM ANALYZE ") + table);
    return c;
  }();
  return conninfo;
}

struct Fixture {
  bench::QuietHost host;
  std::shared_ptr<vorel::ErrorJournal> journal = std::make_shared<vorel::ErrorJournal>();
  std::unique_ptr<vorel::Trend> trend;
  const std::int16_t art;
  Fixture(std::int16_t mode, bool onServer) : art(mode) {
    host.showMessages = false;  // the button pictures are not installed here
    vorel::resetModuleState();
    journal->setQuiet(true);
    vorel::registerErrorJournal(journal);
    if (onServer) {
      vorel::registerPgStore(pgStore(), host);
    } else {
      vorel::registerShiftStore(sqliteStore(), host);
    }
    trend = std::make_unique<vorel::Trend>(host);
    trend->UserControl_Initialize();
    trend->setSize(11835, 7260);
    auto& p = trend->Eigenschaften;
    p.NetzwerkBezeichnung = "L1";
    p.SchichtNummer = 1;
    p.AufnahmeArt = art;
    p.MaxSchichten = kShifts;
    p.VorgabeSekTakt = art == 3 ? kShifts * kSeconds : 0;
  }
  std::int64_t entries() const {
    std::int64_t n = 0;
    for (int t = 1; t <= 5; ++t) n += trend->Zeiger(t) + 1;
    return n;
  }
  int shifts() const { return art == 3 ? kShifts : 1; }
  bool loadedCleanly() const {
    return entries() == static_cast<std::int64_t>(shifts()) * (kRows + 5) && trend->AnfrageFehler == 0;
  }
};

void reload(benchmark::State& state, std::int16_t art, bool onServer) {
  if (onServer && pgStore().empty()) {
    state.SkipWithError("no PostgreSQL server");
    return;
  }
  sqliteStore();
  Fixture f(art, onServer);
  f.trend->HoleDaten("L1_1t!A1-F12", 2000);  // the store open before the clock runs
  for (auto _ : state) f.trend->NeuEinlesen();
  if (!f.loadedCleanly())
    state.SkipWithError(
        ("the reload did not load every row cleanly: " + std::to_string(f.entries()) + " entries").c_str());
  state.counters["rows"] = static_cast<double>(f.shifts()) * kRows;
  state.SetItemsProcessed(state.iterations() * f.shifts() * kRows);
}

// Reads one shift's data rows (A to E) in requests of 500 rows in either layout, decoding every
// cell into a reply as the component does.
void readLayout(benchmark::State& state, bool blocks);

void readLayoutOrSkip(benchmark::State& state, bool blocks) {
  if (pgStore().empty()) {
    state.SkipWithError("no PostgreSQL server");
    return;
  }
  try {
    readLayout(state, blocks);
  } catch (const vorel::RuntimeError& e) {
    state.SkipWithError(e.description().c_str());
  }
}

void readLayout(benchmark::State& state, bool blocks) {
  const vorel::pgstore::ConnectionSettings settings(pgStore(), vorel::kStoreCallFailed);
  vorel::pgstore::Connection c(settings, vorel::pgstore::Role::Reader, vorel::kStoreCallFailed);
  const char* sql =
      blocks ? "SELECT b.block, b.werte FROM mappe m JOIN zeile_block b ON b.mappe = m.id"
               " AND b.blatt = 't' AND b.block BETWEEN $2 AND $3 WHERE m.netz = 'L1' AND m.nummer = $1"
             : "SELECT z.zeile, z.werte FROM mappe m JOIN zeile z ON z.mappe = m.id"
               " AND z.blatt = 't' AND z.zeile BETWEEN $2 AND $3 WHERE m.netz = 'L1' AND m.nummer = $1";
  c.prepare("read", sql);
  std::int64_t cells = 0;
  for (auto _ : state) {
    cells = 0;
    for (int first = 13; first <= kLastRow; first += kRowsPerRequest) {
      const int last = std::min(kLastRow, first + kRowsPerRequest - 1);
      auto reply = vorel::makeCellArray(5, last - first + 1);
      vorel::pgstore::Params p;
      p.integer(1);
      if (blocks) {
        p.integer((first - 1) / kRowsPerBlock).integer((last - 1) / kRowsPerBlock);
      } else {
        p.integer(first).integer(last);
      }
      vorel::pgstore::Result r = c.execPrepared("read", std::move(p), true);
      const auto put = [&](std::int32_t row, std::string_view record) {
        if (row < first || row > last) return;
        vorel::pgstore::forEachCell(
            record, 1, 5,
            [&](std::int32_t column, vorel::pgstore::RecordReader& in, vorel::pgstore::CellTag t) {
              reply->at(column - 1, row - first) = vorel::pgstore::replyValue(in, t);
              ++cells;
            });
      };
      for (int i = 0; i < r.rows(); ++i) {
        const std::string_view v = r.value(i, 1);
        if (!blocks) {
          put(static_cast<std::int32_t>(r.integer(i, 0)), v);
          continue;
        }
        const auto base = static_cast<std::int32_t>(r.integer(i, 0)) * kRowsPerBlock + 1;
        for (std::size_t at = 0; at + 6 <= v.size();) {
          const auto u = [&](std::size_t k) { return static_cast<unsigned char>(v[at + k]); };
          const int offset = (u(0) << 8) | u(1);
          const std::size_t length = (std::size_t{u(2)} << 24) | (u(3) << 16) | (u(4) << 8) | u(5);
          put(base + offset, v.substr(at + 6, length));
          at += 6 + length;
        }
      }
      benchmark::DoNotOptimize(reply);
    }
  }
  const char* table = blocks ? "zeile_block" : "zeile";
  vorel::pgstore::Result size = c.exec(
      (std::string("SELECT pg_table_size('") + table + "'), pg_indexes_size('" + table + "')").c_str());
  const double rows = static_cast<double>(kShifts) * (kRows + 12);
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["table_bytes_per_row"] = std::atof(std::string(size.value(0, 0)).c_str()) / rows;
  state.counters["index_bytes_per_row"] = std::atof(std::string(size.value(0, 1)).c_str()) / rows;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteReloadOneShiftMode1(benchmark::State& state) {
  reload(state, 1, false);
}
void BM_PgReloadOneShiftMode1(benchmark::State& state) {
  reload(state, 1, true);
}
void BM_SqliteReloadShiftsMode3(benchmark::State& state) {
  reload(state, 3, false);
}
void BM_PgReloadShiftsMode3(benchmark::State& state) {
  reload(state, 3, true);
}
void BM_PgLayoutRowsReadShift(benchmark::State& state) {
  readLayoutOrSkip(state, false);
}
void BM_PgLayoutBlocksReadShift(benchmark::State& state) {
  readLayoutOrSkip(state, true);
}

BENCHMARK(BM_SqliteReloadOneShiftMode1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgReloadOneShiftMode1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReloadShiftsMode3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PgReloadShiftsMode3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PgLayoutRowsReadShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgLayoutBlocksReadShift)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
