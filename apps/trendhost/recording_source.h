#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/components.h"

namespace vorel::trendhost {

class ScriptedHost;

// Stands between the control and a real data-acquisition instance and records each request with
// its outcome; failures pass through unchanged. The real instance's OnNewData reaches the
// control through this one.
class RecordingSource : public Datenquelle, public std::enable_shared_from_this<RecordingSource> {
 public:
  static std::shared_ptr<RecordingSource> wrap(std::shared_ptr<Datenquelle> inner, ScriptedHost& host);

  void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rateMs) override;
  void Abmelden() override;
  void Lesen(const std::string& item, Variant& ergebnis, std::int16_t leseParameter,
             std::int32_t flags) override;

  bool subscribed() const { return subscription_.has_value(); }
  // Raises OnNewData towards the control now.
  void notify() { raiseOnNewData(); }

 private:
  RecordingSource(std::shared_ptr<Datenquelle> inner, ScriptedHost& host)
      : inner_(std::move(inner)), host_(host) {}
  std::shared_ptr<Datenquelle> inner_;
  ScriptedHost& host_;
  std::optional<std::string> subscription_;
};

}  // namespace vorel::trendhost
