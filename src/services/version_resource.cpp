/*
 * Finds the version block in a PE or ELF image and answers path queries on it. The file functions
 * read the whole image, let findVersionBlock try PE and then ELF, and return the size or a copy;
 * queryVersionValue then works on that copy alone, descending node by node from the root. Spans
 * returned by the find functions point into the image, so the image has to outlive them. Offsets
 * read from the input are checked or clamped before the bytes behind them are used.
 */
#include "services/version_resource.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace vorel {

namespace {

// Files larger than this are not searched: no library or control comes near it.
constexpr std::uintmax_t kMaxImage = 512u * 1024u * 1024u;

using Bytes = std::span<const std::uint8_t>;

// Compares against the remaining bytes instead of adding, because offset + length could wrap: an
// offset of 2^64 - 1 with length 16 would sum to 15 and seem to fit.
bool fits(Bytes b, std::uint64_t offset, std::uint64_t length) {
  return offset <= b.size() && length <= b.size() - offset;
}

// Copies the bytes out because the offset need not be aligned for T. The value is taken in the
// machine's byte order.
template <class T>
std::optional<T> readAt(Bytes b, std::uint64_t offset) {
  if (!fits(b, offset, sizeof(T))) return std::nullopt;
  T v;
  std::memcpy(&v, b.data() + offset, sizeof(T));
  return v;
}

// No bounds check here or in le32: the caller must already have made sure that the bytes exist.
std::uint16_t le16(Bytes b, std::size_t o) {
  return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8));
}
std::uint32_t le32(Bytes b, std::size_t o) {
  return static_cast<std::uint32_t>(b[o]) | static_cast<std::uint32_t>(b[o + 1]) << 8 |
         static_cast<std::uint32_t>(b[o + 2]) << 16 | static_cast<std::uint32_t>(b[o + 3]) << 24;
}

// An empty result stands for a file that cannot be opened, is empty, is too large or reads short;
// the searches then find no block in it.
std::vector<std::uint8_t> readImage(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::uintmax_t>(size) > kMaxImage) return {};
  in.seekg(0);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(image.data()), size)) return {};
  return image;
}

// ---- PE files.

struct PeSection {
  std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
  char name[9];
};

// The file offset of an address, only when the file holds the byte there.
std::optional<std::uint64_t> rvaToOffset(const std::vector<PeSection>& sections, std::uint32_t rva,
                                         std::size_t imageSize) {
  for (const PeSection& s : sections) {
    // Testing the lower bound first keeps the unsigned subtraction from wrapping. The raw size is
    // the limit because bytes beyond it exist in memory only. For a section at address 0x3000 with
    // raw offset 0x1000, address 0x3010 gives offset 0x1010.
    if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize) continue;
    std::uint64_t offset = std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
    if (offset < imageSize) return offset;
  }
  return std::nullopt;
}

// First entry of a resource directory (by id when `id` is given); the offset it points to, relative
// to the resource section, with the flag whether it is a subdirectory.
std::optional<std::pair<std::uint32_t, bool>> resourceEntry(Bytes rsrc, std::uint32_t directory,
                                                            std::optional<std::uint32_t> id) {
  // The directory header takes 16 bytes, with the counts of named and numbered entries at 12 and
  // 14; the 8-byte entries follow it directly.
  if (!fits(rsrc, directory, 16)) return std::nullopt;
  std::uint32_t named = le16(rsrc, directory + 12), ids = le16(rsrc, directory + 14);
  for (std::uint32_t i = 0; i < named + ids; ++i) {
    std::uint64_t e = std::uint64_t{directory} + 16 + 8ull * i;
    if (!fits(rsrc, e, 8)) return std::nullopt;
    std::uint32_t name = le32(rsrc, static_cast<std::size_t>(e)),
                  target = le32(rsrc, static_cast<std::size_t>(e) + 4);
    // The top bit of the first field marks a name instead of a number, and that of the second a
    // subdirectory: a target of 0x80000018 returns offset 0x18 and true.
    bool isName = (name & 0x80000000u) != 0;
    if (id && (isName || name != *id)) continue;
    return std::pair{target & 0x7FFFFFFFu, (target & 0x80000000u) != 0};
  }
  return std::nullopt;
}

}  // namespace

