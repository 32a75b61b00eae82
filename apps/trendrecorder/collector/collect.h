#pragma once
#include <string>

// `trendrecorder collect`: records a real machine's values into a store until a stop signal.
namespace trendrecorder::collector {

struct CollectOptions {
  std::string store;
  std::string config;
  double clockOffsetS = 0;  // added to the system clock: shift changes testable in seconds
  std::string program;      // argv[0], to find the OPC UA bridge of this installation
};

// Exit status: 0 after a clean stop, 1 when the store or the configuration is refused.
int collect(const CollectOptions& options);

}  // namespace trendrecorder::collector
