/*
 * Hands error reports on to the calling thread's listeners once the journal component has dealt
 * with them. A component built by the registered factory calls its base class first and then walks
 * the listener list. That list is thread-local, so a listener hears only reports raised on the
 * thread that added it.
 */
#include "qt/report_relay.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace vorel {

namespace {
thread_local std::vector<std::pair<const void*, std::function<void(const ErrorReport&)>>> listeners;

class RelayingErrorComponent : public JournalErrorComponent {
 public:
  using JournalErrorComponent::JournalErrorComponent;
  void ErrMessage(double& number, std::string& description, std::string& source, std::string& procedure,
                  Boolean firstReport) override {
    // The number and texts go in by reference, so the report below carries them as the base call
    // leaves them.
    JournalErrorComponent::ErrMessage(number, description, source, procedure, firstReport);
    if (listeners.empty()) return;
    const ErrorReport report{number, description, source, procedure, firstReport};
    // A listener may remove itself or others; removed ones are skipped.
    const auto current = listeners;
    for (const auto& [key, listener] : current) {
      const bool present =
          std::any_of(listeners.begin(), listeners.end(), [k = key](const auto& l) { return l.first == k; });
      if (present) listener(report);
    }
  }
};
}  // namespace

void registerRelayingErrorJournal(std::shared_ptr<ErrorJournal> journal) {
  ComponentRegistry::current().registerFactory<ErrorMessageComponent>(
      kErrorMessageClass, [journal]() { return std::make_shared<RelayingErrorComponent>(journal); });
}

void addReportListener(const void* key, std::function<void(const ErrorReport&)> listener) {
  // Removing first keeps one listener per key; adding a key again replaces it and moves it to the
  // end.
  removeReportListener(key);
  listeners.emplace_back(key, std::move(listener));
}

void removeReportListener(const void* key) {
  std::erase_if(listeners, [key](const auto& l) { return l.first == key; });
}

}  // namespace vorel
