/*
 * Checks how relative picture paths become files below a root and how paths that lead out are
 * refused. The same rules are tested at three levels: the name from PictureRootResolver, the
 * descriptor from openBelow under both lookups, and a whole load through LadeBild. The fixture
 * builds a temporary tree per test, with one picture inside the root and one file beside it, and
 * removes it afterwards. Error 75 stands for a refused path and 53 for a name that gives no
 * regular file. The last tests cover which root createPathResolver picks up.
 */
#include "services/path_resolution.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/error.h"
#include "services/picture_loading.h"
#include "support/fake_host.h"
#include "support/file_bytes.h"

namespace vorel::testing {
namespace {

namespace fs = std::filesystem;

class PathResolutionTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  PathResolutionTest() {
    // The process id keeps the trees of test processes that run at the same time apart.
    base = fs::temp_directory_path() / ("voreltrend_paths_" + std::to_string(::getpid()));
    root = base / "root";
    fs::create_directories(root / "Standard" / "VorelTrend");
    fs::create_directories(base / "outside");
    std::ofstream(root / "Standard" / "VorelTrend" / "a.gif") << "x";
    // A real file just outside the root, so a path that escapes would find something and could not
    // pass as merely missing.
    std::ofstream(base / "outside" / "secret.gif") << "x";
    // Done after the folders exist, as canonical requires. The temporary directory may itself be
    // reached through a link, and the expected strings need the final name.
    root = fs::canonical(root);
  }
  // remove_all deletes a symbolic link itself without following it, so the targets of links made
  // by the tests are left alone.
  ~PathResolutionTest() override { fs::remove_all(base); }
  fs::path base, root;
};

TEST_F(PathResolutionTest, MapsRelativePathsBelowTheRoot) {
  PictureRootResolver r(root.string());
  const std::string expected = (root / "Standard" / "VorelTrend" / "a.gif").string();
  EXPECT_EQ(r.resolve("Standard\\VorelTrend\\a.gif"), expected);
  EXPECT_EQ(r.resolve("Standard/VorelTrend/a.gif"), expected);
  // Both separators split the path, and "." and empty parts drop out, which leaves Standard,
  // VorelTrend, a.gif.
  EXPECT_EQ(r.resolve("Standard\\.\\VorelTrend\\\\a.gif"), expected);
  // A file that does not exist still resolves below the root; loading it then fails.
  EXPECT_EQ(r.resolve("Standard\\\\_ZoomPlus_1280.gif"), (root / "Standard" / "_ZoomPlus_1280.gif").string());
  // A root given with a trailing separator or relative parts is the same root.
  EXPECT_EQ(PictureRootResolver(root.string() + "/").resolve("Standard\\VorelTrend\\a.gif"), expected);
  EXPECT_EQ(PictureRootResolver((root / ".." / "root").string()).resolve("Standard\\VorelTrend\\a.gif"),
            expected);
}

TEST_F(PathResolutionTest, RefusesEveryWayOut) {
  fs::create_symlink(base / "outside", root / "Standard" / "link");
  fs::create_symlink(base / "outside" / "secret.gif", root / "Standard" / "secret.gif");
  fs::create_symlink(root / "Standard" / "VorelTrend", root / "Standard" / "inside");
  PictureRootResolver r(root.string());
  // Covers steps up with either separator, absolute, drive and share forms, links that lead out,
  // and paths that end at the root itself, such as "Standard\..". The last entry needs its
  // explicit length, since a plain literal would end at the null byte and become "a".
  for (const std::string& escape : std::vector<std::string>{
           "..\\outside\\secret.gif", "Standard\\..\\..\\outside\\secret.gif",
           "Standard/../../outside/secret.gif", "\\etc\\passwd", "/etc/passwd", "C:\\Windows\\win.ini",
           "C:secret.gif", "\\\\server\\share\\x.gif", "Standard\\link\\secret.gif", "Standard\\secret.gif",
           "", ".", "Standard\\..", std::string("a\0b", 3)}) {
    try {
      std::string file = r.resolve(escape);
      ADD_FAILURE() << "resolved '" << escape << "' to " << file;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), 75) << escape;
    }
  }
  // A link that stays inside the root is followed.
  EXPECT_EQ(r.resolve("Standard\\inside\\a.gif"), (root / "Standard" / "VorelTrend" / "a.gif").string());
}

