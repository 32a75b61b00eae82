/*
 * Reads entries of a file's version block and derives this library's own name from one.
 * VersionInfo asks for the block's size, copies the block, reads its translation entry and builds
 * the path of the wanted string from it; a missing piece at any of these stages ends it with an
 * empty string. HoleOCXNamen applies this to the file that libraryFilePath finds.
 */
#include "services/version_info.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/number_formatting.h"
#include "platform/text.h"
#include "services/handler.h"
#include "services/version_resource.h"

namespace vorel {

std::string VersionInfo(const std::string& DateiName, const std::string& Schluessel) {
  Handler h("VersionInfo");
  std::string Ergebnis;
  std::uint32_t size = 0;
  h([&] { size = fileVersionInfoSize(DateiName); });
  if (size == 0) return Ergebnis;
  std::vector<std::uint8_t> buffer;
  bool readOk = false;
  h([&] { readOk = fileVersionInfo(DateiName, size, buffer); });
  if (!readOk) return Ergebnis;
  std::optional<VersionValue> translation;
  h([&] { translation = queryVersionValue(buffer, "\\VarFileInfo\\Translation"); });
  // A table shorter than one entry counts as missing, as a resource without one does.
  if (!translation || translation->bytes.size() < 4) return Ergebnis;
  std::uint32_t T = 0;
  std::memcpy(&T, translation->bytes.data(), 4);
  std::string Block;
  // On a little-endian machine the bytes 09 04 E4 04 load as 04E40409, and swapping the halves
  // gives 040904E4. The padding keeps leading zeros, so both halves have four digits.
  h([&] {
    std::string hex = Right("00000000" + Hex(T), 8);
    Block = Right(hex, 4) + Left(hex, 4);  // language first, then code page
  });
  std::optional<VersionValue> Wert;
  h([&] { Wert = queryVersionValue(buffer, "\\StringFileInfo\\" + Block + "\\" + Schluessel); });
  if (!Wert || Wert->length == 0) return Ergebnis;
  h([&] {
    // The length counts the terminating zero, which must not end up in the result.
    std::size_t n = std::min<std::size_t>(Wert->length - 1, Wert->bytes.size());
    Ergebnis.assign(reinterpret_cast<const char*>(Wert->bytes.data()), n);
  });
  return Ergebnis;
}

std::string libraryFilePath() {
  // Looking up this function's own address yields the loaded object that contains it, wherever it
  // was installed.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&libraryFilePath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : real.string();
}

std::string HoleOCXNamen() {
  Handler h("HoleOCXNamen");
  std::string file, Name;
  // The library's own file carries the version block, whatever name it is installed under.
  h([&] { file = libraryFilePath(); });
  h([&] { Name = VersionInfo(file, "OriginalFilename"); });
  if (h.when([&] { return InStr(Name, ".") > 0; })) h([&] { Name = Left(Name, InStr(Name, ".") - 1); });
  return Name;
}

}  // namespace vorel
