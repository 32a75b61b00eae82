#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

// The right to write a store: a lock (flock) on <store>.lock, held for the object's life, so that
// two programs never write one store's recording at the same time.
class WriterClaim {
 public:
  // The claim, or nullopt with the reason when another process holds it or the lock file cannot
  // be made.
  static std::optional<WriterClaim> take(const std::string& storeFile, std::string& why) {
    const std::string lockFile = storeFile + ".lock";
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      why = "cannot open " + lockFile + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      why = errno == EWOULDBLOCK ? storeFile + " is held by a live recorder"
                                 : "cannot lock " + lockFile + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    return WriterClaim(fd);
  }

  WriterClaim(WriterClaim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  WriterClaim& operator=(WriterClaim&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  WriterClaim(const WriterClaim&) = delete;
  WriterClaim& operator=(const WriterClaim&) = delete;
  ~WriterClaim() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  explicit WriterClaim(int fd) : fd_(fd) {}
  int fd_ = -1;
};
