/*
 * Drives LadeBild with a scripted resolver and with loader functions set on the fake host. A load
 * passes the relative path to the resolver and the resulting name to the loader; the failures
 * tried here in either step end as an empty picture and one message on the host. The resolver
 * comes from the registry and is then held in moduleState().DateiPfad, so the fixture and the code
 * under test work on the same object.
 */
#include "services/picture_loading.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "services/path_resolution.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

class ScriptedResolver : public PathResolver {
 public:
  std::string resolve(const std::string& relativePath) override {
    ++calls;
    // calls is raised before this check, so failAfter is the number of calls that succeed: 0 fails
    // from the first call on, and -1 turns failing off.
    if (failAfter >= 0 && calls > failAfter) raiseError(err::kFileNotFound);
    return "/pictures/" + relativePath;
  }
  ResolvedFile open(const std::string& relativePath) override {
    ResolvedFile f;
    f.file = resolve(relativePath);
    // The names below /pictures need not exist, so /dev/null supplies a descriptor that is really
    // open.
    f.descriptor = FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return f;
  }
  int calls = 0;
  int failAfter = -1;
};

class PictureLoadingTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  PictureLoadingTest() {
    // Hands out the fixture's own object, which lets a test read calls and change failAfter
    // between loads.
    ComponentRegistry::current().registerFactory<PathResolver>(kPathResolverClass,
                                                               [this] { return resolver; });
  }
  std::shared_ptr<ScriptedResolver> resolver = std::make_shared<ScriptedResolver>();
};

TEST_F(PictureLoadingTest, LoadablePictureShowsNoMessage) {
  host.pictureLoader = [](const std::string& file) {
    auto p = std::make_shared<Picture>();
    p->file = file;
    p->width = 2;
    return p;
  };
  PicturePtr p = LadeBild(host, "Standard\\x.gif");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->file, "/pictures/Standard\\x.gif");
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(resolver->calls, 1);
  // The resolver is created once and kept for the thread.
  LadeBild(host, "y.gif");
  // Compares the pointers: the second load used the held object and did not replace it.
  EXPECT_EQ(moduleState().DateiPfad, resolver);
  EXPECT_TRUE(reports().empty());
}

TEST_F(PictureLoadingTest, EachFailedLoadShowsItsMessage) {
  struct Case {
    const char* name;
    std::function<PicturePtr(const std::string&)> loader;
    int failAfter;
    std::string message;
  };
  // The message shows the resolved name once the resolver has succeeded, so "a.gif" appears as
  // "/pictures/a.gif". If the resolver fails there is no such name and the quotes stay empty.
  const Case cases[] = {
      {"missing file", nullptr, -1, "Picture '/pictures/a.gif' can not be loaded !"},
      {"unreadable", [](const std::string&) -> PicturePtr { raiseError(err::kInvalidPicture); }, -1,
       "Picture '/pictures/a.gif' can not be loaded !"},
      {"loader without picture", [](const std::string&) { return PicturePtr(); }, -1,
       "Picture '/pictures/a.gif' can not be loaded !"},
      {"unexpected exception", [](const std::string&) -> PicturePtr { throw std::runtime_error("x"); }, -1,
       "Picture '/pictures/a.gif' can not be loaded !"},
      {"resolver fails once", nullptr, 0, "Picture '' can not be loaded !"},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    host.pictureLoader = c.loader;
    // The cases share one resolver, so the count restarts for failAfter to apply to this load
    // alone.
    resolver->calls = 0;
    resolver->failAfter = c.failAfter;
    EXPECT_FALSE(LadeBild(host, "a.gif")) << c.name;
    EXPECT_EQ(host.messages, std::vector<std::string>{c.message}) << c.name;
  }
  EXPECT_TRUE(reports().empty()) << "a failed load is shown, never reported";
}

TEST_F(PictureLoadingTest, MissingComponentStillShowsTheMessage) {
  // Replaces the fixture's factory with one that yields a null pointer, so no resolver is
  // available.
  ComponentRegistry::current().registerFactory<PathResolver>(kPathResolverClass,
                                                             [] { return std::shared_ptr<PathResolver>(); });
  EXPECT_FALSE(LadeBild(host, "a.gif"));
  // A second load shows that the failed creation leaves nothing behind that changes the next
  // outcome.
  EXPECT_FALSE(LadeBild(host, "b.gif"));
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Picture '' can not be loaded !", "Picture '' can not be loaded !"}));
}

}  // namespace
}  // namespace vorel::testing
