#pragma once
#include <map>
#include <string>

#include "platform/components.h"

namespace vorel {

// A parameter object that answers from host settings, for hosts without a panel runtime.
class SettingsParameterObject : public ParameterObject {
 public:
  explicit SettingsParameterObject(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  // The setting as text; an unknown name raises 5.
  Variant parameter(const std::string& name) override;

 private:
  std::map<std::string, std::string> values_;
};

// Registers a SettingsParameterObject with these values under the parameter object's class, in
// the registry of the calling thread.
void registerSettingsParameterObject(std::map<std::string, std::string> values);

}  // namespace vorel
