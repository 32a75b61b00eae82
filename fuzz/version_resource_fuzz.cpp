// The version-resource reader on arbitrary files: raw bytes, or well-formed version blocks and PE
// files built from the input and then damaged at places the input chooses, so that the walk gets
// deep into the structure. Every answer lies inside what was read; the file route (VersionInfo)
// agrees with querying the block directly.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../tests/services/version_block_builder.h"
#include "fuzz_support.h"
#include "platform/registry.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "services/version_info.h"
#include "services/version_resource.h"

namespace {

using vorel::testing::ByteVector;

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Text from input bytes, two per character, so that any UTF-16 unit (surrogates too) turns up.
std::u16string text16(std::span<const std::uint8_t> b) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    s.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  return s;
}

// A well-formed block whose entry, table name and translation come from the input.
ByteVector builtBlock(std::span<const std::uint8_t> in) {
  const std::size_t third = in.size() / 3;
  std::uint32_t translation = 0x04B00407;
  if (in.size() >= 4)
    translation = in[0] | in[1] << 8 | in[2] << 16 | static_cast<std::uint32_t>(in[3]) << 24;
  return vorel::testing::versionBlock(
      in.size() % 2 ? u"040704B0" : text16(in.first(std::min<std::size_t>(third, 16))),
      {{u"OriginalFilename", text16(in.subspan(third))}, {text16(in.subspan(0, third)), u"x"}},
      {translation});
}

// Damage at the places the input names: pairs of (offset, xor) from the end of the input.
void damage(ByteVector& b, std::span<const std::uint8_t> in, std::size_t pairs) {
  for (std::size_t i = 0; i < pairs && 3 * i + 2 < in.size() && !b.empty(); ++i) {
    const std::uint8_t* p = in.data() + in.size() - 3 * (i + 1);
    b[(p[0] | p[1] << 8) % b.size()] ^= p[2];
  }
}

std::vector<std::string> queries(std::span<const std::uint8_t> block) {
  std::vector<std::string> q{"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo", "\\\\VarFileInfo\\",
                             "\\StringFileInfo\\040704B0\\OriginalFilename"};
  if (auto t = vorel::queryVersionValue(block, "\\VarFileInfo\\Translation"); t && t->bytes.size() >= 4) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (int i : {1, 0, 3, 2}) {  // language, then code page, as the lookup builds it
      name += kHex[t->bytes[i] >> 4];
      name += kHex[t->bytes[i] & 15];
    }
    q.push_back("\\StringFileInfo\\" + name + "\\OriginalFilename");
  }
  return q;
}

void checkValue(const vorel::VersionValue& v, std::span<const std::uint8_t> block) {
  FUZZ_CHECK(v.length == v.bytes.size());
  if (v.text) {
    FUZZ_CHECK(!v.bytes.empty() && v.bytes.back() == 0);
    for (std::size_t i = 0; i + 1 < v.bytes.size(); ++i) FUZZ_CHECK(v.bytes[i] != 0);
  } else {
    FUZZ_CHECK(v.bytes.size() <= block.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    auto journal = std::make_shared<vorel::ErrorJournal>();
    journal->setQuiet(true);
    vorel::registerErrorJournal(journal);
    return true;
  }();
  (void)quiet;
  if (size < 1 || size > 65536) return 0;
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  ByteVector image;
  switch (data[0] % 4) {
    case 0:
      image.assign(in.begin(), in.end());
      break;
    case 1:
      image = vorel::testing::peFile(ByteVector(in.begin(), in.end()), data[0] & 4 ? 0x20B : 0x10B);
      break;
    case 2:
      image = builtBlock(in);
      damage(image, in, data[0] >> 4);
      break;
    default:
      image = vorel::testing::peFile(builtBlock(in), data[0] & 4 ? 0x20B : 0x10B);
      damage(image, in, data[0] >> 4);
      break;
  }

  const std::span<const std::uint8_t> whole(image);
  for (auto find : {vorel::findVersionBlock, vorel::findPeVersionBlock, vorel::findElfVersionBlock})
    FUZZ_CHECK(inside(find(whole), whole));
  std::span<const std::uint8_t> block = vorel::findVersionBlock(whole);
  // A bare block is no file the finder knows; its nodes are walked all the same.
  if (block.empty()) block = whole;
  for (const std::string& path : queries(block))
    if (auto v = vorel::queryVersionValue(block, path)) checkValue(*v, block);

  // The file route: the block of a file, and its entry as VersionInfo reads it.
  const int fd = memfd_create("version", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size())) {
    const std::string file = "/proc/self/fd/" + std::to_string(fd);
    const std::span<const std::uint8_t> found = vorel::findVersionBlock(whole);
    FUZZ_CHECK(vorel::fileVersionInfoSize(file) == found.size());
    const std::string name = vorel::VersionInfo(file, "OriginalFilename");
    if (!name.empty()) {
      // Whatever VersionInfo answers is the entry of the block's first translation: its text, or
      // for a damaged entry typed binary, its bytes but the last.
      bool matched = false;
      for (const std::string& path : queries(found)) {
        auto v = vorel::queryVersionValue(found, path);
        if (!v || v->length == 0 || !path.ends_with("OriginalFilename")) continue;
        const std::size_t n = std::min<std::size_t>(v->length - 1, v->bytes.size());
        matched = matched ||
                  std::string(v->bytes.begin(), v->bytes.begin() + static_cast<std::ptrdiff_t>(n)) == name;
        if (v->text) FUZZ_CHECK(name.find('\0') == std::string::npos);
      }
      FUZZ_CHECK(matched);
    }
  }
  close(fd);
  return 0;
}
