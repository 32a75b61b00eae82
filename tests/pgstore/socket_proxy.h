#pragma once
// A relay between a client and the server's Unix socket that can fail the way a network does:
// the client loses its connection while the server keeps the session, a commit reaches the
// server and its answer never comes back, or every session stalls after a little of it.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorel::testing {

class SocketProxy {
 public:
  // Listens at <dir()>/.s.PGSQL.<port> and passes everything to <serverDir>/.s.PGSQL.<port>.
  SocketProxy(const std::string& serverDir, int port)
      : target_(serverDir + "/.s.PGSQL." + std::to_string(port)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorel-proxy-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressOf(dir_ + "/.s.PGSQL." + std::to_string(port));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      ::close(listener_);
      listener_ = -1;
    }
    if (listener_ >= 0) relay_ = std::thread([this] { run(); });
  }
  ~SocketProxy() {
    stop_ = true;
    if (relay_.joinable()) relay_.join();
    for (Pair& p : pairs_) {
      if (p.client >= 0) ::close(p.client);
      if (p.server >= 0) ::close(p.server);
    }
    if (listener_ >= 0) ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool listening() const { return listener_ >= 0; }
  const std::string& dir() const { return dir_; }

  // Closes the clients' ends now; the server's ends stay open, as after a network that dropped.
  void dropClients() { request(Drop::All); }
  // The next client message that holds a COMMIT reaches the server; then that client's end is
  // closed, so the server's answer never comes back.
  void dropAfterNextCommit() { request(Drop::AfterCommit); }
  // Every session, those open and those to come, passes this many bytes of the server's answers
  // and then holds them back, its sockets open; 0 passes everything again.
  void stallEachSessionAfter(std::size_t bytes) { stallAfter_ = bytes; }

 private:
  enum class Drop { None, All, AfterCommit };
  struct Pair {
    int client, server;
    std::size_t passed = 0;  // bytes of the server's answers passed to the client
  };

  static sockaddr_un addressOf(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
  }
  // Waits (bounded) until the relay has taken the request: a dropped client is dropped on return.
  void request(Drop d) {
    pending_ = d;
    for (int i = 0; i < 5000 && pending_ == Drop::All; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void closeClient(Pair& p) {
    if (p.client >= 0) ::close(p.client);
    p.client = -1;
  }

  void run() {
    char buffer[65536];
    while (!stop_) {
      if (pending_ == Drop::All) {
        for (Pair& p : pairs_) closeClient(p);
        pending_ = Drop::None;
      }
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      const std::size_t stallAfter = stallAfter_;
      for (const Pair& p : pairs_) {
        const bool held = stallAfter > 0 && p.passed >= stallAfter;
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({held ? -1 : p.server, POLLIN, 0});  // a negative descriptor is not polled
      }
      if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = addressOf(target_);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
          pairs_.push_back({client, server, 0});
        } else {
          ::close(client);
          ::close(server);
        }
        continue;  // the set of descriptors changed
      }
      for (std::size_t i = 0; i < pairs_.size(); ++i) {
        Pair& p = pairs_[i];
        const pollfd& fromClient = fds[1 + 2 * i];
        const pollfd& fromServer = fds[2 + 2 * i];
        if (p.client >= 0 && fromClient.revents != 0) {
          const ssize_t n = ::read(p.client, buffer, sizeof buffer);
          if (n <= 0) {
            closeClient(p);
            // A held session whose client gave up ends on the server too.
            if (stallAfter > 0 && p.passed >= stallAfter && p.server >= 0) {
              ::close(p.server);
              p.server = -1;
            }
          } else {
            (void)!::send(p.server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            if (pending_ == Drop::AfterCommit &&
                std::string_view(buffer, static_cast<std::size_t>(n)).find("COMMIT") !=
                    std::string_view::npos) {
              pending_ = Drop::None;
              closeClient(p);
            }
          }
        }
        if (p.server >= 0 && fromServer.revents != 0) {
          const ssize_t n = ::read(p.server, buffer, sizeof buffer);
          if (n <= 0) {
            ::close(p.server);
            p.server = -1;
            closeClient(p);
          } else if (p.client >= 0) {
            (void)!::send(p.client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            p.passed += static_cast<std::size_t>(n);
          }
        }
      }
      std::erase_if(pairs_, [](const Pair& p) { return p.client < 0 && p.server < 0; });
    }
  }

  std::string target_, dir_;
  int listener_ = -1;
  std::vector<Pair> pairs_;
  std::atomic<Drop> pending_{Drop::None};
  std::atomic<std::size_t> stallAfter_{0};
  std::atomic<bool> stop_{false};
  std::thread relay_;
};

}  // namespace vorel::testing
