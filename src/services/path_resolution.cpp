#include "services/path_resolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
#define VOREL_HAVE_OPENAT2 1
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"
#include "services/module_state.h"
#include "services/version_info.h"

#ifndef VOREL_INSTALLED_PICTURE_ROOT
#define VOREL_INSTALLED_PICTURE_ROOT "/usr/local/share/voreltrend/pictures"
#endif
#ifndef VOREL_PICTURE_ROOT_FROM_LIBRARY
#define VOREL_PICTURE_ROOT_FROM_LIBRARY "../share/voreltrend/pictures"
#endif
#ifndef VOREL_BUILD_PICTURE_ROOT
#define VOREL_BUILD_PICTURE_ROOT ""
#endif

namespace vorel {

namespace fs = std::filesystem;

namespace {
constexpr std::int32_t kPathAccessError = 75;
// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

[[noreturn]] void refuse(const std::string& relativePath) {
  raiseError(kPathAccessError,
             "Path/File access error: '" + relativePath + "' lies outside the picture root");
}

bool within(const fs::path& inner, const fs::path& root) {
  auto [r, i] = std::mismatch(root.begin(), root.end(), inner.begin(), inner.end());
  return r == root.end();
}

// The plain names of a relative path, or a refusal.
std::vector<std::string> names(const std::string& relativePath) {
  if (relativePath.empty() || relativePath.find('\0') != std::string::npos) refuse(relativePath);
  if (relativePath.front() == '\\' || relativePath.front() == '/') refuse(relativePath);
  std::vector<std::string> parts;
  std::string part;
  auto take = [&] {
    if (part == "..") refuse(relativePath);
    // A drive letter or a stream name has no place in a relative path.
    if (part.find(':') != std::string::npos) refuse(relativePath);
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  };
  for (char c : relativePath) {
    if (c == '\\' || c == '/')
      take();
    else
      part.push_back(c);
  }
  take();
  if (parts.empty()) refuse(relativePath);
  return parts;
}

fs::path canonicalRoot(const std::string& root) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (!ec && !path.has_filename()) path = path.parent_path();
  if (ec || path.empty()) raiseError(err::kFileNotFound, "File not found: picture root '" + root + "'");
  return path;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
  return path;
}

[[noreturn]] void failOpening(int error, const std::string& path) {
  if (error == ENOENT || error == ENOTDIR) raiseError(err::kFileNotFound, "File not found: '" + path + "'");
  if (error == ELOOP || error == EXDEV) refuse(path);
  raiseError(kPathAccessError, "Path/File access error: '" + path + "': " + std::strerror(error));
}

// Only a regular file is a picture; a FIFO or a device opened without blocking goes no further.
FileDescriptor regularFile(FileDescriptor fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failOpening(errno, path);
  if (!S_ISREG(st.st_mode)) raiseError(err::kFileNotFound, "File not found: '" + path + "' is no file");
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

#ifdef VOREL_HAVE_OPENAT2
// The kernel's lookup confined below the directory; -1 with errno when it fails or declines.
int openat2Below(int rootDescriptor, const std::string& path) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(kReadFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, rootDescriptor, path.c_str(), &how, sizeof how));
}
#endif

