/*
 * Checks the version lookup in layers: value queries on a bare block, the search for that block in
 * a PE image, and VersionInfo on real files, up to the built library itself. The inputs come from
 * the block builder and are then cut short or altered byte by byte, so that bounds and termination
 * are tested as well as answers. The lower functions answer with an empty optional or an empty
 * range when nothing is found, while VersionInfo turns the same cases into empty text without a
 * report.
 */
#include "services/version_resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "services/version_block_builder.h"
#include "services/version_info.h"
#include "support/fake_host.h"

namespace vorel::testing {
namespace {

namespace fs = std::filesystem;

std::string text(const std::optional<VersionValue>& v) {
  if (!v || v->bytes.empty()) return "<none>";
  return std::string(reinterpret_cast<const char*>(v->bytes.data()), v->bytes.size() - 1);
}

// Built once and shared, so tests that damage it work on a copy. It lists two translations but has
// a string table only for the first.
const ByteVector& sampleBlock() {
  static const ByteVector block = versionBlock(
      u"040704B0", {{u"CompanyName", u"Vorel"}, {u"OriginalFilename", u"VorelTrend.ocx"}, {u"Empty", u""}},
      {0x04B00407u, 0x04E40409u});
  return block;
}

TEST(VersionResource, QueriesFixedInfoTranslationAndStrings) {
  const ByteVector& b = sampleBlock();
  auto fixed = queryVersionValue(b, "\\");
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->text);
  ASSERT_EQ(fixed->length, 52u);
  // The signature 0xFEEF04BD is stored low byte first.
  EXPECT_EQ(fixed->bytes[0], 0xBD);

  auto translation = queryVersionValue(b, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  // Binary values are measured in bytes: two translations of four bytes each.
  EXPECT_EQ(translation->length, 8u);
  EXPECT_EQ((ByteVector{translation->bytes.begin(), translation->bytes.begin() + 4}),
            (ByteVector{7, 4, 0xB0, 4}));

  auto name = queryVersionValue(b, "\\StringFileInfo\\040704B0\\OriginalFilename");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->text);
  EXPECT_EQ(name->length, 15u) << "characters with the terminator";
  EXPECT_EQ(text(name), "VorelTrend.ocx");
  // Keys compare without regard to case, as the platform's query does.
  EXPECT_EQ(text(queryVersionValue(b, "\\stringfileinfo\\040704b0\\ORIGINALFILENAME")), "VorelTrend.ocx");
  EXPECT_EQ(text(queryVersionValue(b, "\\StringFileInfo\\040704B0\\Empty")), "");

