#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/boolean.h"
#include "platform/file_descriptor.h"
#include "platform/variant.h"

// Interfaces of the outside components that the control creates through the component registry.
namespace vorel {

// Class identities under which hosts register the implementations.
inline constexpr const char* kErrorMessageClass = "{5851306F-32CC-11D4-8AEE-0020CB081F7A}";
inline constexpr const char* kPathResolverClass = "{133D1773-E8CD-11D1-BBA7-0060082BF884}";
inline constexpr const char* kParameterObjectClass = "{C0E34ADF-B951-4163-9F45-3C5ABB2B5B42}";
inline constexpr const char* kDatenquelleClass = "ZemuLib.Datenquelle";

// The error-message component: receives every report of the control.
class ErrorMessageComponent {
 public:
  virtual ~ErrorMessageComponent() = default;
  virtual void ErrMessage(double& number, std::string& description, std::string& source,
                          std::string& procedure, Boolean firstReport) = 0;
  virtual void CloseMe() = 0;
};

// A file opened by the path-resolution component, with the name it resolved to.
struct ResolvedFile {
  std::string file;
  FileDescriptor descriptor;
};

// The path-resolution component: maps a relative picture path to a file name to load.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  virtual std::string resolve(const std::string& relativePath) = 0;
  // Resolves and opens for reading in one step, so that what is loaded is what was checked
  // (a name alone can be made to point elsewhere before the host opens it).
  virtual ResolvedFile open(const std::string& relativePath) = 0;
};

// The operator-panel runtime's parameter object.
class ParameterObject {
 public:
  virtual ~ParameterObject() = default;
  // Raises a RuntimeError when the name is not answered.
  virtual Variant parameter(const std::string& name) = 0;
};

// The machine's data-acquisition component. Every operation raises a RuntimeError on failure.
class Datenquelle {
 public:
  virtual ~Datenquelle() = default;
  virtual void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) = 0;
  virtual void Abmelden() = 0;
  virtual void Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
                     std::int32_t flags) = 0;
  // The event sink of OnNewData, delivered on the control's thread.
  void setOnNewData(std::function<void()> handler) { onNewData_ = std::move(handler); }

 protected:
  void raiseOnNewData() {
    if (onNewData_) {
      auto handler = onNewData_;  // the handler may release this instance
      handler();
    }
  }

 private:
  std::function<void()> onNewData_;
};

}  // namespace vorel
