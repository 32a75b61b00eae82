#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/components.h"

namespace vorel {

struct ErrorReport {
  double number = 0;
  std::string description;
  std::string source;
  std::string procedure;
  Boolean first = kFalse;
  friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

// A run of identical reports (the first-report flag aside), kept once with its count.
struct ErrorReportRun {
  ErrorReport report;
  std::uint64_t count = 0;
};

// The journal behind the error-message component, owned by the host: one line per report with
// time, number, description, source and procedure, to standard error or to a file. A run of
// identical reports is written once with a repeat count, as system logs do, so that a trend whose
// every sample fails stays cheap and readable; every report is still counted and kept.
class ErrorJournal {
 public:
  ErrorJournal();  // writes to standard error
  explicit ErrorJournal(std::string file);
  ~ErrorJournal();
  ErrorJournal(const ErrorJournal&) = delete;
  ErrorJournal& operator=(const ErrorJournal&) = delete;

  void add(const ErrorReport& report);
  void flush();  // writes a pending repeat count
  void close();  // flushes and closes a journal file; a later report opens it again
  void setQuiet(bool quiet) { quiet_ = quiet; }

  const std::vector<ErrorReportRun>& runs() const { return runs_; }
  std::uint64_t total() const { return total_; }

 private:
  void writeLine(const std::string& line);
  std::string file_;
  std::FILE* out_ = nullptr;
  bool quiet_ = false;
  std::vector<ErrorReportRun> runs_;
  std::uint64_t pendingRepeats_ = 0;
  std::uint64_t total_ = 0;
};

// The component that the control creates through the registry; it writes to a host's journal.
class JournalErrorComponent : public ErrorMessageComponent {
 public:
  explicit JournalErrorComponent(std::shared_ptr<ErrorJournal> journal) : journal_(std::move(journal)) {}
  void ErrMessage(double& number, std::string& description, std::string& source, std::string& procedure,
                  Boolean firstReport) override;
  void CloseMe() override;

 private:
  std::shared_ptr<ErrorJournal> journal_;
};

// Registers JournalErrorComponent for the error-message class in this thread's registry.
void registerErrorJournal(std::shared_ptr<ErrorJournal> journal);

}  // namespace vorel
