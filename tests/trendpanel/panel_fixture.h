#pragma once
// The panel's window in the test process, on a store recorded for the test.
#include <QComboBox>
#include <QLabel>
#include <memory>

#include "panel_window.h"
#include "qt/qt_fixture.h"
#include "settings_panel.h"

namespace vorel::qttest {

class PanelFixture : public QtFixture {
 protected:
  // A window on the fixture's store, loaded; `setup` as a test wants it.
  PanelWindow& open(PanelSetup setup = {}) {
    setup.fitScreen = false;
    if (setup.storeName.isEmpty()) setup.storeName = store;
    window = std::make_unique<PanelWindow>(setup);
    window->show();
    window->applyAndStart();
    EXPECT_TRUE(waitFor([&] { return !window->trend()->busy(); }, 20000));
    return *window;
  }
  template <class T>
  T* child(const char* name) const {
    return window->findChild<T*>(QLatin1String(name));
  }
  QString badge() const { return window->badge()->text(); }

  void SetUp() override {
    store = storeOrSkip();
    if (store.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";
    registerComponents(store);
  }
  void TearDown() override { window.reset(); }

  QString store;
  std::unique_ptr<PanelWindow> window;
};

}  // namespace vorel::qttest
