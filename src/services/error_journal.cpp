/*
 * Folds consecutive equal reports into runs. A report is compared with the last run alone: a
 * repeat raises counters and writes nothing, while a different one first flushes the pending
 * repeat count and then writes its own line. The file opens in append mode at the first line
 * written, and closing clears the handle so that a later line can reopen it.
 */
#include "services/error_journal.h"

#include <ctime>

#include "platform/number_formatting.h"
#include "platform/registry.h"

namespace vorel {

namespace {
std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

bool sameReport(const ErrorReport& a, const ErrorReport& b) {
  // The first-report flag is left out; otherwise a first report and its repeats would form two
  // runs.
  return a.number == b.number && a.description == b.description && a.source == b.source &&
         a.procedure == b.procedure;
}
}  // namespace

ErrorJournal::ErrorJournal() = default;
ErrorJournal::ErrorJournal(std::string file) : file_(std::move(file)) {}
ErrorJournal::~ErrorJournal() {
  close();
}

void ErrorJournal::writeLine(const std::string& line) {
  // Quiet drops the text only: runs and totals still grow, and a flush still clears the pending
  // count.
  if (quiet_) return;
  if (file_.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  if (out_ == nullptr) out_ = std::fopen(file_.c_str(), "a");
  if (out_ == nullptr) {
    std::fprintf(stderr, "%s\n", line.c_str());  // the journal must not lose a report
    return;
  }
  std::fprintf(out_, "%s\n", line.c_str());
}

void ErrorJournal::add(const ErrorReport& report) {
  ++total_;
  if (!runs_.empty() && sameReport(runs_.back().report, report)) {
    ++runs_.back().count;
    ++pendingRepeats_;
    return;
  }
  // The repeat count must precede the new line, since it refers to the last report written: A, A,
  // A, B gives A, "repeated 2 times", B.
  flush();
  runs_.push_back({report, 1});
  writeLine(timestamp() + " error " + numberToText(report.number) + " \"" + report.description +
            "\" source \"" + report.source + "\" in \"" + report.procedure + "\"" +
            (report.first ? " (first report)" : ""));
}

void ErrorJournal::flush() {
  if (pendingRepeats_ > 0) {
    writeLine(timestamp() + " last report repeated " + std::to_string(pendingRepeats_) + " times");
    pendingRepeats_ = 0;
  }
  if (out_ != nullptr) std::fflush(out_);
}

void ErrorJournal::close() {
  flush();
  if (out_ != nullptr) {
    std::fclose(out_);
    out_ = nullptr;
  }
}

void JournalErrorComponent::ErrMessage(double& number, std::string& description, std::string& source,
                                       std::string& procedure, Boolean firstReport) {
  journal_->add(ErrorReport{number, description, source, procedure, firstReport});
}

void JournalErrorComponent::CloseMe() {
  journal_->close();
}

void registerErrorJournal(std::shared_ptr<ErrorJournal> journal) {
  // The factory shares ownership, so the journal outlives closed components.
  ComponentRegistry::current().registerFactory<ErrorMessageComponent>(
      kErrorMessageClass, [journal]() { return std::make_shared<JournalErrorComponent>(journal); });
}

}  // namespace vorel
