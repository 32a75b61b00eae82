#pragma once
#include <memory>

#include "control/trend.h"
#include "qt/qt_host.h"
#include "qt/store_binding.h"
#include "qt/trend_widget.h"

namespace vorel {

// The host, the control and the store it reads, shared with every call into the control that is
// running, so that deleting the widget inside such a call leaves them alive until the outermost
// call returns.
struct TrendWidget::Core {
  explicit Core(QWidget* dpiSource);
  ~Core();
  QtHost host;
  Trend trend;
  std::shared_ptr<StoreBinding> store = std::make_shared<StoreBinding>();
};

}  // namespace vorel
