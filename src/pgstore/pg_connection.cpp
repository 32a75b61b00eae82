/*
 * Runs libpq connections for readers and writers of the server store, with a deadline on each
 * answer and known passwords replaced in the text it reports. ConnectionSettings parses the
 * address and collects the secrets; ConnectKeywords turns it into libpq's arrays for a role. A
 * Connection either connects in its constructor or is moved on by repeated advance() calls, and
 * both ways end in setUp(), after which statements can run. Statements go through run(), which
 * closes the connection when sending or waiting fails, so that later calls raise at once with the
 * kept reason.
 */
#include "pgstore/pg_connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/components.h"
#include "platform/error.h"
#include "shiftstore/shift_store.h"

namespace vorel::pgstore {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kConnectTimeoutSeconds = "5";
constexpr int kReaderStatementTimeoutMs = 5000;
constexpr int kWriterStatementTimeoutMs = 30000;
// Beyond the server's own statement time-out, for a server that cannot even say it gave up.
constexpr milliseconds kAnswerMargin{2000};

// Short passwords would garble every report they were scrubbed from, and tell little.
constexpr std::size_t kShortestScrubbed = 3;

// libpq ends its messages with a newline, which would otherwise land in the middle of a report.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "p%40ss" becomes "p@ss"; an escape that is cut short or not hexadecimal is copied as it stands.
std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Passwords written into a string that libpq could not read: the URI's user information and
// a password keyword, as far as they can be made out.
std::vector<std::string> writtenPasswords(const std::string& conninfo) {
  std::vector<std::string> found;
  const auto scheme = conninfo.find("://");
  if (scheme != std::string::npos) {
    const auto end = conninfo.find_first_of("/?", scheme + 3);
    const std::string authority =
        conninfo.substr(scheme + 3, end == std::string::npos ? end : end - scheme - 3);
    // The last '@' ends the user information, so a password with a bare '@' is found whole:
    // "user:a@b@host" gives "a@b".
    const auto at = authority.rfind('@');
    if (at != std::string::npos) {
      const auto colon = authority.find(':');
      // In "user@host:5432" the colon comes after the '@' and belongs to the port, so there is no
      // password.
      if (colon != std::string::npos && colon < at) {
        const std::string raw = authority.substr(colon + 1, at - colon - 1);
        found.push_back(raw);
        // A message may carry either spelling, so both are kept.
        found.push_back(percentDecoded(raw));
      }
    }
  }
  for (std::size_t at = conninfo.find("password"); at != std::string::npos;
       at = conninfo.find("password", at + 1)) {
    std::size_t p = at + 8;
    while (p < conninfo.size() && conninfo[p] == ' ') ++p;
    // Without '=' the word is not a keyword here, perhaps part of some other value; the search
    // goes on behind it.
    if (p >= conninfo.size() || conninfo[p] != '=') continue;
    ++p;
    while (p < conninfo.size() && conninfo[p] == ' ') ++p;
    std::string value;
    if (p < conninfo.size() && conninfo[p] == '\'') {
      // In a quoted value a backslash takes the next character literally: 'it\'s' gives it's. A
      // missing closing quote lets the value run to the end.
      for (++p; p < conninfo.size() && conninfo[p] != '\''; ++p) {
        if (conninfo[p] == '\\' && p + 1 < conninfo.size()) ++p;
        value.push_back(conninfo[p]);
      }
    } else {
      while (p < conninfo.size() && conninfo[p] != ' ' && conninfo[p] != '&') value.push_back(conninfo[p++]);
    }
    found.push_back(value);
  }
  return found;
}

std::string scrubbedWith(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestScrubbed) continue;
    // The search resumes behind the three asterisks just put in, so a secret made of asterisks
    // cannot keep the loop going for ever.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

// A setting such as "5s", "500ms", "1min" or "0" in milliseconds.
long long durationMs(const std::string& setting) {
  char* end = nullptr;
  // strtod stops at the unit: "1min" leaves 1 and "min", which makes 60000. "500ms" and a bare
  // number match no unit below and are taken as milliseconds.
  const double n = std::strtod(setting.c_str(), &end);
  const std::string unit = end != nullptr ? std::string(end) : std::string();
  if (unit == "s") return static_cast<long long>(n * 1000);
  if (unit == "min") return static_cast<long long>(n * 60000);
  if (unit == "h") return static_cast<long long>(n * 3600000);
  if (unit == "d") return static_cast<long long>(n * 86400000);
  if (unit == "us") return static_cast<long long>(n / 1000);
  return static_cast<long long>(n);
}

[[noreturn]] void raise(std::int32_t number, const std::string& what) {
  throw RuntimeError(number, "shift store: " + what, kDatenquelleClass);
}

}  // namespace

