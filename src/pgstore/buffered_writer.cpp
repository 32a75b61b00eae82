#include "pgstore/buffered_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/error.h"

namespace vorel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFirstPause{250};
constexpr milliseconds kLongestPause{10000};
// Without keepThroughOutages, collected cells go to the server's open transaction in batches of
// this many, so that a long import holds little memory.
constexpr std::size_t kCellsPerBatch = 20000;

// Random, so that no other writer's session can carry it; within application_name's 63 bytes.
std::string newSessionName() {
  // 18 characters of prefix plus four groups of eight hex digits make 50 bytes. The server would
  // cut a name longer than 63, and the stale-claim check could then no longer match it.
  std::random_device random;
  std::string name = "voreltrend writer ";
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    name += part;
  }
  return name;
}

}  // namespace

BufferedServerWriter::BufferedServerWriter(const std::string& conninfo, bool keepThroughOutages)
    : conninfo_(conninfo), session_(newSessionName()), keep_(keepThroughOutages) {
  w_ = std::make_unique<PgStoreWriter>(conninfo_, session_);
  // Kept apart from w_, because the error messages need the name while there is no connection.
  serverName_ = w_->serverName();
}

// Drops the open step only. Steps still in the outbox are not sent here; drain() is the call that
// waits for them.
BufferedServerWriter::~BufferedServerWriter() {
  if (depth_ > 0) rollback();
}

bool BufferedServerWriter::connected() const {
  return w_ != nullptr && !w_->connectionLost();
}

void BufferedServerWriter::connectionLost() {
  w_.reset();
  serverTransaction_ = false;
  // Doubles the wait after each failure: 250, 500, 1000, 2000, 4000, 8000 ms, then 10000 ms from
  // there on.
  pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
  nextAttempt_ = Clock::now() + pause_;
}

bool BufferedServerWriter::tryConnect() {
  if (connected()) return true;
  w_.reset();
  // Returns at once while the pause runs, so that callers may try on every operation without a
  // connection attempt each time.
  if (Clock::now() < nextAttempt_) return false;
  std::optional<std::string> refused;
  try {
    w_ = std::make_unique<PgStoreWriter>(conninfo_, session_);
    // A new session holds none of the networks claimed earlier, so they are claimed again before
    // anything queued is written.
    refused = refusedClaim();
  } catch (const RuntimeError&) {
    connectionLost();  // went away again: tried later
    return false;
  }
  if (refused) {
    const auto now = Clock::now();
    // Only the first refusal starts the grace period; later ones leave its start alone, and a
    // successful reconnection clears it.
    if (!claimRefusedSince_) claimRefusedSince_ = now;
    if (now - *claimRefusedSince_ >= claimGrace_)
      throw RuntimeError(kStoreCallFailed,
                         "shift store: another writer took network \"" + *refused + "\" on server \"" +
                             serverName_ + "\" while the connection was lost; " +
                             std::to_string(outbox_.size()) + " transaction(s) not written",
                         kDatenquelleClass);
    // Within the grace period a refusal counts as a lost connection: the outbox stays as it is and
    // the next attempt waits for the pause.
    connectionLost();
    return false;
  }
  claimRefusedSince_.reset();
  // The next outage starts again at the shortest pause.
  pause_ = milliseconds(0);
  return true;
}

std::optional<std::string> BufferedServerWriter::refusedClaim() {
  for (const std::string& network : claims_) {
    if (w_->claimNetwork(network)) continue;
    // Until the server notices that a dropped network took our last session with it, that session
    // holds the claim; only a session that carries this writer's name is ended.
    if (w_->endStaleClaim(network, session_) && w_->claimNetwork(network)) continue;
    return network;
  }
  return std::nullopt;
}

PgStoreWriter& BufferedServerWriter::server(bool joinOpenTransaction) {
  // Queued steps go out first, so that whatever the caller does next on the server comes after
  // them. If any remain, the call fails rather than overtake them.
  if (!tryConnect() || !outbox_.empty()) flushOutbox();
  if (!connected() || !outbox_.empty())
    throw RuntimeError(kStoreCallFailed,
                       "shift store: server \"" + serverName_ + "\" cannot be reached; " +
                           std::to_string(outbox_.size()) + " transaction(s) wait to be written",
                       kDatenquelleClass);
  // The server transaction begins only when the open step first needs it; a step that is queued
  // whole never opens one here.
  if (joinOpenTransaction && depth_ > 0 && !serverTransaction_) {
    w_->beginTransaction();
    serverTransaction_ = true;
  }
  return *w_;
}

std::int64_t BufferedServerWriter::resolved(std::int64_t workbook) const {
  if (workbook >= 0) return workbook;
  auto it = standIns_.find(workbook);
  if (it == standIns_.end())
    throw RuntimeError(kStoreCallFailed,
                       "shift store: a workbook made by a shift change that was not written",
                       kDatenquelleClass);
  return it->second;
}

