/*
 * Hashes names into stable numbers and finds out, by reading only, which store layout a database
 * holds; creating or upgrading tables is left to the caller.
 */
#include "pgstore/pg_schema.h"

#include <string>

#include "pgstore/pg_connection.h"

namespace vorel::pgstore {

std::uint64_t nameHash(const std::string& name) {
  std::uint64_t h = 1469598103934665603ULL;
  // Unsigned, since a sign-extended byte above 0x7F would flip the upper bits of h as well.
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::int64_t writerClaimKey(const std::string& network) {
  // Prefixed, so that a claim never meets the lock taken while the schema is created.
  return static_cast<std::int64_t>(nameHash("writer:" + network));
}

LayoutState checkLayout(Connection& c) {
  // to_regclass gives NULL for a missing table instead of an error, so an empty database still
  // answers with one row.
  Result tables = c.exec(
      "SELECT to_regclass('store_layout') IS NOT NULL,"
      " to_regclass('mappe') IS NOT NULL OR to_regclass('zeile') IS NOT NULL");
  const bool marked = tables.value(0, 0) == "t";
  const bool named = tables.value(0, 1) == "t";
  if (!marked) {
    if (named) c.fail("the database holds tables named mappe or zeile that are no shift store");
    return LayoutState::Absent;
  }
  Result version = c.exec("SELECT version FROM store_layout WHERE name = $1", Params().text(kLayoutName));
  if (version.rows() != 1) c.fail("the database's store_layout names no shift store");
  const std::string found(version.value(0, 0));
  if (found == "1") return LayoutState::Layout1;
  // Compared as text: "2" passes and "3" raises, while "1" has already returned above.
  if (found != std::to_string(kLayoutVersion))
    c.fail("the shift store has layout " + found + ", this program reads layout " +
           std::to_string(kLayoutVersion));
  return LayoutState::Present;
}

}  // namespace vorel::pgstore
