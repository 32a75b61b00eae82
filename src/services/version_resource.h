#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Our reader of the standard version-resource layout (VS_VERSIONINFO with StringFileInfo and
// VarFileInfo): nodes of wLength, wValueLength, wType, a UTF-16 key and a value, each aligned to 32
// bits from the start of the block. It stands in for the platform's version functions and finds
// the block in a Windows PE file (RT_VERSION in the resource directory) or in an ELF file (the
// section kVersionSection, which our own library carries). Damaged input never reads outside the
// buffer: lengths are clamped to their parent, and nodes that would not advance end the walk.
namespace vorel {

inline constexpr const char* kVersionSection = ".vorel_version";

// Size of the version block of a file, 0 when it has none or cannot be read.
std::uint32_t fileVersionInfoSize(const std::string& file);

// Copies up to `size` bytes of the file's version block into `buffer` (resized to `size`); false
// when the file has no block.
bool fileVersionInfo(const std::string& file, std::uint32_t size, std::vector<std::uint8_t>& buffer);

// Locates the version block inside a file's contents; an empty span when there is none.
std::span<const std::uint8_t> findVersionBlock(std::span<const std::uint8_t> image);
std::span<const std::uint8_t> findPeVersionBlock(std::span<const std::uint8_t> image);
std::span<const std::uint8_t> findElfVersionBlock(std::span<const std::uint8_t> image);

// The answer to a query of a block.
struct VersionValue {
  // Binary values: the raw bytes; text values: the text in UTF-8 followed by its terminating zero.
  std::vector<std::uint8_t> bytes;
  // As the platform counts it: bytes for binary values, characters with the terminator for text.
  std::uint32_t length = 0;
  bool text = false;
};

// Queries a block by a path as the platform's query function does: "\" for the fixed file info,
// "\VarFileInfo\Translation", "\StringFileInfo\<language and code page>\<key>". Keys compare
// without regard to ASCII case. Empty when the path names no node.
std::optional<VersionValue> queryVersionValue(std::span<const std::uint8_t> block, std::string_view subBlock);

}  // namespace vorel
