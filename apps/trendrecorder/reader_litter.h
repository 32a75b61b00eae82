#pragma once
#include <string>

namespace trendrecorder {

// Removes, when it ends, the -wal and -shm files that reading a WAL store file made beside it.
//
// SQLite makes them for every connection to a WAL store, but only a connection that may write
// removes them, when it closes last; a read-only reader leaves them behind. Taken before the
// reader opens the store and ended after it closed: where neither file was there before and the
// log is still empty, one writable connection opens and closes, and SQLite itself removes them
// if no other connection uses the store. A log with frames in it is left alone, since a writer
// that came meanwhile put them there; the store file itself is never changed.
class ReaderLitter {
 public:
  explicit ReaderLitter(std::string store);
  ~ReaderLitter();
  ReaderLitter(const ReaderLitter&) = delete;
  ReaderLitter& operator=(const ReaderLitter&) = delete;

 private:
  std::string store_;
  bool tidy_ = false;
};

}  // namespace trendrecorder
