#pragma once
#include <string>

namespace trendrecorder {

// `trendrecorder migrate --store FILE`: converts a layout-1 store to layout 2. Answers the exit
// status; refuses a store a live recorder holds.
int migrateStore(const std::string& storeFile);

}  // namespace trendrecorder
