#include "qt/store_binding.h"

#include <any>
#include <exception>
#include <functional>

#include "pgstore/pg_store.h"
#include "pgstore/store_choice.h"
#include "platform/components.h"
#include "platform/registry.h"
#include "qt/qt_host.h"
#include "shiftstore/shift_store.h"

namespace vorel {

namespace {
using SourceFactory = std::function<std::shared_ptr<Datenquelle>()>;
constexpr std::size_t kKeptFailures = 8;

thread_local std::string registeredStore;

struct Scopes {
  std::vector<std::any> saved;  // what the registry held below each open scope
  std::any base;                // the thread's own registration while any scope is open
};
thread_local Scopes scopes;

// An instance of the bound store. Its notifications reopen the binding, so that what the control
// creates while it handles them comes from the same store; failed reads are kept in words.
class BoundSource : public Datenquelle {
 public:
  BoundSource(std::shared_ptr<StoreBinding> binding, std::shared_ptr<Datenquelle> inner)
      : binding_(std::move(binding)), inner_(std::move(inner)) {
    // The inner instance lives exactly as long as this one, so `this` is valid whenever it calls.
    inner_->setOnNewData([this] {
      StoreScope scope(binding_);
      raiseOnNewData();  // may release this instance: nothing of it is touched afterwards
    });
  }

  void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) override {
    guarded("subscribing to " + item, item, [&] { inner_->Anmelden(item, mode, rateMs); });
  }
  void Abmelden() override { inner_->Abmelden(); }
  void Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
             std::int32_t flags) override {
    guarded("reading " + item, item, [&] { inner_->Lesen(item, ergebnis, leseParameter, flags); });
  }

 private:
  template <class Work>
  void guarded(const std::string& what, const std::string& item, Work&& work) {
    try {
      work();
    } catch (const RuntimeError& e) {
      binding_->noteFailure(what + " failed: " + e.description(), item);
      throw;
    } catch (const std::exception& e) {
      binding_->noteFailure(what + " failed: " + e.what(), item);
      throw;
    }
  }

  std::shared_ptr<StoreBinding> binding_;
  std::shared_ptr<Datenquelle> inner_;
};

std::shared_ptr<Datenquelle> openSource(const std::string& store) {
  if (namesServerStore(store)) return std::make_shared<PgStoreSource>(store, QtTimers::instance());
  return std::make_shared<ShiftStoreSource>(store, QtTimers::instance());
}

std::shared_ptr<Datenquelle> createBound(const std::shared_ptr<StoreBinding>& binding, const std::any& base) {
  std::shared_ptr<Datenquelle> inner;
  try {
    if (!binding->store().empty()) {
      inner = openSource(binding->store());
    } else if (const auto* registered = std::any_cast<SourceFactory>(&base)) {
      inner = (*registered)();
    }
  } catch (const RuntimeError& e) {
    binding->noteFailure("cannot be opened: " + e.description());
    throw;
  }
  if (!inner) {
    binding->noteFailure("none is registered: name one with TrendWidget::setStore or registerQtComponents");
    raiseError(err::kCannotCreateComponent);
  }
  return std::make_shared<BoundSource>(binding, std::move(inner));
}
}  // namespace

std::string StoreBinding::describe() const {
  if (!store_.empty()) return describeStore(store_);
  // While a scope is open the registry holds the scope's factory, not the thread's own.
  const bool registered =
      scopes.saved.empty() ? ComponentRegistry::current().has(kDatenquelleClass) : scopes.base.has_value();
  if (!registered) return "no store";
  return registeredStore.empty() ? std::string("the registered store") : describeStore(registeredStore);
}

bool StoreBinding::failedReading(const std::string& prefix) const {
  for (const std::string& item : failedItems_)
    if (item.starts_with(prefix)) return true;
  return false;
}

void StoreBinding::clearFailures() {
  failures_.clear();
  failedItems_.clear();
  failedOpening_ = false;
}

void StoreBinding::noteFailure(std::string what, std::string item) {
  if (failures_.size() >= kKeptFailures) failures_.erase(failures_.begin());
  failures_.push_back(std::move(what));
  if (item.empty())
    failedOpening_ = true;
  else if (failedItems_.size() < kKeptFailures)
    failedItems_.push_back(std::move(item));
}

StoreScope::StoreScope(std::shared_ptr<StoreBinding> binding) {
  ComponentRegistry& registry = ComponentRegistry::current();
  std::any below = registry.factory(kDatenquelleClass);
  if (scopes.saved.empty()) scopes.base = below;
  scopes.saved.push_back(std::move(below));
  registry.registerFactory<Datenquelle>(kDatenquelleClass,
                                        SourceFactory([binding = std::move(binding), base = scopes.base] {
                                          return createBound(binding, base);
                                        }));
}

StoreScope::~StoreScope() {
  ComponentRegistry::current().restoreFactory(kDatenquelleClass, std::move(scopes.saved.back()));
  scopes.saved.pop_back();
  if (scopes.saved.empty()) scopes.base.reset();
}

void noteRegisteredStore(std::string store) {
  registeredStore = std::move(store);
}

}  // namespace vorel