// Walks from the DOS header to the PE header, the data directories and the section table, then
// through the resource tree to the data. A header or tree level that does not fit ends the search
// with an empty span.
Bytes findPeVersionBlock(Bytes image) {
  constexpr std::uint32_t kRtVersion = 16;
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return {};
  std::uint32_t pe = le32(image, 0x3C);
  if (!fits(image, pe, 24) || std::memcmp(image.data() + pe, "PE\0\0", 4) != 0) return {};
  std::uint32_t sectionCount = le16(image, pe + 6), optionalSize = le16(image, pe + 20);
  // The 4-byte signature and the 20-byte file header come before the optional header.
  std::uint64_t optional = std::uint64_t{pe} + 24;
  auto magic = readAt<std::uint16_t>(image, optional);
  if (!magic) return {};
  std::uint64_t directories;
  if (*magic == 0x10B)
    directories = optional + 96;
  else if (*magic == 0x20B)
    directories = optional + 112;
  else
    return {};
  std::uint32_t rsrcRva = 0;
  auto directoryCount = readAt<std::uint32_t>(image, directories - 4);
  // The resource directory is the third 8-byte entry, so it starts at 16 and ends at 24. It must
  // lie within both the declared optional header and the file.
  if (directoryCount && *directoryCount > 2 && directories + 24 <= optional + optionalSize &&
      fits(image, directories, 24))
    rsrcRva = le32(image, static_cast<std::size_t>(directories) + 16);

  std::vector<PeSection> sections;
  std::uint64_t table = optional + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    std::uint64_t s = table + 40ull * i;
    // A cut-off table keeps the sections read so far, which may be enough to find the resources.
    if (!fits(image, s, 40)) break;
    PeSection section{};
    // Eight bytes go into a zeroed array of nine, so a name of full length still ends in a zero
    // for strcmp.
    std::memcpy(section.name, image.data() + s, 8);
    section.virtualSize = le32(image, s + 8);
    section.virtualAddress = le32(image, s + 12);
    section.rawSize = le32(image, s + 16);
    section.rawOffset = le32(image, s + 20);
    sections.push_back(section);
  }
  // Without a usable directory entry, the section's name is the second way to the resources.
  if (rsrcRva == 0) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [](const PeSection& s) { return std::strcmp(s.name, ".rsrc") == 0; });
    if (it == sections.end()) return {};
    rsrcRva = it->virtualAddress;
  }
  auto rsrcOffset = rvaToOffset(sections, rsrcRva, image.size());
  if (!rsrcOffset) return {};
  // Offsets inside the resource tree count from here, so the tree is read through this span and
  // not through the image.
  Bytes rsrc = image.subspan(static_cast<std::size_t>(*rsrcOffset));

  // Three levels: type RT_VERSION, then the first name, then the first language.
  auto type = resourceEntry(rsrc, 0, kRtVersion);
  if (!type || !type->second) return {};
  auto name = resourceEntry(rsrc, type->first, std::nullopt);
  if (!name || !name->second) return {};
  auto language = resourceEntry(rsrc, name->first, std::nullopt);
  if (!language || language->second || !fits(rsrc, language->first, 16)) return {};
  // Unlike the tree's offsets, the data entry holds an address, which has to go through the
  // section table again.
  std::uint32_t dataRva = le32(rsrc, language->first), dataSize = le32(rsrc, language->first + 4);
  auto data = rvaToOffset(sections, dataRva, image.size());
  if (!data) return {};
  return image.subspan(static_cast<std::size_t>(*data),
                       static_cast<std::size_t>(std::min<std::uint64_t>(dataSize, image.size() - *data)));
}

