#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/trend.h"
#include "script.h"
#include "scripted_host.h"
#include "services/error_journal.h"
#include "state_json.h"

namespace vorel::trendhost {

// Plays a script against one control and keeps what the state reports besides the control's own
// state: reads, failed calls and snapshots.
class Session {
 public:
  Session(ScriptedHost& host, std::shared_ptr<ErrorJournal> journal, std::optional<std::int64_t> datenLimit);
  ~Session();

  // The store (file or server) that `store` commands write; none without --store.
  void setStore(std::optional<std::string> file) { store_ = std::move(file); }

  // Creates the control, initialises it and gives it its design size.
  void createControl();
  void run(const std::vector<Command>& script);
  // The host destroys the control: its termination runs, then it is deleted.
  void destroyControl();

  // The control, or null once the script has terminated it.
  Trend* trend() { return terminatedLine_ ? nullptr : trend_.get(); }

  // The state as JSON text; lines after the first start with `indent`.
  std::string stateText(bool withSnapshots, const std::string& indent = "");

 private:
  void execute(const Command& c);
  void callControl(const Command& c);
  void recordFailure(const Command& c, std::int32_t number, const std::string& description,
                     const std::string& source);
  // Runs control code for command c as a call in progress, records its failure against c, then
  // destroys a terminated control once nothing runs in it any more.
  template <class F>
  void guarded(const Command& c, F&& f);
  void destroyWhenIdle();
  void notify(const Command& c);
  void changeStore(const Command& c);

  ScriptedHost& host_;
  std::shared_ptr<ErrorJournal> journal_;
  std::optional<std::int64_t> datenLimit_;
  std::optional<std::string> store_;
  std::unique_ptr<Trend> trend_;
  std::optional<int> terminatedLine_;
  bool destroyPending_ = false;
  int callDepth_ = 0;  // calls into the control in progress; a nested terminate waits for them
  Json reads_ = Json::array();
  Json failedCalls_ = Json::array();
  std::vector<std::pair<std::string, std::string>> snapshots_;
};

}  // namespace vorel::trendhost
