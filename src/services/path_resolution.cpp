#include "services/path_resolution.h"

#include <algorithm>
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

[[noreturn]] void refuse(const std::string& relativePath) {
  raiseError(kPathAccessError,
             "Path/File access error: '" + relativePath + "' lies outside the picture root");
}

bool within(const fs::path& inner, const fs::path& root) {
  auto [r, i] = std::mismatch(root.begin(), root.end(), inner.begin(), inner.end());
  return r == root.end();
}
}  // namespace

PictureRootResolver::PictureRootResolver(std::string root) : root_(std::move(root)) {}

std::string PictureRootResolver::resolve(const std::string& relativePath) {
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

  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::absolute(root_, ec), ec);
  if (!ec && !root.has_filename()) root = root.parent_path();
  if (ec || root.empty()) raiseError(err::kFileNotFound, "File not found: picture root '" + root_ + "'");
  fs::path file = root;
  for (const std::string& p : parts) file /= p;
  // Symbolic links are followed as the load would follow them, and must stay below the root.
  fs::path real = fs::weakly_canonical(file, ec);
  if (ec || !within(real, root) || real == root) refuse(relativePath);
  return real.string();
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
