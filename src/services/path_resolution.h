#pragma once
#include <memory>
#include <string>

#include "platform/components.h"

namespace vorel {

// The path-resolution component: maps a relative picture path ("\" or "/" between its parts) to a
// file below a root directory, and never to one outside it. Absolute paths, drive letters, ".."
// and symbolic links leading out of the root are refused with error 75, so the load fails.
class PictureRootResolver : public PathResolver {
 public:
  explicit PictureRootResolver(std::string root);
  std::string resolve(const std::string& relativePath) override;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Registers a PictureRootResolver for `root` in this thread's registry; controls that already
// created their resolver use the new root from their next load on.
void registerPictureRoot(const std::string& root);

// The root used when no resolver is registered: the first existing of the installed picture
// folder, the folder installed next to this library, and the pictures of the build tree.
std::string defaultPictureRoot();

// The registered resolver, or one for the default root when none is registered.
std::shared_ptr<PathResolver> createPathResolver();

}  // namespace vorel