void BufferedServerWriter::apply(const std::vector<Op>& ops) {
  for (std::size_t i = 0; i < ops.size();) {
    if (const auto* change = std::get_if<ShiftChange>(&ops[i])) {
      standIns_[change->standIn] = w_->shiftChange(change->network);
      ++i;
      continue;
    }
    // A run of cell writes to one sheet goes in one call.
    const auto& first = std::get<CellWrite>(ops[i]);
    std::vector<StoredCell> cells;
    std::size_t j = i;
    for (; j < ops.size(); ++j) {
      const auto* c = std::get_if<CellWrite>(&ops[j]);
      // A change of workbook or sheet, or a shift change, ends the run, so operations keep their
      // order: three cells for 'd' and then one for 't' make two calls, of three cells and one.
      if (c == nullptr || c->workbook != first.workbook || c->sheet != first.sheet) break;
      cells.push_back({c->row, c->column, c->value});
    }
    w_->setStoredCells(resolved(first.workbook), first.sheet, cells);
    i = j;
  }
}

// Recovers the ids of a step that was committed although its confirmation was lost.
void BufferedServerWriter::resolveWritten(const std::vector<Op>& ops) {
  // No later step has been applied, so the k-th of a network's m shift changes made what is now
  // its workbook m - k + 1.
  std::map<std::string, std::int32_t> remaining;
  for (const Op& op : ops)
    if (const auto* change = std::get_if<ShiftChange>(&op)) ++remaining[change->network];
  for (const Op& op : ops) {
    const auto* change = std::get_if<ShiftChange>(&op);
    if (change == nullptr) continue;
    const auto id = w_->findWorkbook(change->network, remaining[change->network]--);
    if (!id)
      throw RuntimeError(kStoreCallFailed,
                         "shift store: the workbook of a written shift change of network \"" +
                             change->network + "\" is gone",
                         kDatenquelleClass);
    standIns_[change->standIn] = *id;
  }
}

void BufferedServerWriter::flushOutbox() {
  while (!outbox_.empty()) {
    if (!tryConnect()) return;
    try {
      w_->transaction([&] {
        const Step& step = outbox_.front();
        // The step number is recorded in the same transaction as the step's operations. If the
        // connection broke after the commit, the replay finds the number taken and only looks up
        // the workbook ids instead of writing twice.
        if (w_->recordStep(session_, step.number)) {
          apply(step.ops);
        } else {
          resolveWritten(step.ops);
        }
      });
    } catch (const RuntimeError&) {
      // A server that still answers has refused the step itself, so the error goes to the caller.
      // Otherwise the connection is gone and the step stays at the front for the next attempt.
      if (w_->answers()) throw;
      connectionLost();
      return;
    }
    outbox_.pop_front();
    rebuildOverlay();
  }
}

// Returns whether the outbox is empty. The limit is checked between attempts, so one that is under
// way can run past it, and an error the server answers with passes through.
bool BufferedServerWriter::drain(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!outbox_.empty() && Clock::now() < deadline) {
    flushOutbox();
    if (!outbox_.empty()) std::this_thread::sleep_for(std::min(milliseconds(100), pause_));
  }
  return outbox_.empty();
}

// Built anew rather than by erasing the written step's cells: if step 1 set a cell to 5 and step
// 2, still queued, set it to 7, the overlay must go on answering 7. Oldest steps are added first
// so that the latest value wins.
void BufferedServerWriter::rebuildOverlay() {
  overlay_.clear();
  auto add = [&](const std::vector<Op>& ops) {
    for (const Op& op : ops)
      if (const auto* c = std::get_if<CellWrite>(&op))
        overlay_[{c->workbook, c->sheet, c->row, c->column}] = c->value;
  };
  for (const auto& step : outbox_) add(step.ops);
  add(open_);
}

void BufferedServerWriter::sendOpenStep() {
  // Set even when nothing was collected, because the caller goes on to work directly on the
  // server, and the step can then no longer be queued as a whole.
  replayable_ = false;
  if (open_.empty()) return;
  server();
  apply(open_);
  open_.clear();
  rebuildOverlay();
}

void BufferedServerWriter::beginTransaction() {
  // Nested calls only count; the outermost commit() ends the step.
  if (depth_++ > 0) return;
  open_.clear();
  issuedInOpenStep_.clear();
  replayable_ = true;
  serverTransaction_ = false;
}

void BufferedServerWriter::commit() {
  assert(depth_ >= 0);
  // Only a writer that keeps steps through outages queues any.
  assert(keep_ || outbox_.empty());
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  if (keep_ && replayable_) {
    // Steps are numbered in commit order, and the number stays with the step through every replay.
    // From here the commit stands even if the server cannot be reached now.
    if (!open_.empty()) outbox_.push_back({nextStep_++, std::move(open_)});
    open_.clear();
    flushOutbox();
    return;
  }
  try {
    if (!open_.empty()) sendOpenStep();
    if (serverTransaction_) w_->commit();
  } catch (...) {
    // rollback() does nothing at depth 0, so the depth is restored for it to undo the step.
    depth_ = 1;
    rollback();
    throw;
  }
  serverTransaction_ = false;
}

