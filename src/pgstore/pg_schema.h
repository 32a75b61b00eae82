#pragma once
#include <cstdint>
#include <string>

// The tables on the server. A sheet row is one record: its cells packed (cell_codec.h), so that
// a range of rows is one index walk and one record per row on the wire.
namespace vorel::pgstore {

inline constexpr const char* kLayoutName = "voreltrend";
inline constexpr std::int32_t kLayoutVersion = 2;

inline constexpr const char* kCreateSchema =
    "CREATE TABLE store_layout (name text PRIMARY KEY, version integer NOT NULL);"
    "CREATE TABLE mappe ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " netz text NOT NULL, nummer integer NOT NULL, UNIQUE (netz, nummer));"
    "CREATE TABLE zeile ("
    " mappe bigint NOT NULL REFERENCES mappe (id) ON DELETE CASCADE,"
    " blatt char(1) NOT NULL CHECK (blatt IN ('t', 'd')),"
    " zeile integer NOT NULL CHECK (zeile >= 1),"
    " werte bytea NOT NULL,"
    " PRIMARY KEY (mappe, blatt, zeile));"
    "CREATE TABLE writer_step ("
    " writer text PRIMARY KEY, step bigint NOT NULL, written timestamptz NOT NULL DEFAULT now());"
    "INSERT INTO store_layout VALUES ('voreltrend', 2);";

// Layout 1 lacks the table of written steps; readers do not need it.
inline constexpr const char* kUpgradeFromLayout1 =
    "CREATE TABLE writer_step ("
    " writer text PRIMARY KEY, step bigint NOT NULL, written timestamptz NOT NULL DEFAULT now());"
    "UPDATE store_layout SET version = 2 WHERE name = 'voreltrend';";

// The workbook and the rows of the range, in one statement and so one snapshot; a workbook
// without rows in range gives one row of NULLs.
inline constexpr const char* kRangeQuery =
    "SELECT m.id, z.zeile, z.werte FROM mappe AS m"
    " LEFT JOIN zeile AS z ON z.mappe = m.id AND z.blatt = $3 AND z.zeile BETWEEN $4 AND $5"
    " WHERE m.netz = $1 AND m.nummer = $2";

}  // namespace vorel::pgstore

namespace vorel::pgstore {

class Connection;

// FNV-1a of the name's bytes: stable across builds and machines, as every recorder and panel must
// agree on the channels and claims derived from it.
std::uint64_t nameHash(const std::string& name);

// The advisory lock a network's writer holds for its session: one writer per network.
std::int64_t writerClaimKey(const std::string& network);

enum class LayoutState { Present, Absent, Layout1 };

// Present when the database holds this store's tables in the current layout, Layout1 in the one
// before it (which a writer upgrades), Absent when it holds none of them; raises kStoreCallFailed
// when it holds another layout or foreign tables of the same names.
LayoutState checkLayout(Connection& connection);

}  // namespace vorel::pgstore