namespace {

// Looks up a section by name; one template serves both ELF classes, as the field names are the
// same. The first section with the wanted name decides: if its range lies outside the file, the
// search ends empty.
template <class Ehdr, class Shdr>
Bytes findElfSection(Bytes image, std::string_view wanted) {
  auto header = readAt<Ehdr>(image, 0);
  // The loop steps by sizeof(Shdr), so a table with another entry size cannot be read.
  if (!header || header->e_shentsize != sizeof(Shdr) || header->e_shoff == 0) return {};
  std::uint64_t count = header->e_shnum;
  auto first = readAt<Shdr>(image, header->e_shoff);
  if (!first) return {};
  // Many sections: the count sits in the first section header.
  if (count == 0) count = first->sh_size;
  // An index too large for the header field is marked by SHN_XINDEX and stored in the first
  // section's sh_link.
  std::uint64_t stringIndex = header->e_shstrndx == SHN_XINDEX ? first->sh_link : header->e_shstrndx;
  // More headers than the image could hold are refused, which also bounds the loop and its
  // multiplications.
  if (count > image.size() / sizeof(Shdr) || stringIndex >= count) return {};
  auto names = readAt<Shdr>(image, header->e_shoff + stringIndex * sizeof(Shdr));
  if (!names || !fits(image, names->sh_offset, names->sh_size)) return {};
  Bytes table =
      image.subspan(static_cast<std::size_t>(names->sh_offset), static_cast<std::size_t>(names->sh_size));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto s = readAt<Shdr>(image, header->e_shoff + i * sizeof(Shdr));
    if (!s) return {};
    // SHT_NOBITS sections have no bytes in the file, and a name offset beyond the string table
    // cannot be read.
    if (s->sh_type == SHT_NOBITS || s->sh_name >= table.size()) continue;
    const char* name = reinterpret_cast<const char*>(table.data() + s->sh_name);
    // The length is limited to the rest of the table, in case the last name lacks its zero.
    std::size_t length = strnlen(name, table.size() - s->sh_name);
    if (std::string_view(name, length) != wanted) continue;
    if (!fits(image, s->sh_offset, s->sh_size)) return {};
    return image.subspan(static_cast<std::size_t>(s->sh_offset), static_cast<std::size_t>(s->sh_size));
  }
  return {};
}

}  // namespace

Bytes findElfVersionBlock(Bytes image) {
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) return {};
  // Sections are read in the byte order of this machine; a foreign one simply has no block.
  bool little = std::endian::native == std::endian::little;
  if (image[EI_DATA] != (little ? ELFDATA2LSB : ELFDATA2MSB)) return {};
  if (image[EI_CLASS] == ELFCLASS64) return findElfSection<Elf64_Ehdr, Elf64_Shdr>(image, kVersionSection);
  if (image[EI_CLASS] == ELFCLASS32) return findElfSection<Elf32_Ehdr, Elf32_Shdr>(image, kVersionSection);
  return {};
}

Bytes findVersionBlock(Bytes image) {
  Bytes block = findPeVersionBlock(image);
  if (block.empty()) block = findElfVersionBlock(image);
  // Six bytes are the three 16-bit fields that open a node; anything shorter cannot be a root.
  if (block.size() < 6) return {};
  // The block ends where its root says, never past the resource that holds it.
  std::size_t length = le16(block, 0);
  if (length < 6) return {};
  return block.first(std::min(length, block.size()));
}

std::uint32_t fileVersionInfoSize(const std::string& file) {
  std::vector<std::uint8_t> image = readImage(file);
  return static_cast<std::uint32_t>(findVersionBlock(image).size());
}

// Reads the file afresh, so the block may differ from the one measured earlier. The buffer gets
// exactly `size` bytes: a block of 700 with size 900 leaves 200 zeros at the end, and a longer
// block is cut.
bool fileVersionInfo(const std::string& file, std::uint32_t size, std::vector<std::uint8_t>& buffer) {
  std::vector<std::uint8_t> image = readImage(file);
  Bytes block = findVersionBlock(image);
  if (block.empty()) return false;
  buffer.assign(size, 0);
  std::copy_n(block.begin(), std::min<std::size_t>(size, block.size()), buffer.begin());
  return true;
}

