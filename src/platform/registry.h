#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/error.h"

namespace vorel {

// Creates outside components by class, as COM does. A host registers a factory per class; creating
// a class without one, or one whose factory fails, raises error 429 (a RuntimeError thrown by the
// factory passes through with its own number and description).
class ComponentRegistry {
 public:
  // The registry of the calling thread.
  static ComponentRegistry& current();

  template <class Interface>
  void registerFactory(const std::string& classId, std::function<std::shared_ptr<Interface>()> factory) {
    factories_[classId] = std::move(factory);
  }
  void unregister(const std::string& classId) { factories_.erase(classId); }
  void clear() { factories_.clear(); }
  bool has(const std::string& classId) const { return factories_.count(classId) != 0; }
  // The factory as registered (empty when none), and putting one back: a host that lends a class
  // to one control for the length of a call restores what was there.
  std::any factory(const std::string& classId) const {
    auto it = factories_.find(classId);
    return it != factories_.end() ? it->second : std::any();
  }
  void restoreFactory(const std::string& classId, std::any factory) {
    if (factory.has_value())
      factories_[classId] = std::move(factory);
    else
      factories_.erase(classId);
  }

  template <class Interface>
  std::shared_ptr<Interface> create(const std::string& classId) const {
    auto it = factories_.find(classId);
    if (it == factories_.end()) raiseError(err::kCannotCreateComponent);
    auto* factory = std::any_cast<std::function<std::shared_ptr<Interface>()>>(&it->second);
    if (factory == nullptr) raiseError(err::kCannotCreateComponent);
    std::shared_ptr<Interface> made = (*factory)();
    if (!made) raiseError(err::kCannotCreateComponent);
    return made;
  }

 private:
  std::map<std::string, std::any> factories_;
};

}  // namespace vorel
