#pragma once
// Test doubles for the host and the outside components, shared by the suites.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/trend.h"
#include "platform/components.h"
#include "platform/error.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "services/error_journal.h"
#include "services/module_state.h"

namespace vorel::testing {

// A host that records what the control shows and runs scheduled actions inside message processing.
class FakeHost : public Host, public TimerService {
 public:
  void processPendingMessages() override {
    ++messageRounds;
    auto due = std::move(onMessages[messageRounds]);
    onMessages.erase(messageRounds);
    for (auto& action : due) action();
    for (auto& action : everyRound) action();
  }
  void messageBox(const std::string& text) override { messages.push_back(text); }
  float twipsPerPixelX() const override { return tppX; }
  float twipsPerPixelY() const override { return tppY; }
  void neuEinlesen(Boolean& besetzt) override { events.push_back(besetzt); }
  PicturePtr loadPicture(const std::string& file, int descriptor) override {
    pictureDescriptor = descriptor;
    if (pictureLoader) return pictureLoader(file);
    raiseError(err::kFileNotFound);
  }
  int startTimer(int intervalMs, std::function<void()> callback) override {
    timers[++lastTimer] = {intervalMs, std::move(callback)};
    return lastTimer;
  }
  void stopTimer(int id) override { timers.erase(id); }

  // Runs `action` inside the n-th processing of pending messages, counted from the start.
  void at(int round, std::function<void()> action) { onMessages[round].push_back(std::move(action)); }

  float tppX = 15, tppY = 15;
  int messageRounds = 0;
  std::map<int, std::vector<std::function<void()>>> onMessages;
  std::vector<std::function<void()>> everyRound;
  std::vector<std::string> messages;
  std::vector<Boolean> events;
  std::function<PicturePtr(const std::string&)> pictureLoader;
  int pictureDescriptor = -1;  // the descriptor of the load in hand
  struct Timer {
    int intervalMs;
    std::function<void()> callback;
  };
  std::map<int, Timer> timers;
  int lastTimer = 0;
};

// A fresh thread state for each test: module state, registry and a quiet error journal whose
// reports the test reads back.
class ControlFixtureBase {
 public:
  ControlFixtureBase() {
    resetModuleState();
    ComponentRegistry::current().clear();
    journal->setQuiet(true);
    registerErrorJournal(journal);
  }
  ~ControlFixtureBase() {
    ComponentRegistry::current().clear();
    resetModuleState();
  }

  // Every report made so far, one entry per report.
  std::vector<ErrorReport> reports() const {
    std::vector<ErrorReport> all;
    for (const auto& run : journal->runs())
      for (std::uint64_t i = 0; i < run.count; ++i) {
        ErrorReport r = run.report;
        if (i > 0) r.first = kFalse;
        all.push_back(r);
      }
    return all;
  }

  std::shared_ptr<ErrorJournal> journal = std::make_shared<ErrorJournal>();
  FakeHost host;
};

}  // namespace vorel::testing
