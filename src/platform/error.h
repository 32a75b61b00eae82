/*
 * Declares the error numbers and the exception that carries them from the point of failure to
 * whoever catches it. Code raises through raiseError, and a handler reads number, description and
 * source from the RuntimeError.
 */
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorel {

namespace err {
// A constant added here shows the general text until standardDescription has a case for it.
inline constexpr std::int32_t kInvalidCall = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kDivisionByZero = 11;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInternal = 51;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kCannotCreateComponent = 429;
inline constexpr std::int32_t kMemberNotSupported = 438;
inline constexpr std::int32_t kInvalidPicture = 481;
}  // namespace err

inline constexpr const char* kErrorSource = "VorelTrend";

// The run-time error of the control's language runtime: number, description and source.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(std::int32_t number, std::string description, std::string source = kErrorSource);
  // Explicit, so that a plain integer never turns into an error unnoticed.
  explicit RuntimeError(std::int32_t number);

  std::int32_t number() const { return number_; }
  // The reference lives only as long as the exception object.
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }

 private:
  std::int32_t number_;
  std::string description_;
  std::string source_;
};

// The runtime's own text for an error number ("Overflow", "Subscript out of range", ...).
std::string standardDescription(std::int32_t number);

// Because this never returns, functions with a result can end in it without a return statement.
[[noreturn]] void raiseError(std::int32_t number);
[[noreturn]] void raiseError(std::int32_t number, const std::string& description);

}  // namespace vorel
