/*
 * Builds and throws the run-time errors that the rest of the code raises by number. raiseError
 * with a number alone takes its text from standardDescription; the other overload carries the
 * caller's text instead.
 */
#include "platform/error.h"

namespace vorel {

// A number without a case, such as 380, gets the general text, which is why the property setters
// pass their own description.
std::string standardDescription(std::int32_t number) {
  switch (number) {
    case err::kInvalidCall:
      return "Invalid procedure call or argument";
    case err::kOverflow:
      return "Overflow";
    case err::kOutOfMemory:
      return "Out of memory";
    case err::kSubscriptOutOfRange:
      return "Subscript out of range";
    case err::kDivisionByZero:
      return "Division by zero";
    case err::kTypeMismatch:
      return "Type mismatch";
    case err::kInternal:
      return "Internal error";
    case err::kFileNotFound:
      return "File not found";
    case err::kObjectNotSet:
      return "Object variable or With block variable not set";
    case err::kCannotCreateComponent:
      return "ActiveX component can't create object";
    case err::kMemberNotSupported:
      return "Object doesn't support this property or method";
    case err::kInvalidPicture:
      return "Invalid picture";
    default:
      return "Application-defined or object-defined error";
  }
}

// The base class is initialised first and copies the description before it is moved into the
// member, so what() and description() give the same text.
RuntimeError::RuntimeError(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

RuntimeError::RuntimeError(std::int32_t number) : RuntimeError(number, standardDescription(number)) {}

void raiseError(std::int32_t number) {
  throw RuntimeError(number);
}
void raiseError(std::int32_t number, const std::string& description) {
  throw RuntimeError(number, description);
}

}  // namespace vorel
