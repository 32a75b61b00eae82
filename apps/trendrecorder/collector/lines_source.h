#pragma once
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "source.h"

namespace trendrecorder::collector {

// JSON lines, one object a line, from standard input or from a program the collector starts and
// supervises: restarted with back-off when it ends, its standard error in the collector's log.
// `firstLine`, when not empty, goes to the program's standard input at each start, which then
// stays open; the program is expected to end when it closes.
class LinesSource : public Source {
 public:
  LinesSource(std::vector<std::string> command, std::string firstLine, std::string name);
  ~LinesSource() override;
  void start(EventQueue& queue) override;
  void stop() override;

 private:
  struct Program;

  void run();
  void readStandardInput();
  // False where no pipes can be made; a program that cannot be started is logged, its pid negative.
  bool startProgram(Program& program);
  // Feeds the program its first line, reads its output until it ends, and answers its wait status.
  int superviseProgram(Program& program);
  void reportEnded(int status);
  // Answers true when `program` (-1: none) ended while its output stayed open; `status` then holds
  // how it ended.
  bool readStream(int fd, pid_t program, int& status);

  std::vector<std::string> command_;
  std::string firstLine_;
  std::string name_;
  EventQueue* queue_ = nullptr;
  std::atomic<bool> stopping_{false};
  int wakeRead_ = -1, wakeWrite_ = -1;  // stop() writes here to end a blocked read
  std::thread thread_;
};

// The line the OPC UA bridge reads on its standard input: its whole configuration, secrets
// included, so that none of them stands on a command line or in the environment.
std::string opcuaBridgeRequest(const Config& config);
// The bridge's command: the configured one, or node with the bridge of this installation.
std::vector<std::string> opcuaBridgeCommand(const Config& config, const std::string& program);

}  // namespace trendrecorder::collector