namespace {

// One parsed node. Offsets count from the start of the block, not of the node, and keep the order
// value <= valueEnd <= children <= end, which later subtractions and copies rely on.
struct Node {
  std::size_t end = 0;  // one past the node, clamped to its parent
  std::uint16_t valueLength = 0;
  std::uint16_t type = 0;
  std::u16string key;
  std::size_t value = 0;     // offset of the value
  std::size_t valueEnd = 0;  // clamped to the node
  std::size_t children = 0;  // offset of the first child
};

// Rounds up to a multiple of four: 30 becomes 32, and 32 stays.
constexpr std::size_t align4(std::size_t o) {
  return (o + 3) & ~std::size_t{3};
}

// Reads the node at `offset`, which must end by `limit`, the parent's end. For the key
// "Translation" at offset 0, the text takes bytes 6 to 27 and its zero 28 and 29, so the value
// starts at 32; four binary bytes put valueEnd and children at 36.
std::optional<Node> parseNode(Bytes b, std::size_t offset, std::size_t limit) {
  if (limit > b.size() || offset > limit || limit - offset < 6) return std::nullopt;
  std::size_t length = le16(b, offset);
  if (length < 6) return std::nullopt;
  Node n;
  n.end = std::min(limit, offset + length);
  n.valueLength = le16(b, offset + 2);
  n.type = le16(b, offset + 4);
  std::size_t p = offset + 6;
  for (;; p += 2) {
    if (p + 2 > n.end) return std::nullopt;  // a key without its terminator
    char16_t c = le16(b, p);
    if (c == 0) break;
    n.key.push_back(c);
  }
  n.value = std::min(align4(p + 2), n.end);
  // Text nodes count 16-bit units, others bytes: a text length of 5 covers 10 bytes.
  std::size_t valueBytes = n.type == 1 ? std::size_t{n.valueLength} * 2 : n.valueLength;
  n.valueEnd = n.value + std::min(valueBytes, n.end - n.value);
  n.children = std::min(align4(n.valueEnd), n.end);
  return n;
}

char16_t asciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool sameKey(const std::u16string& key, std::string_view wanted) {
  if (key.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (asciiLower(key[i]) != asciiLower(static_cast<unsigned char>(wanted[i]))) return false;
  return true;
}

// Goes through the siblings in order and returns the first match, so a later duplicate key is not
// seen. An unreadable child ends the search, because the next sibling's position depends on its
// length.
std::optional<Node> findChild(Bytes b, const Node& parent, std::string_view key) {
  std::size_t p = parent.children;
  while (p < parent.end) {
    auto child = parseNode(b, p, parent.end);
    if (!child) return std::nullopt;
    if (sameKey(child->key, key)) return child;
    std::size_t next = align4(child->end);
    if (next <= p) return std::nullopt;  // parseNode guarantees progress; kept for clarity
    p = next;
  }
  return std::nullopt;
}

// UTF-16 text up to its first zero; unpaired surrogates become U+FFFD.
std::vector<std::uint8_t> textValue(Bytes b, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t p = from; p + 2 <= to; p += 2) {
    char32_t c = le16(b, p);
    if (c == 0) break;
    // A pair joins into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. If the
    // second unit does not fit, it is not skipped and gets decoded in the next round.
    if (c >= 0xD800 && c <= 0xDBFF && p + 4 <= to) {
      char32_t low = le16(b, p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        p += 2;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  std::vector<std::uint8_t> bytes(out.begin(), out.end());
  // The zero is added even to an empty text, whose size is then 1; VersionInfo counts on it when
  // it subtracts one.
  bytes.push_back(0);
  return bytes;
}

}  // namespace

// Splits the path at backslashes and goes down one child per part. Leading and doubled backslashes
// are skipped, so "\" alone stays at the root.
std::optional<VersionValue> queryVersionValue(Bytes block, std::string_view subBlock) {
  auto node = parseNode(block, 0, block.size());
  if (!node || !sameKey(node->key, "VS_VERSION_INFO")) return std::nullopt;
  std::size_t p = 0;
  while (p < subBlock.size()) {
    if (subBlock[p] == '\\') {
      ++p;
      continue;
    }
    std::size_t q = subBlock.find('\\', p);
    if (q == std::string_view::npos) q = subBlock.size();
    node = findChild(block, *node, subBlock.substr(p, q - p));
    if (!node) return std::nullopt;
    p = q;
  }
  VersionValue v;
  if (node->type == 1) {
    v.text = true;
    v.bytes = textValue(block, node->value, node->valueEnd);
    v.length = static_cast<std::uint32_t>(v.bytes.size());
  } else {
    v.bytes.assign(block.begin() + static_cast<std::ptrdiff_t>(node->value),
                   block.begin() + static_cast<std::ptrdiff_t>(node->valueEnd));
    v.length = static_cast<std::uint32_t>(v.bytes.size());
  }
  return v;
}

}  // namespace vorel
