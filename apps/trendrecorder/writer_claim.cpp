#include "writer_claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace trendrecorder {
namespace {

// The holder writes its process id into the lock file, only so that a refusal can name it.
std::string holderNote(int descriptor) {
  char buffer[24] = {};
  const ssize_t got = pread(descriptor, buffer, sizeof buffer - 1, 0);
  if (got <= 0) return {};
  long pid = 0;
  const auto [end, ec] = std::from_chars(buffer, buffer + got, pid);
  if (ec != std::errc() || pid <= 0 || (end != buffer + got && *end != '\n')) return {};
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return {};
  return " (process " + std::to_string(pid) + ")";
}

}  // namespace

std::string writerLockFile(const std::string& storeFile) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(storeFile, ec);
  if (ec || resolved.empty()) resolved = storeFile;
  return resolved.string() + ".lock";
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// SQLite keeps the journal, the WAL and its locks per name: writers (or a writer and readers) that
// reach one file through two names never see each other's changes and overwrite them.
std::optional<std::string> namesProblem(const std::string& storeFile) {
  struct stat store {};
  if (::stat(storeFile.c_str(), &store) != 0) return std::nullopt;  // created by the writer
  if (!S_ISREG(store.st_mode) || store.st_nlink <= 1) return std::nullopt;
  return storeFile + " has " + std::to_string(store.st_nlink) +
         " names (hard links); a store written through more than one name loses rows, so it is not "
         "written: keep one name (remove the others or copy the store)";
}

}  // namespace

std::optional<WriterClaim> WriterClaim::take(const std::string& storeFile, std::string& why) {
  const std::string lockFile = writerLockFile(storeFile);
  // A holder that gives up a claim on a store it created removes the lock file; one opened before
  // that removal is locked in vain, so the lock counts only on the file the name still refers to.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Read-write to note the holder; a lock file made by another user can still be locked
    // read-only. No links are followed: the lock file is created only where it is expected.
    bool writable = true;
    int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0 && errno == EACCES) {
      writable = false;
      descriptor = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0) {
      why = "cannot claim " + storeFile + " for writing: " + lockFile + ": " + std::strerror(errno);
      return std::nullopt;
    }
    int rc;
    while ((rc = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK)
        why = storeFile + " is being written by another recorder" + holderNote(descriptor) +
              "; only one writer at a time";
      else
        why = "cannot claim " + storeFile + " for writing: " + lockFile + ": " + std::strerror(error);
      ::close(descriptor);
      return std::nullopt;
    }
    struct stat locked {
    }, named{};
    if (fstat(descriptor, &locked) != 0 || ::lstat(lockFile.c_str(), &named) != 0 ||
        !sameFile(locked, named)) {
      ::close(descriptor);
      continue;
    }
    if (auto problem = namesProblem(storeFile)) {
      why = *problem;
      ::close(descriptor);
      return std::nullopt;
    }
    if (writable && ftruncate(descriptor, 0) == 0) {
      const std::string pid = std::to_string(getpid()) + "\n";
      [[maybe_unused]] const ssize_t ignored = pwrite(descriptor, pid.data(), pid.size(), 0);
    }
    return WriterClaim(descriptor, lockFile);
  }
  why = "cannot claim " + storeFile + " for writing: " + lockFile + " keeps being replaced";
  return std::nullopt;
}

void WriterClaim::giveUpCreatedStore(const std::string& storeFile) noexcept {
  if (descriptor_ < 0) return;
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(storeFile + suffix, ec);
  // Removed while still held, so that no other writer can hold the removed file's lock alone.
  ::unlink(lockFile_.c_str());
  release();
}

WriterClaim::WriterClaim(int descriptor, std::string lockFile)
    : descriptor_(descriptor), lockFile_(std::move(lockFile)) {}

WriterClaim::WriterClaim(WriterClaim&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), lockFile_(std::move(other.lockFile_)) {}

WriterClaim& WriterClaim::operator=(WriterClaim&& other) noexcept {
  if (this != &other) {
    release();
    descriptor_ = std::exchange(other.descriptor_, -1);
    lockFile_ = std::move(other.lockFile_);
  }
  return *this;
}

WriterClaim::~WriterClaim() {
  release();
}

void WriterClaim::release() noexcept {
  if (descriptor_ < 0) return;
  // Closing the only descriptor of the open file releases the lock.
  ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace trendrecorder