ConnectionSettings::ConnectionSettings(const std::string& conninfo, std::int32_t failureNumber) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  // Gathered before the parse result is looked at, because the failure report quotes the whole
  // address and needs these to scrub it.
  secrets_ = writtenPasswords(conninfo);
  if (const char* env = std::getenv("PGPASSWORD")) secrets_.emplace_back(env);
  if (options == nullptr) {
    // libpq leaves the error text null when it ran out of memory.
    const std::string why = error != nullptr ? trimmed(error) : "out of memory";
    PQfreemem(error);
    raise(failureNumber, "cannot read the server address \"" + scrubbed(conninfo) + "\": " + scrubbed(why));
  }
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    keywords_.emplace_back(o->keyword, o->val);
    // The parsed value is the password as libpq understood it, which can differ from its spelling
    // in the address.
    if (std::strcmp(o->keyword, "password") == 0) secrets_.emplace_back(o->val);
  }
  PQconninfoFree(options);
  // The defaults libpq will fill in (environment, then built-in), for naming the server.
  PQconninfoOption* defaults = PQconndefaults();
  for (const char* key : {"host", "hostaddr", "port", "dbname", "user"}) {
    // A given value wins over a default, and a key with neither is left out, so the name reads
    // like "host=db port=5432 user=u".
    std::string value = given(key);
    if (value.empty() && defaults != nullptr) {
      for (PQconninfoOption* o = defaults; o->keyword != nullptr; ++o)
        if (std::strcmp(o->keyword, key) == 0 && o->val != nullptr) value = o->val;
    }
    if (value.empty()) continue;
    if (!serverName_.empty()) serverName_ += ' ';
    serverName_ += std::string(key) + "=" + value;
  }
  PQconninfoFree(defaults);
  serverName_ = scrubbed(serverName_);
}

// A keyword that is missing and one given as empty both answer with an empty string; callers treat
// them alike.
std::string ConnectionSettings::given(const std::string& keyword) const {
  for (const auto& [k, v] : keywords_)
    if (k == keyword) return v;
  return {};
}

void ConnectionSettings::set(const std::string& keyword, const std::string& value) {
  for (auto& [k, v] : keywords_)
    if (k == keyword) {
      v = value;
      return;
    }
  keywords_.emplace_back(keyword, value);
}

std::string ConnectionSettings::scrubbed(std::string text) const {
  return scrubbedWith(std::move(text), secrets_);
}

// Reads a binary result, which the server sends highest byte first. The width decides where the
// sign sits: the two bytes FF FE make 65534, and the cast to 16 bits turns that into -2.
std::int64_t Result::integer(int row, int column) const {
  const std::string_view v = value(row, column);
  std::uint64_t n = 0;
  for (char c : v) n = (n << 8) | static_cast<unsigned char>(c);
  if (v.size() == 2) return static_cast<std::int16_t>(n);
  if (v.size() == 4) return static_cast<std::int32_t>(n);
  return static_cast<std::int64_t>(n);
}

Params& Params::text(std::string v) {
  lengths_.push_back(static_cast<int>(v.size()));
  values_.push_back(std::move(v));
  formats_.push_back(0);
  return *this;
}

// Format 1 sends the value as raw bytes with its recorded length, so zero bytes inside it survive;
// libpq ignores the length of a text parameter (format 0) and stops at the first zero byte.
Params& Params::bytes(std::string v) {
  lengths_.push_back(static_cast<int>(v.size()));
  values_.push_back(std::move(v));
  formats_.push_back(1);
  return *this;
}

// Built afresh on each call, since adding a value can move the strings. The pointers hold only
// until the Params is changed or destroyed.
const char* const* Params::values() {
  pointers_.clear();
  for (const auto& v : values_) pointers_.push_back(v.c_str());
  return pointers_.data();
}

