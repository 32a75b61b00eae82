/*
 * Stands between SQLite and the platform's default VFS. The constructor copies that VFS, swaps in
 * its own open and registers the copy as the default; open then wraps each real file in a small
 * object whose method table forwards to it. The verdict "full" is reached once, at open, and
 * xWrite only looks it up. Suffix, real VFS and counter are static, so instances must not overlap.
 * A connection opened meanwhile keeps pointers into the instance and has to be closed before it is
 * destroyed.
 */
#pragma once
// A SQLite file system that behaves like a full disk for chosen files: while it is installed as
// the default, writes to a file whose name ends with the chosen suffix fail with SQLITE_FULL,
// which is what the unix file system answers for ENOSPC. Everything else goes to the real one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace vorel::testing {

class FullDiskVfs {
 public:
  // Writes to files named "...suffix" fail from now until destruction.
  explicit FullDiskVfs(std::string suffix) {
    suffix_() = std::move(suffix);
    // Must come before the registration below: afterwards the default would be this object, and
    // open would call itself.
    real_() = sqlite3_vfs_find(nullptr);
    // The copy keeps the real VFS's other entries, such as delete and path handling, and its
    // pAppData.
    vfs_ = *real_();
    vfs_.zName = "full-disk";
    // SQLite allocates this many bytes per file: the wrapper, then the real VFS's own file object.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_()->szOsFile;
    vfs_.xOpen = &open;
    EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
  }
  ~FullDiskVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering a known VFS again is allowed and makes it the default once more.
    sqlite3_vfs_register(real_(), 1);
  }
  FullDiskVfs(const FullDiskVfs&) = delete;
  FullDiskVfs& operator=(const FullDiskVfs&) = delete;

  // Counts over the whole process; a new instance does not reset it.
  static int failedWrites() { return failed_(); }

 private:
  // base must stay the first member, because SQLite hands back a sqlite3_file* that is cast to
  // File*.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool full;
  };

  static std::string& suffix_() {
    static std::string s;
    return s;
  }
  static sqlite3_vfs*& real_() {
    static sqlite3_vfs* v = nullptr;
    return v;
  }
  static int& failed_() {
    static int n = 0;
    return n;
  }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const std::string named = name != nullptr ? name : "";
    const std::string& s = suffix_();
    // With suffix "store.db", "/tmp/store.db" matches but "/tmp/store.db-wal" does not. The size
    // test keeps the unsigned subtraction from wrapping on short names.
    file->full = named.size() >= s.size() && named.compare(named.size() - s.size(), s.size(), s) == 0;
    const int rc = real_()->xOpen(real_(), name, file->real, flags, outFlags);
    // SQLite calls xClose after a failed open if pMethods is set, so the wrapper mirrors what the
    // real open left.
    file->base.pMethods = file->real->pMethods != nullptr ? &methods() : nullptr;
    return rc;
  }

  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods m = [] {
      sqlite3_io_methods io{};
      io.iVersion = 3;
      io.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
      io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xRead(real(f), b, n, o);
      };
      io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        if (reinterpret_cast<File*>(f)->full) {
          ++failed_();
          return SQLITE_FULL;
        }
        return real(f)->pMethods->xWrite(real(f), b, n, o);
      };
      io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
        return real(f)->pMethods->xTruncate(real(f), n);
      };
      io.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
      io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
        return real(f)->pMethods->xFileSize(real(f), n);
      };
      io.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
      io.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
      io.xCheckReservedLock = [](sqlite3_file* f, int* r) {
        return real(f)->pMethods->xCheckReservedLock(real(f), r);
      };
      io.xFileControl = [](sqlite3_file* f, int op, void* a) {
        return real(f)->pMethods->xFileControl(real(f), op, a);
      };
      io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
      io.xDeviceCharacteristics = [](sqlite3_file* f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
      };
      io.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, p);
      };
      io.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
      };
      io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
      io.xShmUnmap = [](sqlite3_file* f, int remove) {
        return real(f)->pMethods->xShmUnmap(real(f), remove);
      };
      // No memory mapping: every write goes through xWrite.
      io.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** p) {
        *p = nullptr;
        // A null page with SQLITE_OK makes SQLite fall back to xRead.
        return SQLITE_OK;
      };
      io.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
      return io;
    }();
    return m;
  }

  sqlite3_vfs vfs_{};
};

}  // namespace vorel::testing
