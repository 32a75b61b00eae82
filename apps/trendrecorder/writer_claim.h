#pragma once
#include <optional>
#include <string>

namespace trendrecorder {

// Holds an exclusive claim on a store for writing; released on destruction.
//
// The claim is an flock(2) on a lock file beside the store (the store's name and ".lock"), so the
// kernel releases it when the holder ends in any way, kill -9 included. The lock file stays in
// place, except where a command gives up a store it created (giveUpCreatedStore); a lock taken on
// a lock file that its name no longer refers to does not count, so two writers never hold locks
// on two different files. A store file with more than one name is refused: SQLite's journal and
// locks are per name, so the names cannot be claimed one by one.
class WriterClaim {
 public:
  // Empty optional and `why` set when another writer holds the store, the store has more than one
  // name (hard links), or the claim cannot be made.
  static std::optional<WriterClaim> take(const std::string& storeFile, std::string& why);

  WriterClaim(WriterClaim&& other) noexcept;
  WriterClaim& operator=(WriterClaim&& other) noexcept;
  WriterClaim(const WriterClaim&) = delete;
  WriterClaim& operator=(const WriterClaim&) = delete;
  ~WriterClaim();

  const std::string& lockFile() const { return lockFile_; }

  // For a command that created the store and then failed: removes the store with its journal
  // files and the lock file, and ends the claim, so that nothing half made stays behind.
  void giveUpCreatedStore(const std::string& storeFile) noexcept;

 private:
  WriterClaim(int descriptor, std::string lockFile);
  void release() noexcept;

  int descriptor_ = -1;
  std::string lockFile_;
};

// The path of the lock file that guards the store: beside the store as its links resolve, so
// that every path to the same store meets the same claim.
std::string writerLockFile(const std::string& storeFile);

}  // namespace trendrecorder