namespace {

// The keywords for libpq: what was given, plus bounded waits and the role's session settings
// (given options come after ours, so that they win).
struct ConnectKeywords {
  // The pointer arrays refer into these strings, so the object has to live until the libpq call
  // returns, and a copy would point into the original.
  std::vector<std::string> keys, values;
  std::vector<const char*> keyPointers, valuePointers;

  ConnectKeywords(const ConnectionSettings& s, Role role) {
    std::string options =
        "-c statement_timeout=" +
        std::to_string(role == Role::Reader ? kReaderStatementTimeoutMs : kWriterStatementTimeoutMs);
    // Makes the server refuse writes in a reader's transactions by default.
    if (role == Role::Reader) options += " -c default_transaction_read_only=on";
    // A writer's session outlives a network that drops under it and keeps its network's claim
    // until the server notices: probing an idle peer bounds that to well under a minute.
    if (role == Role::Writer)
      options += " -c tcp_keepalives_idle=10 -c tcp_keepalives_interval=5 -c tcp_keepalives_count=3";
    for (const auto& [k, v] : s.keywords()) {
      if (k == "options") {
        // Joined into one entry, as the server lets the later of two equal settings win: a given
        // "-c statement_timeout=0" overrides ours, and setUp() asks for the outcome.
        options += " " + v;
      } else if (k != "client_encoding") {
        add(k, v);
      }
    }
    if (s.given("connect_timeout").empty()) add("connect_timeout", kConnectTimeoutSeconds);
    if (s.given("fallback_application_name").empty()) add("fallback_application_name", "voreltrend");
    // The client's side of the same probing: 10 s idle and three probes 5 s apart notice a dead
    // server after about 25 s. An address that sets keepalives_idle gets none of the three from
    // here.
    if (role == Role::Writer && s.given("keepalives_idle").empty()) {
      add("keepalives_idle", "10");
      add("keepalives_interval", "5");
      add("keepalives_count", "3");
    }
    // A client_encoding from the address was passed over in the loop, so this is its single entry.
    add("client_encoding", "UTF8");
    add("options", options);
    // Only after the last add(), because a growing vector moves its strings and would leave
    // earlier pointers dangling.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      keyPointers.push_back(keys[i].c_str());
      valuePointers.push_back(values[i].c_str());
    }
    // libpq takes no count; it reads the keywords up to a null.
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
  }
  void add(const std::string& k, const std::string& v) {
    keys.push_back(k);
    values.push_back(v);
  }
};

// libpq does not apply connect_timeout to a connection started with PQconnectStartParams, so
// advance() needs a deadline of its own. Nothing given makes 5000 ms; zero, a negative number or
// no number makes 2000 ms.
milliseconds connectTimeout(const ConnectionSettings& s) {
  const std::string given = s.given("connect_timeout");
  const long long seconds = given.empty() ? std::atoll(kConnectTimeoutSeconds) : std::atoll(given.c_str());
  return milliseconds(seconds > 0 ? seconds * 1000 : 2000);
}

}  // namespace

Connection::Connection(const ConnectionSettings& settings, Role role, std::int32_t failureNumber)
    : settings_(settings), role_(role) {
  ConnectKeywords k(settings_, role_);
  conn_ = PQconnectdbParams(k.keyPointers.data(), k.valuePointers.data(), 0);
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    // Copied before close(), which frees the connection the message belongs to.
    const std::string why = conn_ != nullptr ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    close(why);
    raise(failureNumber, "cannot connect to server \"" + serverName() + "\": " + settings_.scrubbed(why));
  }
  try {
    setUp();
  } catch (const RuntimeError& e) {
    // The destructor does not run for a constructor that throws, so the connection is released
    // here. The error is raised again because run() used its own number, not the caller's.
    close(e.description());
    throw RuntimeError(failureNumber, e.description(), e.source());
  }
}

Connection::Connection(const ConnectionSettings& settings, Role role, Deferred)
    : settings_(settings), role_(role) {
  ConnectKeywords k(settings_, role_);
  conn_ = PQconnectStartParams(k.keyPointers.data(), k.valuePointers.data(), 0);
  connectDeadline_ = Clock::now() + connectTimeout(settings_);
  // Nothing is raised here: close() keeps the reason and leaves conn_ null, which advance()
  // reports as Failed.
  if (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD)
    close(conn_ != nullptr ? trimmed(PQerrorMessage(conn_)) : "out of memory");
}

