#pragma once
#include <memory>
#include <string>
#include <vector>

// Which store a widget's control reads. The control creates its data-acquisition instances through
// the thread's registry; while a scope of a binding is open, every instance created comes from the
// binding's store, and so do the instances its notifications create: two widgets on one thread
// each read their own store, and a widget without one reads the thread's registration.
namespace vorel {

class StoreBinding {
 public:
  // An empty store: the one the thread registered (registerQtComponents or registerStore).
  explicit StoreBinding(std::string store = {}) : store_(std::move(store)) {}

  const std::string& store() const { return store_; }
  // The store as messages name it: a file's path, a server without its password.
  std::string describe() const;

  // What failed since the last clearFailures, in words, oldest first: creating an instance, or
  // reading an item (with the item). Kept for the last few failures only.
  const std::vector<std::string>& failures() const { return failures_; }
  // Whether a read of an item that begins with `prefix` failed, or no instance could be created.
  bool failedReading(const std::string& prefix) const;
  bool failedOpening() const { return failedOpening_; }
  void clearFailures();
  // A failure without an item is one of creating an instance.
  void noteFailure(std::string what, std::string item = {});

 private:
  std::string store_;
  std::vector<std::string> failures_;
  std::vector<std::string> failedItems_;
  bool failedOpening_ = false;
};

// Opens a binding for the lifetime of the scope; scopes nest (the innermost one counts) and put
// back what the registry held when they close.
class StoreScope {
 public:
  explicit StoreScope(std::shared_ptr<StoreBinding> binding);
  ~StoreScope();
  StoreScope(const StoreScope&) = delete;
  StoreScope& operator=(const StoreScope&) = delete;
};

// Names the store the thread registered, so that failures can say which store failed.
void noteRegisteredStore(std::string store);

}  // namespace vorel
