#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/trend.h"
#include "support/fake_datenquelle.h"
#include "support/fake_host.h"

namespace vorel::testing {

// A control on a fake host with the in-memory component registered. Actions queued with later()
// run in the next processing of pending messages, as a notification delivered during a wait does.
class AcquisitionTest : public ::testing::Test, public ControlFixtureBase {
 protected:
  AcquisitionTest() {
    registerFakeSource(source);
    host.everyRound.push_back([this] {
      while (!queued.empty()) {
        auto action = std::move(queued.front());
        queued.pop_front();
        action();
      }
    });
    trend = std::make_unique<Trend>(host);
    P().NetzwerkBezeichnung = "L1";
    P().SchichtNummer = 1;
    P().AufnahmeArt = 1;
    P().MaxSchichten = 28;
  }

  tproperty& P() { return trend->Eigenschaften; }
  void later(std::function<void()> action) { queued.push_back(std::move(action)); }

  // The subscribed instance raises OnNewData.
  void notify() {
    auto fake = std::dynamic_pointer_cast<FakeDatenquelle>(trend->DCSSchichtwechsel);
    ASSERT_NE(fake, nullptr);
    fake->notify();
  }

  // Runs `action` in the wait after the first successful read of `item`.
  void onRead(const std::string& item, std::function<void()> action) {
    auto done = std::make_shared<bool>(false);
    source->afterRead = [this, item, action, done](const std::string& read) {
      if (read == item && !*done) {
        *done = true;
        later(action);
      }
    };
  }

  // Reports of the procedures of data acquisition.
  std::vector<ErrorReport> acquisitionReports() const {
    static const std::set<std::string> own = {
        "NeuEinlesen ", "HoleDaten", "DatenInFeld", "DCSSchichtwechsel_OnNewData", "DatensatzDimensionierung",
        "ZeitFormat"};
    std::vector<ErrorReport> r;
    for (const auto& report : reports())
      if (own.count(report.procedure)) r.push_back(report);
    return r;
  }

  // A deep copy of what the component answers for `item`.
  Variant snapshot(const std::string& item) const {
    return Variant(std::make_shared<CellArray>(source->items.at(item).array()));
  }

  Datensatz entry(int t, std::int32_t e) const { return trend->Daten.get(t, e); }
  std::vector<std::int32_t> zeiger() const {
    std::vector<std::int32_t> z;
    for (int t = 1; t <= 5; ++t) z.push_back(trend->Zeiger(t));
    return z;
  }

  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::deque<std::function<void()>> queued;
  std::unique_ptr<Trend> trend;
};

}  // namespace vorel::testing
