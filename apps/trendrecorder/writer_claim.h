#pragma once
#include <optional>
#include <string>

namespace trendrecorder {

// Holds an exclusive claim on a store for writing; released on destruction.
//
// The claim is an flock(2) on a lock file beside the store (the store's name and ".lock"), so the
// kernel releases it when the holder ends in any way, kill -9 included. The lock file stays in
// place: removing it would let two writers hold locks on two different files.
class WriterClaim {
 public:
  // Empty optional and `why` set when another writer holds the store or the claim cannot be made.
  static std::optional<WriterClaim> take(const std::string& storeFile, std::string& why);

  WriterClaim(WriterClaim&& other) noexcept;
  WriterClaim& operator=(WriterClaim&& other) noexcept;
  WriterClaim(const WriterClaim&) = delete;
  WriterClaim& operator=(const WriterClaim&) = delete;
  ~WriterClaim();

  const std::string& lockFile() const { return lockFile_; }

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
