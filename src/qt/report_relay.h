#pragma once
#include <functional>
#include <memory>

#include "services/error_journal.h"

// The control reports its failures to the error-message component only; a Qt program learns of
// them through this relay, which the component registered by registerQtComponents feeds.
namespace vorel {

// Registers, for the calling thread, an error-message component that writes to `journal` and
// passes every report on to the relay's listeners.
void registerRelayingErrorJournal(std::shared_ptr<ErrorJournal> journal);

// Listeners of this thread's reports; `key` identifies one for removal.
void addReportListener(const void* key, std::function<void(const ErrorReport&)> listener);
void removeReportListener(const void* key);

}  // namespace vorel
