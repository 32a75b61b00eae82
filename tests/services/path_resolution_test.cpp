#include "services/path_resolution.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

namespace fs = std::filesystem;

class PathResolutionTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  PathResolutionTest() {
    base = fs::temp_directory_path() / ("voreltrend_paths_" + std::to_string(::getpid()));
    root = base / "root";
    fs::create_directories(root / "Standard" / "VorelTrend");
    fs::create_directories(base / "outside");
    std::ofstream(root / "Standard" / "VorelTrend" / "a.gif") << "x";
    std::ofstream(base / "outside" / "secret.gif") << "x";
    root = fs::canonical(root);
  }
  ~PathResolutionTest() override { fs::remove_all(base); }
  fs::path base, root;
};

TEST_F(PathResolutionTest, MapsRelativePathsBelowTheRoot) {
  PictureRootResolver r(root.string());
  const std::string expected = (root / "Standard" / "VorelTrend" / "a.gif").string();
  EXPECT_EQ(r.resolve("Standard\\VorelTrend\\a.gif"), expected);
  EXPECT_EQ(r.resolve("Standard/VorelTrend/a.gif"), expected);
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

TEST_F(PathResolutionTest, RegisteredRootReplacesTheDefault) {
  EXPECT_FALSE(defaultPictureRoot().empty());
  auto defaultResolver = std::dynamic_pointer_cast<PictureRootResolver>(createPathResolver());
  ASSERT_TRUE(defaultResolver);
  EXPECT_EQ(defaultResolver->root(), defaultPictureRoot());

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
  for (const char* key : {"_ZoomPlus_", "_ZoomMinus_", "_Left_", "_Right_", "_Actual_"})
    for (const char* aufloesung : {"800", "1024", "1280"}) {
      std::string file =
          r.resolve(std::string("Standard\\VorelTrend\\VorelTrend") + key + aufloesung + ".gif");
      std::ifstream in(file, std::ios::binary);
      char magic[6] = {};
      in.read(magic, 6);
      EXPECT_EQ(std::string(magic, 6), "GIF89a") << file;
    }
}

}  // namespace
}  // namespace vorel::testing
