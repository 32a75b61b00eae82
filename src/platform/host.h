#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/boolean.h"
#include "platform/picture.h"

namespace vorel {

// Timers of the host's message loop; callbacks run on the control's thread.
class TimerService {
 public:
  virtual ~TimerService() = default;
  virtual int startTimer(int intervalMs, std::function<void()> callback) = 0;
  virtual void stopTimer(int id) = 0;
};

// What the control expects of the host that embeds it.
class Host {
 public:
  virtual ~Host() = default;
  // Let the host process its pending window messages once; other handlers may run nested.
  virtual void processPendingMessages() = 0;
  // A modal message box with an OK button.
  virtual void messageBox(const std::string& text) = 0;
  // The screen's twips per pixel.
  virtual float twipsPerPixelX() const = 0;
  virtual float twipsPerPixelY() const = 0;
  // The control's event NeuEinlesen(Besetzt); what the host writes back is ignored.
  virtual void neuEinlesen(Boolean& besetzt) = 0;
  // The host's image reader on a file opened by the path resolution (the descriptor stays the
  // caller's; `file` names it). Raises a RuntimeError (481 unreadable) on failure.
  virtual PicturePtr loadPicture(const std::string& file, int descriptor) = 0;
  // Something visible changed (a drawing, a child control); a screen host repaints later.
  virtual void invalidate() {}
};

}  // namespace vorel
