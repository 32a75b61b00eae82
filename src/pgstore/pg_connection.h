#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One libpq connection as the store uses it: settings read once, every wait bounded, every report
// naming the server without its password.
namespace vorel::pgstore {

// A connection string (URI or key=value list) split into libpq's keywords. The password stays in
// the keywords for connecting and is kept apart for scrubbing what a report shows.
class ConnectionSettings {
 public:
  // Raises `failureNumber` with the reason when libpq cannot read the string.
  ConnectionSettings(const std::string& conninfo, std::int32_t failureNumber);

  // host, port, database and user as they will be used (given or libpq's defaults), never the
  // password: "host=/run/pg port=5432 dbname=trend user=panel".
  const std::string& serverName() const { return serverName_; }
  // The text with every known password replaced by "***".
  std::string scrubbed(std::string text) const;
  const std::vector<std::pair<std::string, std::string>>& keywords() const { return keywords_; }
  // The value given for a keyword, empty when none.
  std::string given(const std::string& keyword) const;
  // Replaces what was given for the keyword, or adds it.
  void set(const std::string& keyword, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::string>> keywords_;
  std::vector<std::string> secrets_;
  std::string serverName_;
};

enum class Role {
  Reader,  // read-only transactions, a short statement time-out: a panel must not wait long
  Writer,
};

// Owns a PGresult.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result& operator=(Result&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  PGresult* get() const { return r_; }
  int rows() const { return PQntuples(r_); }
  bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
  std::string_view value(int row, int column) const {
    return {PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column))};
  }
  // A binary-format integer column (int2, int4 or int8).
  std::int64_t integer(int row, int column) const;

 private:
  PGresult* r_ = nullptr;
};

// Statement parameters: text values, or raw bytes for bytea.
class Params {
 public:
  Params& text(std::string v);
  Params& integer(std::int64_t v) { return text(std::to_string(v)); }
  Params& bytes(std::string v);
  int count() const { return static_cast<int>(values_.size()); }
  // Pointers valid while this object lives and is not changed.
  const char* const* values();
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::vector<std::string> values_;
  std::vector<const char*> pointers_;
  std::vector<int> lengths_, formats_;
};

class Connection {
 public:
  // Connects at once, bounded by connect_timeout. Raises `failureNumber` with the reason.
  Connection(const ConnectionSettings& settings, Role role, std::int32_t failureNumber);
  // Starts connecting without waiting: advance() moves it on.
  struct Deferred {};
  Connection(const ConnectionSettings& settings, Role role, Deferred);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  enum class Progress { Pending, Ready, Failed };
  // One step of a deferred connect, never waiting; Failed also after the connect time-out.
  Progress advance();

  const ConnectionSettings& settings() const { return settings_; }
  const std::string& serverName() const { return settings_.serverName(); }
  // Lost, closed after a time-out, or never made.
  bool broken() const;
  const std::string& lastError() const { return lastError_; }

  // Runs one statement (parameters bound, never spliced) and waits at most the statement
  // time-out plus a margin. Raises kStoreCallFailed with the server's reason; a connection that
  // did not answer in time is closed, so the next use knows it is broken.
  Result exec(const char* sql, Params params = {}, bool binaryResult = false);
  Result execPrepared(const char* name, Params params = {}, bool binaryResult = false);
  void prepare(const char* name, const char* sql);
  // Several statements without parameters, as one simple query.
  void script(const char* sql);

  // Reads what the server has sent, never waiting and sending nothing. False when the
  // connection is lost.
  bool consumeInput();
  // Notifications counted per channel since connecting, with the payloads they carried.
  std::uint64_t notifications(const std::string& channel, const std::string& payload) const;
  // LISTEN once per channel however many subscribers; UNLISTEN with the last.
  void listen(const std::string& channel);
  void unlisten(const std::string& channel);

  [[noreturn]] void fail(const std::string& what) const;

 private:
  void setUp();
  template <class Send>
  Result run(Send&& send);
  void drainNotifications();
  void close(const std::string& why);

  ConnectionSettings settings_;
  Role role_;
  PGconn* conn_ = nullptr;
  bool ready_ = false;
  PostgresPollingStatusType polling_ = PGRES_POLLING_WRITING;
  std::string lastError_;
  std::chrono::steady_clock::time_point connectDeadline_{};
  std::chrono::milliseconds answerTimeout_{};
  std::map<std::string, int> listening_;
  std::map<std::pair<std::string, std::string>, std::uint64_t> received_;
};

}  // namespace vorel::pgstore
