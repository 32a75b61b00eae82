#include "recording_source.h"

#include "platform/error.h"
#include "scripted_host.h"

namespace vorel::trendhost {

namespace {
// Passes one request to the real instance and records it: a failure as it passes through, a
// success once `onSuccess` has updated what the request changes.
template <class Item, class Call, class OnSuccess>
void forward(ScriptedHost& host, const char* op, const Item& item, Call&& call, OnSuccess&& onSuccess) {
  try {
    call();
  } catch (...) {
    host.recordRequest(op, item, false);
    throw;
  }
  onSuccess();
  host.recordRequest(op, item, true);
}
}  // namespace

std::shared_ptr<RecordingSource> RecordingSource::wrap(std::shared_ptr<Datenquelle> inner,
                                                       ScriptedHost& host) {
  std::shared_ptr<RecordingSource> self(new RecordingSource(std::move(inner), host));
  std::weak_ptr<RecordingSource> weak = self;
  self->inner_->setOnNewData([weak] {
    // Held for the call: the control may release this instance from inside its handler.
    if (auto alive = weak.lock()) alive->raiseOnNewData();
  });
  return self;
}

void RecordingSource::Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) {
  forward(
      host_, "Anmelden", item, [&] { inner_->Anmelden(item, mode, rateMs); }, [&] { subscription_ = item; });
}

void RecordingSource::Abmelden() {
  // The item is taken before the call: a success forgets the subscription before it is recorded.
  const std::optional<std::string> item = subscription_;
  forward(
      host_, "Abmelden", item, [&] { inner_->Abmelden(); }, [&] { subscription_.reset(); });
}

void RecordingSource::Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
                            std::int32_t flags) {
  forward(
      host_, "Lesen", item, [&] { inner_->Lesen(item, ergebnis, leseParameter, flags); }, [] {});
}

}  // namespace vorel::trendhost
