/*
 * Looks names up in a string map, which the registered factory keeps as its own copy.
 */
#include "services/parameter_object.h"

#include <memory>

#include "platform/error.h"
#include "platform/registry.h"

namespace vorel {

Variant SettingsParameterObject::parameter(const std::string& name) {
  auto it = values_.find(name);
  if (it == values_.end()) raiseError(err::kInvalidCall, "Parameter '" + name + "' is not set");
  return Variant(it->second);
}

void registerSettingsParameterObject(std::map<std::string, std::string> values) {
  ComponentRegistry::current().registerFactory<ParameterObject>(
      kParameterObjectClass, [values = std::move(values)]() -> std::shared_ptr<ParameterObject> {
        // Copies the captured map instead of moving it, so every later object gets the same
        // values.
        return std::make_shared<SettingsParameterObject>(values);
      });
}

}  // namespace vorel
