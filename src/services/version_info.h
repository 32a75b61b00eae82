#pragma once
#include <string>

namespace vorel {

// The entry `Schluessel` of the first language and code page in the version block of `DateiName`;
// empty when there is no block, no translation table or no such entry. Reports as "VersionInfo".
std::string VersionInfo(const std::string& DateiName, const std::string& Schluessel);

// The file name recorded in this library's own version block ("OriginalFilename"), cut before its
// first "."; empty when it cannot be read. Reports as "HoleOCXNamen".
std::string HoleOCXNamen();

// The real path of the loaded library file (symbolic links resolved); empty when unknown.
std::string libraryFilePath();

}  // namespace vorel
