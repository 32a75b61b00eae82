#pragma once
// A throwaway PostgreSQL server for tests and benchmarks: initdb and pg_ctl in a temporary folder,
// a Unix socket only (no TCP listener), stopped at the end of the process. A watchdog process
// stops it and removes the folder even when the process that started it dies.
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorel::testing {

class PgServer {
 public:
  PgServer() = default;
  ~PgServer() { destroy(); }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // The folder of initdb and pg_ctl: Debian's newest /usr/lib/postgresql/<version>/bin, else
  // PATH's; empty when there are none.
  static std::string binDir() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(entry.path() / "bin" / "pg_ctl")) found.push_back(entry.path() / "bin");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
    });
    if (!found.empty()) return found.back().string();
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= rest.size();) {
      const std::size_t end = std::min(rest.find(':', start), rest.size());
      const std::filesystem::path dir = rest.substr(start, end - start);
      if (!dir.empty() && std::filesystem::exists(dir / "initdb") && std::filesystem::exists(dir / "pg_ctl"))
        return dir.string();
      start = end + 1;
    }
    return {};
  }

  // Creates and starts the server; false with the reason in `why`.
  bool create(std::string& why) {
    bin_ = binDir();
    if (bin_.empty()) {
      why = "no PostgreSQL server binaries (initdb, pg_ctl)";
      return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vorel-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      why = "cannot make a temporary folder";
      return false;
    }
    dir_ = pattern;
    // initdb and the server refuse to run as root: they run as the postgres user then.
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (pw == nullptr) {
        why = "running as root and there is no postgres user";
        return false;
      }
      asUser_ = "postgres";
      if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why = "cannot hand the temporary folder to postgres";
        return false;
      }
    }
    if (run({bin_ + "/initdb", "-D", data(), "-U", "postgres", "-A", "trust", "-E", "UTF8", "--locale=C",
             "-N"}) != 0) {
      why = "initdb failed: " + logText();
      return false;
    }
    {
      std::ofstream conf(data() + "/postgresql.conf", std::ios::app);
      conf << "listen_addresses = ''\n"
           << "unix_socket_directories = '" << dir_ << "'\n"
           << "port = " << kPort << "\n"
           << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
           << "max_connections = 120\n";
      // The superuser without a password, every other role with one: the password cases need it.
      std::ofstream hba(data() + "/pg_hba.conf", std::ios::trunc);
      hba << "local all postgres trust\nlocal all all scram-sha-256\n";
    }
    startWatchdog();
    if (!start()) {
      why = "the server did not start: " + logText();
      return false;
    }
    return true;
  }

  bool start() {
    return run({bin_ + "/pg_ctl", "-D", data(), "-l", dir_ + "/server.log", "-w", "-t", "30", "start"}) == 0;
  }
  bool stop() { return run({bin_ + "/pg_ctl", "-D", data(), "-m", "fast", "-w", "-t", "30", "stop"}) == 0; }

  // Stops the server and removes its folder.
  void destroy() {
    if (watchdog_ > 0) {
      ::close(watchdogPipe_);  // the watchdog sees the end and cleans up
      int status = 0;
      waitpid(watchdog_, &status, 0);
      watchdog_ = 0;
    } else if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
    dir_.clear();
  }

  const std::string& socketDir() const { return dir_; }
  static constexpr int kPort = 5432;

  std::string conninfo(const std::string& database, const std::string& user = "postgres") const {
    return "host=" + dir_ + " port=" + std::to_string(kPort) + " dbname=" + database + " user=" + user;
  }
  // The same as a URI, with the socket folder as the host parameter.
  std::string uri(const std::string& database, const std::string& userInfo = "postgres") const {
    std::string host;
    for (char c : dir_) host += c == '/' ? std::string("%2F") : std::string(1, c);
    return "postgresql://" + userInfo + "@/" + database + "?host=" + host + "&port=" + std::to_string(kPort);
  }

  // Runs statements as the superuser; the server's error, or empty.
  std::string sql(const std::string& database, const std::string& statements) const {
    PGconn* c = PQconnectdb(conninfo(database).c_str());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
      error = PQerrorMessage(c);
    } else {
      PGresult* r = PQexec(c, statements.c_str());
      if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        error = PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return error;
  }
  // The first value of a query as text, or the error prefixed by "error: ".
  std::string value(const std::string& database, const std::string& query) const {
    PGconn* c = PQconnectdb(conninfo(database).c_str());
    std::string out;
    if (PQstatus(c) != CONNECTION_OK) {
      out = std::string("error: ") + PQerrorMessage(c);
    } else {
      PGresult* r = PQexec(c, query.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        out = PQgetvalue(r, 0, 0);
      else if (PQresultStatus(r) != PGRES_TUPLES_OK)
        out = std::string("error: ") + PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return out;
  }

  // A new, empty database with a name of its own.
  std::string createDatabase() {
    const std::string name = "store_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    const std::string error = sql("postgres", "CREATE DATABASE " + name);
    return error.empty() ? name : std::string();
  }

 private:
  std::string data() const { return dir_ + "/data"; }
  std::string logText() const {
    std::ifstream in(dir_ + "/tool.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream server(dir_ + "/server.log");
    text += std::string((std::istreambuf_iterator<char>(server)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
  }

  // Runs a server tool (as postgres when we are root), its output going to tool.log.
  int run(std::vector<std::string> args) const {
    if (!asUser_.empty()) args.insert(args.begin(), {"runuser", "-u", asUser_, "--"});
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      const int log = ::open((dir_ + "/tool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
      }
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      // The tools run from a folder the postgres user may enter.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A shell that waits for the end of our pipe (our exit, however it comes) and then stops the
  // server and removes the folder.
  void startWatchdog() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string su = asUser_.empty() ? "" : "runuser -u " + asUser_ + " -- ";
    const std::string script = "read ignored; " + su + "'" + bin_ + "/pg_ctl' -D '" + data() +
                               "' -m immediate -w stop >/dev/null 2>&1; rm -rf '" + dir_ + "'";
    const pid_t pid = fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (pid == 0) {
      dup2(fds[0], STDIN_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      setsid();  // a signal to the test's process group leaves the cleanup running
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[0]);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);  // programs the tests start must not keep it open
    watchdogPipe_ = fds[1];
    watchdog_ = pid;
  }

  std::string bin_, dir_, asUser_;
  pid_t watchdog_ = 0;
  int watchdogPipe_ = -1;
  int databases_ = 0;
};

}  // namespace vorel::testing