  EXPECT_FALSE(queryVersionValue(b, "\\StringFileInfo\\040704B0\\ProductName"));
  // This table is named in the translation list but does not exist in the block; the list alone
  // doesn't make a query succeed.
  EXPECT_FALSE(queryVersionValue(b, "\\StringFileInfo\\040904E4\\CompanyName"));
  // The path goes on past a node without children.
  EXPECT_FALSE(queryVersionValue(b, "\\VarFileInfo\\Translation\\More"));
}

TEST(VersionResource, TextIsReturnedAsUtf8) {
  ByteVector b =
      versionBlock(u"040704B0", {{u"CompanyName", u"M\u00fcller \u20ac \U0001F600"}}, {0x04B00407u});
  auto v = queryVersionValue(b, "\\StringFileInfo\\040704B0\\CompanyName");
  // One character each of two, three and four UTF-8 bytes; the last is a surrogate pair in the
  // block.
  EXPECT_EQ(text(v), "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80");
  // The length follows the converted text, not the stored one: 17 bytes with the terminator, where
  // the block holds 12 UTF-16 units.
  EXPECT_EQ(v->length, v->bytes.size());
}

// Every prefix of a valid block, and blocks whose lengths lie: never a read outside the buffer,
// never a hang, and a value only where it is complete.
TEST(VersionResource, TruncatedBlocksAnswerOnlyWhatIsThere) {
  const ByteVector& full = sampleBlock();
  const std::string key = "\\StringFileInfo\\040704B0\\OriginalFilename";
  for (std::size_t n = 0; n < full.size(); ++n) {
    // A copy of exactly n bytes, so a read past the end leaves the allocation and a memory checker
    // can see it.
    ByteVector cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    auto v = queryVersionValue(cut, key);
    if (v) {
      EXPECT_TRUE(std::string("VorelTrend.ocx").starts_with(text(v))) << "prefix " << n;
    }
    // The answer doesn't matter here; the query only has to end.
    queryVersionValue(cut, "\\VarFileInfo\\Translation");
  }
}

TEST(VersionResource, LyingLengthsStayInsideTheBuffer) {
  const std::string key = "\\StringFileInfo\\040704B0\\OriginalFilename";
  struct Case {
    const char* name;
    void (*damage)(ByteVector&);
    // Whether the name is still found. Lengths that are too long are limited to the enclosing
    // range and the search goes on, while zero or too short ones end it. An overlong fixed info
    // leaves no room for the children behind it.
    bool found;
  };
  // Offsets in the sample block: root at 0, fixed info at 40, StringFileInfo at 92, its table at 128.
  const Case cases[] = {
      {"root longer than the buffer", [](ByteVector& b) { put16(b, 0, 0xFFFF); }, true},
      {"root of zero length", [](ByteVector& b) { put16(b, 0, 0); }, false},
      {"root shorter than its header", [](ByteVector& b) { put16(b, 0, 5); }, false},
      {"fixed info longer than the root", [](ByteVector& b) { put16(b, 2, 0xFFFF); }, false},
      {"string table of zero length", [](ByteVector& b) { put16(b, 128, 0); }, false},
      {"string table longer than its parent", [](ByteVector& b) { put16(b, 128, 0xFFF0); }, true},
      {"key without terminator", [](ByteVector& b) { std::fill(b.begin() + 6, b.end(), 0x41); }, false},
      {"children all zero", [](ByteVector& b) { std::fill(b.begin() + 92, b.end(), 0); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so the damage doesn't add up.
    ByteVector b = sampleBlock();
    c.damage(b);
    auto v = queryVersionValue(b, key);
    EXPECT_EQ(v.has_value(), c.found) << c.name;
    if (v) {
      EXPECT_EQ(text(v), "VorelTrend.ocx") << c.name;
    }
  }
  // A string value claiming far more characters than its node holds ends with the node.
  ByteVector s = stringNode(u"OriginalFilename", u"x");
  // 0x7FFF characters would need 65534 bytes, far more than the node has.
  put16(s, 2, 0x7FFF);
  ByteVector b = node(u"VS_VERSION_INFO", {}, 0, 0,
                      {node(u"StringFileInfo", {}, 0, 1, {node(u"040704B0", {}, 0, 1, {s})})});
  EXPECT_EQ(text(queryVersionValue(b, key)), "x");
}

TEST(VersionResource, FindsTheBlockInPeFiles) {
  ByteVector block = sampleBlock();
  // Both optional header sizes, since the resource directory entry sits at a different offset in
  // each.
  for (std::uint16_t magic : {std::uint16_t{0x10B}, std::uint16_t{0x20B}}) {
    ByteVector pe = peFile(block, magic);
    auto found = findVersionBlock(pe);
    // Must match before std::equal, which walks the whole found range and takes the block to be as
    // long.
    ASSERT_EQ(found.size(), block.size()) << magic;
    EXPECT_TRUE(std::equal(found.begin(), found.end(), block.begin()));
  }
  // Too short to contain the offset of the PE header at 0x3C.
  EXPECT_TRUE(findVersionBlock(ByteVector{'M', 'Z'}).empty());
  EXPECT_TRUE(findVersionBlock(ByteVector(4096, 0)).empty());
}

// Each single damaged byte of a PE file, and every prefix of it: the search ends, in bounds.
TEST(VersionResource, DamagedPeFilesNeverReadOutside) {
  const ByteVector pe = peFile(sampleBlock());
  for (std::size_t i = 0; i < pe.size(); ++i) {
    // Zero clears lengths and counts, 0xFF makes them huge, and 0x80 sets a high bit such as the
    // directory flag of a resource entry.
    for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
      ByteVector damaged = pe;
      damaged[i] = value;
      auto block = findVersionBlock(damaged);
      if (!block.empty()) {
        // The result is a view into the buffer passed in, so both ends are compared with the
        // buffer's own and the buffer must outlive the view.
        ASSERT_GE(block.data(), damaged.data());
        ASSERT_LE(block.data() + block.size(), damaged.data() + damaged.size());
        // Damage may lie inside the block while the search still succeeds, so the query has to
        // cope with it too.
        queryVersionValue(block, "\\StringFileInfo\\040704B0\\OriginalFilename");
      }
    }
    ByteVector cut(pe.begin(), pe.begin() + static_cast<std::ptrdiff_t>(i));
    auto block = findVersionBlock(cut);
    if (!block.empty()) {
      ASSERT_LE(block.data() + block.size(), cut.data() + cut.size());
    }
  }
}

// Gives each test a directory for its files and removes it with everything in it afterwards.
class VersionInfoTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  VersionInfoTest() {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("voreltrend_version_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~VersionInfoTest() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const ByteVector& bytes) {
    fs::path p = dir / name;
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the path is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  fs::path dir;
};

TEST_F(VersionInfoTest, ReadsTheFirstTranslationsEntry) {
  std::string german = write("a.ocx", peFile(sampleBlock()));
  // The first translation, 0x04B00407, has the language in its low word and the code page in its
  // high word. The table name puts the language first: 0407 and 04B0 give "040704B0".
  EXPECT_EQ(VersionInfo(german, "OriginalFilename"), "VorelTrend.ocx");
  EXPECT_EQ(VersionInfo(german, "CompanyName"), "Vorel");
  EXPECT_EQ(VersionInfo(german, "ProductName"), "");

  // 0x04E40409 names the table 040904E4; a table for another translation is not consulted.
  std::string english = write("b.dll", peFile(versionBlock(u"040904E4", {{u"OriginalFilename", u"Other.dll"}},
                                                           {0x04E40409u, 0x04B00407u})));
  EXPECT_EQ(VersionInfo(english, "OriginalFilename"), "Other.dll");
  std::string mismatched =
      write("c.dll", peFile(versionBlock(u"040704B0", {{u"OriginalFilename", u"x.ocx"}}, {0x04E40409u})));
  // The string exists, but under 040704B0, and the only translation points to 040904E4.
  EXPECT_EQ(VersionInfo(mismatched, "OriginalFilename"), "");
  EXPECT_TRUE(reports().empty());
}

TEST_F(VersionInfoTest, FilesWithoutBlockGiveEmptyText) {
  std::string noTranslation =
      write("d.dll", peFile(versionBlock(u"040704B0", {{u"OriginalFilename", u"x"}}, {})));
  // The translation value has two bytes, half of the four that one entry needs.
  std::string shortTranslation =
      write("e.dll", peFile(node(u"VS_VERSION_INFO", {}, 0, 0,
                                 {node(u"VarFileInfo", {}, 0, 1, {node(u"Translation", {7, 4}, 2, 0)})})));
  std::string plain = write("f.txt", ByteVector{'h', 'e', 'l', 'l', 'o'});
  std::string empty = write("g.ocx", {});
  for (const std::string& f : {noTranslation, shortTranslation, plain, empty, (dir / "missing.ocx").string(),
                               dir.string(), std::string()})
    EXPECT_EQ(VersionInfo(f, "OriginalFilename"), "") << f;
  // An ELF file without our section: this test program.
  EXPECT_EQ(VersionInfo("/proc/self/exe", "OriginalFilename"), "");
  EXPECT_TRUE(reports().empty());
}

TEST_F(VersionInfoTest, OurLibraryCarriesItsBlock) {
  std::string library = libraryFilePath();
  ASSERT_FALSE(library.empty());
  EXPECT_NE(library.find("libVorelTrend.so"), std::string::npos) << library;
  EXPECT_EQ(VersionInfo(library, "OriginalFilename"), "VorelTrend.ocx");
  // The text and the fixed file info come from the same project version.
  std::string version = VersionInfo(library, "FileVersion");
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << version;
  std::vector<std::uint8_t> buffer;
  // The size is asked for first and handed to the read that fills the buffer.
  ASSERT_TRUE(fileVersionInfo(library, fileVersionInfoSize(library), buffer));
  auto fixed = queryVersionValue(buffer, "\\");
  // Guards the copies below, which read up to byte 16.
  ASSERT_TRUE(fixed && fixed->bytes.size() == 52);
  std::uint32_t ms = 0, ls = 0;
  // The file version's two words start at byte 8, after signature and structure version. memcpy
  // avoids any need for alignment.
  std::memcpy(&ms, fixed->bytes.data() + 8, 4);
  std::memcpy(&ls, fixed->bytes.data() + 12, 4);
  // Major and minor share one word: 6.1 would be 0x00060001. The patch number is the upper half of
  // the next.
  EXPECT_EQ(ms, major << 16 | minor);
  EXPECT_EQ(ls >> 16, patch);
  EXPECT_EQ(VersionInfo(library, "ProductName"), "VorelTrend");
  EXPECT_EQ(HoleOCXNamen(), "VorelTrend");
  EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace vorel::testing