Connection::~Connection() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// Takes as many steps of the handshake as the socket is ready for and returns; the caller calls
// again while the answer is Pending.
Connection::Progress Connection::advance() {
  if (ready_) return Progress::Ready;
  if (conn_ == nullptr) return Progress::Failed;
  // libpq takes a ready socket for a finished step, so it is asked only when the socket is ready.
  for (int steps = 0; steps < 64; ++steps) {
    if (Clock::now() >= connectDeadline_) {
      close("connection timed out");
      return Progress::Failed;
    }
    // The socket is asked for on each turn, since libpq may open another one when it tries the
    // next address. Anything but a wish to read waits for the socket to be writable.
    pollfd fd{PQsocket(conn_), static_cast<short>(polling_ == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (fd.fd < 0) {
      close("no socket");
      return Progress::Failed;
    }
    // A zero timeout only looks. An interrupted poll counts as pending too, and the deadline still
    // bounds the attempt.
    if (::poll(&fd, 1, 0) <= 0) return Progress::Pending;
    polling_ = PQconnectPoll(conn_);
    if (polling_ == PGRES_POLLING_FAILED) {
      close(trimmed(PQerrorMessage(conn_)));
      return Progress::Failed;
    }
    if (polling_ == PGRES_POLLING_OK) {
      try {
        // Unlike the steps before it, this waits for the server: it runs a query, for at most the
        // answer time-out.
        setUp();
      } catch (const RuntimeError& e) {
        close(e.description());
        return Progress::Failed;
      }
      return Progress::Ready;
    }
  }
  return Progress::Pending;
}

void Connection::setUp() {
  // Set first, because exec() below goes through run(), which refuses a connection that is not
  // ready.
  ready_ = true;
  // The server's notices (and its farewell when it shuts down) are no concern of a panel's output.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  // A provisional limit for the query that asks for the real one: 7000 ms for a reader, 32000 ms
  // for a writer.
  answerTimeout_ =
      milliseconds(role_ == Role::Reader ? kReaderStatementTimeoutMs : kWriterStatementTimeoutMs) +
      kAnswerMargin;
  // Asked rather than assumed, since options in the address may have changed it. "5s" leads to
  // 7000 ms.
  Result r = exec("SELECT current_setting('statement_timeout')");
  const long long ms = durationMs(std::string(r.value(0, 0)));
  // Without a server-side limit a panel still must not wait for ever.
  answerTimeout_ = milliseconds(ms > 0 ? ms : kWriterStatementTimeoutMs) + kAnswerMargin;
}

// Also true while a deferred connection is still being made, so no statement can slip into the
// handshake.
bool Connection::broken() const {
  return conn_ == nullptr || !ready_ || PQstatus(conn_) != CONNECTION_OK;
}

void Connection::close(const std::string& why) {
  if (conn_ != nullptr) PQfinish(conn_);
  conn_ = nullptr;
  ready_ = false;
  lastError_ = settings_.scrubbed(why);
}

// Raises without closing, so a statement the server merely refused leaves the connection usable.
void Connection::fail(const std::string& what) const {
  raise(kStoreCallFailed, settings_.scrubbed(what) + " (server \"" + serverName() + "\")");
}

// `send` is a libpq send call that returns 0 on failure. All results are read before anything is
// returned or raised: the last good one is the answer, and the first failure wins over it.
template <class Send>
Result Connection::run(Send&& send) {
  if (broken()) fail("connection lost" + (lastError_.empty() ? std::string() : ": " + lastError_));
  if (send() == 0) {
    const std::string why = trimmed(PQerrorMessage(conn_));
    close(why);
    fail(why);
  }
  // One deadline for the whole answer, not for each result or packet.
  const auto deadline = Clock::now() + answerTimeout_;
  Result failed, last;
  for (;;) {
    while (PQisBusy(conn_) != 0) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        const std::string why = "no answer within " + std::to_string(answerTimeout_.count()) + " ms";
        // The late answer would still be under way on this session, so it cannot take another
        // statement and is given up.
        close(why);
        fail(why);
      }
      pollfd fd{PQsocket(conn_), POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(left));
      // An interrupted or expired poll falls through, and the loop works out the time left again.
      if (ready < 0 && errno != EINTR) {
        close(std::strerror(errno));
        fail(lastError_);
      }
      if (PQconsumeInput(conn_) == 0) {
        const std::string why = trimmed(PQerrorMessage(conn_));
        close(why);
        fail(why);
      }
    }
    PGresult* r = PQgetResult(conn_);
    // A null result ends the answer; libpq accepts no new statement before it has been read.
    if (r == nullptr) break;
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      last = Result(r);
    } else if (failed.get() == nullptr) {
      failed = Result(r);
    } else {
      PQclear(r);
    }
  }
  // Before the raise below, so that notifications which came with a failed statement are counted
  // too.
  drainNotifications();
  if (failed.get() != nullptr) {
    const std::string why = trimmed(PQresultErrorMessage(failed.get()));
    // An ordinary SQL error leaves the session alive; only one that took the connection down
    // closes it.
    if (PQstatus(conn_) != CONNECTION_OK) close(why);
    fail(why);
  }
  return last;
}

