/*
 * Passes the control's requests on to a wrapped data-acquisition instance and reports each with
 * its outcome to the ScriptedHost. An exception is recorded as a failure and rethrown unchanged.
 * The subscription changes only after the wrapped call has succeeded, so a failed request leaves
 * it as it was. Notifications travel the other way, from the wrapped instance through this one.
 */
#include "recording_datenquelle.h"

#include "platform/error.h"
#include "scripted_host.h"

namespace vorel::trendhost {

std::shared_ptr<RecordingDatenquelle> RecordingDatenquelle::wrap(std::shared_ptr<Datenquelle> inner,
                                                                 ScriptedHost& host) {
  std::shared_ptr<RecordingDatenquelle> self(new RecordingDatenquelle(std::move(inner), host));
  // Weak, because the wrapped instance keeps the handler: a shared pointer would tie both into a
  // cycle.
  std::weak_ptr<RecordingDatenquelle> weak = self;
  self->inner_->setOnNewData([weak] {
    // Held for the call: the control may release this instance from inside its handler.
    if (auto alive = weak.lock()) alive->raiseOnNewData();
  });
  return self;
}

void RecordingDatenquelle::Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) {
  try {
    inner_->Anmelden(item, mode, rateMs);
  } catch (...) {
    host_.recordRequest("Anmelden", item, false);
    throw;
  }
  subscription_ = item;
  host_.recordRequest("Anmelden", item, true);
}

void RecordingDatenquelle::Abmelden() {
  // Copied first, since success clears the subscription before the request is recorded.
  std::optional<std::string> item = subscription_;
  try {
    inner_->Abmelden();
  } catch (...) {
    host_.recordRequest("Abmelden", item, false);
    throw;
  }
  subscription_.reset();
  host_.recordRequest("Abmelden", item, true);
}

void RecordingDatenquelle::Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
                                 std::int32_t flags) {
  try {
    inner_->Lesen(item, ergebnis, leseParameter, flags);
  } catch (...) {
    host_.recordRequest("Lesen", item, false);
    throw;
  }
  host_.recordRequest("Lesen", item, true);
}

}  // namespace vorel::trendhost
