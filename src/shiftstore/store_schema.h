#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>

// What a store file must hold before it is read: the documented tables, as tables, with their
// columns. A file that was made by another program is checked the same way as one of ours.
namespace vorel::schema {

// The layout the file is marked with (PRAGMA user_version): 0 for a file of an earlier version or
// of another program, which holds layout 1 by definition.
int markedLayout(sqlite3* db);

inline constexpr int kLayout1 = 1, kLayout2 = 2;

// Layout 1 of a file marked 0 or 1, layout 2 of one marked 2.
inline int layoutOf(int marked) {
  return marked == kLayout2 ? kLayout2 : kLayout1;
}

// Why the file cannot be read as the given layout, or nullopt when it can.
std::optional<std::string> problem(sqlite3* db, int layout);

}  // namespace vorel::schema