void prepend(std::deque<std::string>& pending, const std::string& target) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : target + "/") {
    if (c != '/') {
      part.push_back(c);
      continue;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// One name at a time from the root's descriptor, never letting the kernel follow a link: links
// are read and followed here, against our own stack of opened directories, so ".." can never
// climb above the root and no link swapped in midway is followed unchecked.
FileDescriptor walkBelow(int rootDescriptor, const std::string& rootPath,
                         const std::vector<std::string>& parts) {
  const std::string shown = joined(parts);
  std::vector<FileDescriptor> directories;
  auto current = [&] { return directories.empty() ? rootDescriptor : directories.back().get(); };
  std::deque<std::string> pending(parts.begin(), parts.end());
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      if (directories.empty()) refuse(shown);
      directories.pop_back();
      continue;
    }
    FileDescriptor node(::openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!node) failOpening(errno, shown);
    struct stat st {};
    if (::fstat(node.get(), &st) != 0) failOpening(errno, shown);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) refuse(shown);
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(node.get(), "", target.data(), target.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) refuse(shown);
      target.resize(static_cast<std::size_t>(n));
      if (target.front() == '/') {
        // An absolute link stays below only through the root's own path.
        const fs::path absolute(target), root(rootPath);
        if (!within(absolute, root)) refuse(shown);
        directories.clear();
        // The rest is walked from the root as written: a ".." in it climbs our own stack.
        auto rest = std::mismatch(root.begin(), root.end(), absolute.begin(), absolute.end()).second;
        target.clear();
        for (; rest != absolute.end(); ++rest) target += "/" + rest->string();
      }
      prepend(pending, target);
      continue;
    }
    if (pending.empty()) {
      // Opened by name once more, for reading: a link swapped in since is refused, not followed.
      FileDescriptor file(::openat(current(), name.c_str(), kReadFlags | O_NOFOLLOW));
      if (!file) failOpening(errno, shown);
      return regularFile(std::move(file), shown);
    }
    if (!S_ISDIR(st.st_mode)) failOpening(ENOTDIR, shown);
    directories.push_back(std::move(node));
  }
  // The path ended on a directory (a link to one, or "..").
  raiseError(err::kFileNotFound, "File not found: '" + shown + "' is no file");
}
}  // namespace

FileDescriptor openBelow(int rootDescriptor, const std::string& rootPath,
                         const std::vector<std::string>& parts, BelowLookup lookup) {
  const std::string path = joined(parts);
#ifdef VOREL_HAVE_OPENAT2
  if (lookup == BelowLookup::KernelFirst) {
    FileDescriptor fd(openat2Below(rootDescriptor, path));
    if (fd) return regularFile(std::move(fd), path);
    // A missing name is missing for the walk too; anything else (no openat2, a link the kernel
    // will not follow below the root, a rename race) the walk decides.
    if (errno == ENOENT || errno == ENOTDIR) failOpening(errno, path);
  }
#else
  (void)lookup;
#endif
  return walkBelow(rootDescriptor, rootPath, parts);
}

PictureRootResolver::PictureRootResolver(std::string root) : root_(std::move(root)) {}

std::string PictureRootResolver::resolve(const std::string& relativePath) {
  const std::vector<std::string> parts = names(relativePath);
  const fs::path root = canonicalRoot(root_);
  fs::path file = root;
  for (const std::string& p : parts) file /= p;
  // Symbolic links are followed as the load would follow them, and must stay below the root.
  std::error_code ec;
  fs::path real = fs::weakly_canonical(file, ec);
  if (ec || !within(real, root) || real == root) refuse(relativePath);
  return real.string();
}

ResolvedFile PictureRootResolver::open(const std::string& relativePath) {
  const std::vector<std::string> parts = names(relativePath);
  const fs::path root = canonicalRoot(root_);
  ResolvedFile opened;
  opened.file = resolve(relativePath);
  FileDescriptor rootDescriptor(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootDescriptor) raiseError(err::kFileNotFound, "File not found: picture root '" + root_ + "'");
  opened.descriptor = openBelow(rootDescriptor.get(), root.string(), parts);
  return opened;
}

void registerPictureRoot(const std::string& root) {
  ComponentRegistry::current().registerFactory<PathResolver>(
      kPathResolverClass, [root] { return std::make_shared<PictureRootResolver>(root); });
  moduleState().DateiPfad.reset();
}

std::string defaultPictureRoot() {
  std::vector<fs::path> candidates{VOREL_INSTALLED_PICTURE_ROOT};
  std::string library = libraryFilePath();
  if (!library.empty())
    candidates.push_back(
        (fs::path(library).parent_path() / VOREL_PICTURE_ROOT_FROM_LIBRARY).lexically_normal());
  if (!std::string_view(VOREL_BUILD_PICTURE_ROOT).empty()) candidates.emplace_back(VOREL_BUILD_PICTURE_ROOT);
  for (const fs::path& c : candidates) {
    std::error_code ec;
    if (fs::is_directory(c, ec)) return c.string();
  }
  return candidates.front().string();
}

std::shared_ptr<PathResolver> createPathResolver() {
  ComponentRegistry& registry = ComponentRegistry::current();
  if (registry.has(kPathResolverClass)) return registry.create<PathResolver>(kPathResolverClass);
  return std::make_shared<PictureRootResolver>(defaultPictureRoot());
}

}  // namespace vorel