void BufferedServerWriter::rollback() {
  if (depth_ == 0) return;
  // Ends all nesting levels at once; commits of the outer levels then find depth 0 and do nothing.
  depth_ = 0;
  open_.clear();
  // Their workbooks were never made, or made in the transaction rolled back here.
  for (std::int64_t standIn : issuedInOpenStep_) {
    issued_.erase(standIn);
    standIns_.erase(standIn);
  }
  issuedInOpenStep_.clear();
  if (serverTransaction_ && w_ != nullptr) w_->rollback();
  serverTransaction_ = false;
  rebuildOverlay();
}

void BufferedServerWriter::setStored(std::int64_t workbook, char sheet, std::int32_t row, std::int32_t column,
                                     const StoredValue& value) {
  if (sheet != 't' && sheet != 'd')
    throw RuntimeError(err::kInvalidCall, "shift store: no such sheet", kDatenquelleClass);
  if (row < 1 || column < 1 || column > kMaxColumn)
    throw RuntimeError(err::kInvalidCall, "shift store: cell outside the sheet", kDatenquelleClass);
  // A queued write to a workbook that will never exist would hold up every step after it.
  if (workbook < 0 && !issued_.count(workbook))
    throw RuntimeError(err::kInvalidCall,
                       "shift store: no workbook made by a shift change with id " + std::to_string(workbook),
                       kDatenquelleClass);
  // Outside a transaction the write becomes a step of its own.
  const bool alone = depth_ == 0;
  if (alone) beginTransaction();
  open_.push_back(CellWrite{workbook, sheet, row, column, value});
  overlay_[{workbook, sheet, row, column}] = value;
  if (!keep_ && open_.size() >= kCellsPerBatch) sendOpenStep();
  if (alone) commit();
}

StoredValue BufferedServerWriter::cell(std::int64_t workbook, char sheet, std::int32_t row,
                                       std::int32_t column) {
  auto it = overlay_.find({workbook, sheet, row, column});
  if (it != overlay_.end()) return it->second;
  // The workbook has not been made on the server yet, so it holds no cells beyond those in the
  // overlay.
  if (workbook < 0 && !standIns_.count(workbook)) return std::monostate{};
  // While nothing of the open step is on the server, the committed cell is the answer; a server
  // transaction begun for it would outlive the step, which commits on its own once queued.
  return server(!replayable_).cell(resolved(workbook), sheet, row, column);
}

std::int64_t BufferedServerWriter::shiftChange(const std::string& network) {
  // PostgreSQL text cannot hold a NUL. The check comes before queueing, as a step the server
  // refuses would block those behind it.
  if (network.find('\0') != std::string::npos)
    throw RuntimeError(err::kInvalidCall, "shift store: a network name with a NUL byte", kDatenquelleClass);
  const bool alone = depth_ == 0;
  if (alone) beginTransaction();
  const std::int64_t standIn = nextStandIn_--;
  issued_.insert(standIn);
  issuedInOpenStep_.push_back(standIn);
  open_.push_back(ShiftChange{network, standIn});
  if (!keep_) sendOpenStep();
  if (alone) commit();
  return !keep_ ? resolved(standIn) : standIn;
}

// The rest is written at once, in order after what the open step collected.
std::int64_t BufferedServerWriter::workbook(const std::string& network, std::int32_t number) {
  sendOpenStep();
  return server().workbook(network, number);
}

std::optional<std::int64_t> BufferedServerWriter::findWorkbook(const std::string& network,
                                                               std::int32_t number) {
  sendOpenStep();
  return server().findWorkbook(network, number);
}

std::vector<WorkbookInfo> BufferedServerWriter::workbooks() {
  sendOpenStep();
  return server().workbooks();
}

std::vector<StoredCell> BufferedServerWriter::cells(std::int64_t workbook, char sheet) {
  sendOpenStep();
  return server().cells(resolved(workbook), sheet);
}

void BufferedServerWriter::clearSheet(std::int64_t workbook, char sheet) {
  sendOpenStep();
  server().clearSheet(resolved(workbook), sheet);
}

void BufferedServerWriter::removeNetwork(const std::string& network) {
  sendOpenStep();
  server().removeNetwork(network);
}

void BufferedServerWriter::writeSheet(const std::string& network, std::int32_t number, char sheet,
                                      const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow) {
  sendOpenStep();
  server().writeSheet(network, number, sheet, rows, firstRow);
}

void BufferedServerWriter::writeStoredRows(std::int64_t workbook, char sheet,
                                           const std::vector<std::vector<StoredValue>>& rows,
                                           std::int32_t firstRow) {
  sendOpenStep();
  server().writeStoredRows(resolved(workbook), sheet, rows, firstRow);
}

bool BufferedServerWriter::claimNetwork(const std::string& network, std::string& why) {
  sendOpenStep();
  if (!server().claimNetwork(network, why)) return false;
  // Remembered only once granted, for tryConnect() to claim again on each new connection.
  claims_.insert(network);
  return true;
}

}  // namespace vorel
