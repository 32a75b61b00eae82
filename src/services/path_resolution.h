#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/file_descriptor.h"

namespace vorel {

// The path-resolution component: maps a relative picture path ("\" or "/" between its parts) to a
// file below a root directory, and never to one outside it. Absolute paths, drive letters, ".."
// and symbolic links leading out of the root are refused with error 75, so the load fails.
class PictureRootResolver : public PathResolver {
 public:
  explicit PictureRootResolver(std::string root);
  std::string resolve(const std::string& relativePath) override;
  // Opens the file from the root's descriptor without ever following a link out of the root,
  // so that a link swapped in after the check cannot redirect the load. Error 53 for a missing
  // file or one that is not a regular file, 75 for a way out.
  ResolvedFile open(const std::string& relativePath) override;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// How openBelow finds the file: the kernel's confined lookup where it has one, else (or where it
// declines, as for an absolute link) a walk of our own, one name at a time.
enum class BelowLookup { KernelFirst, WalkOnly };

// Opens `parts` (plain names, no "." or "..") below the directory `rootDescriptor`, whose
// canonical path is `rootPath`, for reading. Links are followed only while they stay below the
// root; an absolute link counts as below when it names the root's canonical path.
FileDescriptor openBelow(int rootDescriptor, const std::string& rootPath,
                         const std::vector<std::string>& parts,
                         BelowLookup lookup = BelowLookup::KernelFirst);

// Registers a PictureRootResolver for `root` in this thread's registry; controls that already
// created their resolver use the new root from their next load on.
void registerPictureRoot(const std::string& root);

// The root used when no resolver is registered: the first existing of the installed picture
// folder, the folder installed next to this library, and the pictures of the build tree.
std::string defaultPictureRoot();

// The registered resolver, or one for the default root when none is registered.
std::shared_ptr<PathResolver> createPathResolver();

}  // namespace vorel
