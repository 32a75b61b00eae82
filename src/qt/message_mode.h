#pragma once

namespace vorel {

// Where a Qt host sends the control's messages.
enum class MessageMode {
  Modal,   // a modal QMessageBox, as on an operator panel
  Record,  // kept in the host's messages only: for tests and offscreen rendering
};

}  // namespace vorel