// Reads with pread at its own offset, so the result does not depend on the descriptor's position
// and does not move it. End of file and a read error both end the loop with the text gathered so
// far.
std::string contentOf(int fd) {
  std::string text;
  char buffer[256];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// The content opened, or the error number raised.
struct Opened {
  // Empty when the open failed; an empty file would give an empty string instead.
  std::optional<std::string> content;
  std::int32_t error = 0;
};

Opened openBelowRoot(const fs::path& root, const std::vector<std::string>& parts, BelowLookup lookup) {
  // O_PATH is enough because the root descriptor serves as a starting point for lookups and is not
  // read from.
  FileDescriptor rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  try {
    FileDescriptor fd = openBelow(rootFd.get(), root.string(), parts, lookup);
    return {contentOf(fd.get()), 0};
  } catch (const RuntimeError& e) {
    return {std::nullopt, e.number()};
  }
}

// The kernel's confined lookup and the walk of our own agree on every way in and out, links that
// stay inside (relative, absolute, through "..") included.
TEST_F(PathResolutionTest, OpensBelowTheRootByEitherLookupAlike) {
  const fs::path standard = root / "Standard";
  fs::create_symlink("VorelTrend", standard / "relative");
  fs::create_symlink(standard / "VorelTrend", standard / "absolute");
  // Steps up out of Standard but comes back in without leaving the root, so the ".." alone must
  // not cause a refusal.
  fs::create_symlink("../Standard/VorelTrend/a.gif", standard / "around.gif");
  // Its target passes through the link "relative", so two links have to be followed in turn.
  fs::create_symlink("relative/a.gif", standard / "chain.gif");
  fs::create_symlink(base / "outside", standard / "link");
  fs::create_symlink(base / "outside" / "secret.gif", standard / "secret.gif");
  // From root/Standard two steps up reach base, and from there the outside file.
  fs::create_symlink("../../outside/secret.gif", standard / "up.gif");
  // The target text begins with the root's own path, so comparing prefixes would accept it
  // although the ".." after it leaves the root.
  fs::create_symlink(root.string() + "/../outside/secret.gif", standard / "absoluteUp.gif");
  // /proc/self/root is a link supplied by the kernel that leads to the root directory of the
  // process.
  fs::create_symlink("/proc/self/root/etc/hostname", standard / "magic.gif");
  // Points at itself, so a lookup has to give up at some point instead of following it forever.
  fs::create_symlink("loop.gif", standard / "loop.gif");
  fs::create_symlink("VorelTrend", standard / "folder.gif");
  fs::create_symlink("nowhere.gif", standard / "dangling.gif");
  // A plain blocking open for reading waits until a writer appears, so a lookup that did this
  // would hang the test.
  ASSERT_EQ(::mkfifo((standard / "pipe.gif").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> parts;
    std::optional<std::string> content;
    std::int32_t error;
  };
  // Paths that lead out and the endless link expect 75. Missing names, folders, the pipe and a
  // path that goes on below a regular file expect 53.
  const Case cases[] = {
      {{"Standard", "VorelTrend", "a.gif"}, "x", 0},
      {{"Standard", "relative", "a.gif"}, "x", 0},
      {{"Standard", "absolute", "a.gif"}, "x", 0},
      {{"Standard", "around.gif"}, "x", 0},
      {{"Standard", "chain.gif"}, "x", 0},
      {{"Standard", "link", "secret.gif"}, std::nullopt, 75},
      {{"Standard", "secret.gif"}, std::nullopt, 75},
      {{"Standard", "up.gif"}, std::nullopt, 75},
      {{"Standard", "absoluteUp.gif"}, std::nullopt, 75},
      {{"Standard", "magic.gif"}, std::nullopt, 75},
      {{"Standard", "loop.gif"}, std::nullopt, 75},
      {{"Standard", "folder.gif"}, std::nullopt, 53},
      {{"Standard", "VorelTrend"}, std::nullopt, 53},
      {{"Standard", "dangling.gif"}, std::nullopt, 53},
      {{"Standard", "missing.gif"}, std::nullopt, 53},
      {{"Standard", "VorelTrend", "a.gif", "x"}, std::nullopt, 53},
      {{"Standard", "pipe.gif"}, std::nullopt, 53},  // refused, not waited on
  };
  for (BelowLookup lookup : {BelowLookup::KernelFirst, BelowLookup::WalkOnly})
    for (const Case& c : cases) {
      std::string shown;
      for (const std::string& p : c.parts) shown += "/" + p;
      // Names the path and lookup in a failure message, for example "/Standard/loop.gif (walk)".
      SCOPED_TRACE(shown + (lookup == BelowLookup::WalkOnly ? " (walk)" : " (kernel)"));
      const Opened o = openBelowRoot(root, c.parts, lookup);
      EXPECT_EQ(o.content, c.content);
      EXPECT_EQ(o.error, c.error);
    }
}

// A folder swapped for a link out of the root after the path was checked: the load reads the
// file that was checked, whatever the name points to by then.
TEST_F(PathResolutionTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  // Has the same name as the picture inside the root but other content, so what is read shows
  // which file was reached.
  std::ofstream(base / "outside" / "a.gif") << "secret";
  registerPictureRoot(root.string());
  const fs::path folder = root / "Standard" / "VorelTrend";
  std::string loadedName, loadedContent, nameNowReads;
  // LadeBild calls the loader after checking the path, which places the swap between check and
  // read. The real folder is moved away first because a link can't be created over an existing
  // name.
  host.pictureLoader = [&](const std::string& file) {
    fs::rename(folder, root / "Standard" / "moved");
    fs::create_symlink(base / "outside", folder);
    loadedName = file;
    nameNowReads = fileBytes(file);
    // An open descriptor stays with its file when a folder above it is renamed, so this still
    // reads "x".
    loadedContent = contentOf(host.pictureDescriptor);
    auto p = std::make_shared<Picture>();
    p->file = file;
    return p;
  };
  ASSERT_TRUE(LadeBild(host, "Standard\\VorelTrend\\a.gif"));
  EXPECT_EQ(loadedName, (folder / "a.gif").string());
  EXPECT_EQ(nameNowReads, "secret") << "the name alone now leads out of the root";
  EXPECT_EQ(loadedContent, "x");
  EXPECT_TRUE(host.messages.empty());

  // Checked afresh, the swapped path is refused.
  host.pictureLoader = nullptr;
  EXPECT_FALSE(LadeBild(host, "Standard\\VorelTrend\\a.gif"));
  EXPECT_EQ(host.messages.size(), 1u);
  try {
    // Asks the resolver directly because LadeBild turns the failure into a message and hides the
    // number.
    PictureRootResolver(root.string()).open("Standard\\VorelTrend\\a.gif");
    ADD_FAILURE() << "opened through the swapped link";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 75);
  }
}

TEST_F(PathResolutionTest, RegisteredRootReplacesTheDefault) {
  EXPECT_FALSE(defaultPictureRoot().empty());
  auto defaultResolver = std::dynamic_pointer_cast<PictureRootResolver>(createPathResolver());
  ASSERT_TRUE(defaultResolver);
  EXPECT_EQ(defaultResolver->root(), defaultPictureRoot());

  // Fills the held resolver first, so that the reset done by registerPictureRoot can be seen.
  moduleState().DateiPfad = createPathResolver();
  registerPictureRoot(root.string());
  EXPECT_FALSE(moduleState().DateiPfad) << "the next load creates a resolver for the new root";
  auto registered = std::dynamic_pointer_cast<PictureRootResolver>(createPathResolver());
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->root(), root.string());
}

// In the build tree the default root is the pictures the build drew: all fifteen are there.
TEST_F(PathResolutionTest, DefaultRootHoldsTheBuiltPictures) {
  PictureRootResolver r(defaultPictureRoot());
  // Key and size are joined into names such as VorelTrend_ZoomPlus_800.gif.
  for (const char* key : {"_ZoomPlus_", "_ZoomMinus_", "_Left_", "_Right_", "_Actual_"})
    for (const char* aufloesung : {"800", "1024", "1280"}) {
      std::string file =
          r.resolve(std::string("Standard\\VorelTrend\\VorelTrend") + key + aufloesung + ".gif");
      std::ifstream in(file, std::ios::binary);
      // resolve also succeeds for a missing file, so the signature has to be read. If that fails,
      // the zeros stay and the comparison fails. There is no room for a terminator, hence the
      // explicit length below.
      char magic[6] = {};
      in.read(magic, 6);
      EXPECT_EQ(std::string(magic, 6), "GIF89a") << file;
    }
}

}  // namespace
}  // namespace vorel::testing
