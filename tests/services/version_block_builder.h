/*
 * Assembles the bytes of a version resource from the inside out and can wrap the result in a small
 * PE image. Strings become leaf nodes, node() nests finished children inside their parent,
 * versionBlock() puts the usual tree together, and peFile() places that tree behind a three-level
 * resource directory. Lengths and offsets are patched in or computed from sizes already known, so
 * children must be complete before their parent is built. Numbers are stored low byte first on
 * whatever machine runs the tests.
 */
#pragma once
// Builds version blocks and minimal PE files byte by byte, so that the reader is tested against
// layouts we control, damaged ones included.
#include <cstdint>
#include <string>
#include <vector>

namespace vorel::testing {

using ByteVector = std::vector<std::uint8_t>;

// Overwrites bytes that must exist already: the vector is not grown and the index is not checked.
inline void put16(ByteVector& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(ByteVector& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void append16(ByteVector& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low word first, so 0x04B00407 is stored as 07 04 B0 04.
inline void append32(ByteVector& b, std::uint32_t v) {
  append16(b, static_cast<std::uint16_t>(v));
  append16(b, static_cast<std::uint16_t>(v >> 16));
}
// Pads relative to the start of b. This holds inside a parent too, because node() starts each
// child at a multiple of four.
inline void align4(ByteVector& b) {
  while (b.size() % 4 != 0) b.push_back(0);
}
// Works on UTF-16 code units, so a character outside the basic plane takes two of them. The
// terminating zero is always added, even for empty text.
inline void appendUtf16(ByteVector& b, const std::u16string& s) {
  for (char16_t c : s) append16(b, c);
  append16(b, 0);
}

// One node: wLength, wValueLength, wType, key, padding, value, padding, children.
inline ByteVector node(const std::u16string& key, const ByteVector& value, std::uint16_t valueLength,
                       std::uint16_t type, const std::vector<ByteVector>& children = {}) {
  // Room for the three header words; they are filled in at the end, when the total length is
  // known.
  ByteVector b(6, 0);
  appendUtf16(b, key);
  // For "VS_VERSION_INFO" the header and key take 6 + 32 = 38 bytes, so the value starts at 40.
  align4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const ByteVector& c : children) {
    // Padding goes in front of a child and not behind it: the parent's length covers the gap, the
    // child's own length does not.
    align4(b);
    b.insert(b.end(), c.begin(), c.end());
  }
  // The length field has 16 bits, so a node must stay below 65536 bytes or its stored length
  // wraps.
  put16(b, 0, static_cast<std::uint16_t>(b.size()));
  // Stored as given and not checked against value: callers pass characters for text and bytes for
  // binary data.
  put16(b, 2, valueLength);
  put16(b, 4, type);
  return b;
}

inline ByteVector stringNode(const std::u16string& key, const std::u16string& text) {
  ByteVector v;
  appendUtf16(v, text);
  // The length counts the terminator: "VorelTrend.ocx" has 14 characters and gives 15, empty text
  // gives 1.
  return node(key, v, static_cast<std::uint16_t>(text.size() + 1), 1);
}

struct Entry {
  std::u16string key, text;
};

// A complete VS_VERSIONINFO with one string table and a translation list.
inline ByteVector versionBlock(const std::u16string& table, const std::vector<Entry>& entries,
                               const std::vector<std::uint32_t>& translations) {
  std::vector<ByteVector> strings;
  for (const Entry& e : entries) strings.push_back(stringNode(e.key, e.text));
  ByteVector list;
  for (std::uint32_t t : translations) append32(list, t);
  // Thirteen 32-bit words, hence the length of 52 passed below.
  ByteVector fixed;
  for (std::uint32_t v :
       {0xFEEF04BDu, 0x00010000u, 0x00060001u, 0u, 0x00060001u, 0u, 0x3Fu, 0u, 0x40004u, 2u, 0u, 0u, 0u})
    append32(fixed, v);
  return node(u"VS_VERSION_INFO", fixed, 52, 0,
              {node(u"StringFileInfo", {}, 0, 1, {node(table, {}, 0, 1, strings)}),
               node(u"VarFileInfo", {}, 0, 1,
                    {node(u"Translation", list, static_cast<std::uint16_t>(list.size()), 0)})});
}

// A minimal PE32+ file with one section ".rsrc" whose resource directory holds `block` as
// RT_VERSION, name 1, language 0x0407.
inline ByteVector peFile(const ByteVector& block, std::uint16_t magic = 0x20B) {
  const std::uint32_t kSectionRva = 0x1000, kFileAlignment = 0x200;
  ByteVector rsrc;
  // A directory header takes 16 bytes and its single entry 8, which is why the next level starts
  // 24 bytes further on.
  auto directory = [&](std::uint16_t ids) {
    rsrc.resize(rsrc.size() + 12, 0);
    append16(rsrc, 0);
    append16(rsrc, ids);
  };
  directory(1);  // types
  append32(rsrc, 16);
  // The high bit marks an offset to another directory. The language entry below leaves it clear
  // and so points to a data entry.
  append32(rsrc, 0x80000000u | 24);
  directory(1);  // names, at 24
  append32(rsrc, 1);
  append32(rsrc, 0x80000000u | 48);
  directory(1);  // languages, at 48
  append32(rsrc, 0x0407);
  append32(rsrc, 72);
  // A data entry holds an address in the loaded image, not an offset in the section: 0x1000 + 88 =
  // 0x1058, which lies at file offset 0x200 + 88 = 0x258.
  append32(rsrc, kSectionRva + 88);  // data entry at 72: the block follows at 88
  append32(rsrc, static_cast<std::uint32_t>(block.size()));
  append32(rsrc, 0);
  append32(rsrc, 0);
  rsrc.insert(rsrc.end(), block.begin(), block.end());

  // PE32+ has the larger optional header, 240 bytes against 224. The data directories inside it
  // move as well, from 96 to 112.
  const std::uint16_t optionalSize = magic == 0x20B ? 240 : 224;
  ByteVector f(0x80, 0);
  f[0] = 'M';
  f[1] = 'Z';
  put32(f, 0x3C, 0x80);
  // The explicit length keeps the two zero bytes, which would otherwise end the string.
  for (char c : std::string("PE\0\0", 4)) f.push_back(static_cast<std::uint8_t>(c));
  append16(f, 0x8664);  // machine
  append16(f, 1);       // sections
  f.resize(f.size() + 12, 0);
  append16(f, optionalSize);
  append16(f, 0x2022);
  std::size_t optional = f.size();
  f.resize(optional + optionalSize, 0);
  put16(f, optional, magic);
  std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
  // The number of data directories stands right before the table. Each entry has 8 bytes, so the
  // resource entry, index 2, is at 16.
  put32(f, directories - 4, 16);
  put32(f, directories + 16, kSectionRva);
  put32(f, directories + 20, static_cast<std::uint32_t>(rsrc.size()));
  std::size_t header = f.size();
  f.resize(header + 40, 0);
  std::string name = ".rsrc";
  for (std::size_t i = 0; i < name.size(); ++i) f[header + i] = static_cast<std::uint8_t>(name[i]);
  put32(f, header + 8, static_cast<std::uint32_t>(rsrc.size()));
  put32(f, header + 12, kSectionRva);
  put32(f, header + 16, static_cast<std::uint32_t>(rsrc.size()));
  put32(f, header + 20, kFileAlignment);
  // The headers end at 0x1B0 at most, so this only pads them up to the section's file offset.
  f.resize(kFileAlignment, 0);
  f.insert(f.end(), rsrc.begin(), rsrc.end());
  return f;
}

}  // namespace vorel::testing