// Params is held by value, so the pointers given to libpq live until run() returns. The server
// works out the parameter types, and the text may hold one statement only.
Result Connection::exec(const char* sql, Params params, bool binaryResult) {
  return run([&] {
    return PQsendQueryParams(conn_, sql, params.count(), nullptr, params.values(), params.lengths(),
                             params.formats(), binaryResult ? 1 : 0);
  });
}

Result Connection::execPrepared(const char* name, Params params, bool binaryResult) {
  return run([&] {
    return PQsendQueryPrepared(conn_, name, params.count(), params.values(), params.lengths(),
                               params.formats(), binaryResult ? 1 : 0);
  });
}

// The name is known to this session only, so a new connection has to prepare it again.
void Connection::prepare(const char* name, const char* sql) {
  run([&] { return PQsendPrepare(conn_, name, sql, 0, nullptr); });
}

// The simple protocol takes several statements separated by semicolons, but no parameters.
void Connection::script(const char* sql) {
  run([&] { return PQsendQuery(conn_, sql); });
}

// For an idle connection: takes in what has arrived without waiting for more. False means that the
// connection is gone.
bool Connection::consumeInput() {
  if (broken()) return false;
  if (PQconsumeInput(conn_) == 0) {
    close(trimmed(PQerrorMessage(conn_)));
    return false;
  }
  drainNotifications();
  if (PQstatus(conn_) != CONNECTION_OK) close("connection lost");
  return !broken();
}

void Connection::drainNotifications() {
  while (PGnotify* n = PQnotifies(conn_)) {
    // Counted per channel and payload; a notification without a payload counts under the empty
    // string.
    ++received_[{n->relname, n->extra != nullptr ? n->extra : ""}];
    PQfreemem(n);
  }
}

std::uint64_t Connection::notifications(const std::string& channel, const std::string& payload) const {
  auto it = received_.find({channel, payload});
  return it == received_.end() ? 0 : it->second;
}

namespace {

// LISTEN takes an identifier, not a parameter, so the name is quoted into the statement; quoting
// also keeps its upper and lower case. Empty when libpq refuses the name.
std::string quotedIdentifier(PGconn* conn, const std::string& name) {
  char* quoted = PQescapeIdentifier(conn, name.data(), name.size());
  if (quoted == nullptr) return {};
  std::string out(quoted);
  PQfreemem(quoted);
  return out;
}

}  // namespace

void Connection::listen(const std::string& channel) {
  // Listeners of a channel are counted, and only the first one sends LISTEN.
  if (listening_[channel]++ > 0) return;
  try {
    if (broken()) fail("connection lost");
    const std::string quoted = quotedIdentifier(conn_, channel);
    if (quoted.empty()) fail(trimmed(PQerrorMessage(conn_)));
    exec(("LISTEN " + quoted).c_str());
  } catch (...) {
    // Takes back the count of this first listener, or the next call would believe the channel is
    // already listened to.
    listening_.erase(channel);
    throw;
  }
}

void Connection::unlisten(const std::string& channel) {
  auto it = listening_.find(channel);
  if (it == listening_.end()) return;
  // Others still listen; the server is told only when the last one leaves.
  if (--it->second > 0) return;
  listening_.erase(it);
  if (broken()) return;
  try {
    const std::string quoted = quotedIdentifier(conn_, channel);
    if (!quoted.empty()) exec(("UNLISTEN " + quoted).c_str());
  } catch (const RuntimeError&) {
    // A connection that is going away listens to nothing anyway.
  }
}

}  // namespace vorel::pgstore
