#pragma once
// Shared helpers of the shift-store tests: a scratch directory, a hand-driven timer service and
// reading through the component as the control does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foreign_store.h"
#include "platform/components.h"
#include "platform/registry.h"
#include "shiftstore/shift_store.h"
#include "support/file_bytes.h"
#include "support/manual_timers.h"

namespace vorel::testing {

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shiftstore-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    store = (dir / "store.db").string();
    ComponentRegistry::current().clear();
  }
  ~StoreTest() override {
    ComponentRegistry::current().clear();
    closeShiftStoreConnections();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::shared_ptr<Datenquelle> createSource(const std::string& file) {
    registerShiftStore(file, timers);
    return ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
  }
  std::shared_ptr<Datenquelle> createSource() { return createSource(store); }

  // The reply to one item, through a fresh instance as the control's item request makes it.
  Variant read(const std::string& item) {
    Variant v;
    createSource()->Lesen(item, v, 2000, 0);
    return v;
  }
  const Variant& cell(const Variant& reply, int column, int row) { return reply.array().at(column, row); }

  std::filesystem::path dir;
  std::string store;
  ManualTimers timers;
};

// Makes `file` an empty store of the layout (1 or 2), so that the writers keep to it.
inline void makeEmptyStore(const std::string& file, int layout) {
  if (layout == 1) {
    runSql(file, kDocumentedSchema);
  } else {
    ShiftStoreWriter{file};
  }
}

// A store test run once for each layout; `store` starts as an empty store of that layout.
class LayoutTest : public StoreTest, public ::testing::WithParamInterface<int> {
 protected:
  LayoutTest() { makeEmptyStore(store, GetParam()); }
  int layout() const { return GetParam(); }
};

inline std::string layoutName(const ::testing::TestParamInfo<int>& info) {
  return "Layout" + std::to_string(info.param);
}

}  // namespace vorel::testing
