#pragma once
#include <functional>

class QWidget;

namespace vorel {

// Runs `work` once, from the event loop, after `widget` has painted for the first time: a program
// that starts a reload (which may open a large store) from there shows its window first. The work
// is dropped if the widget goes before.
void runAfterFirstPaint(QWidget* widget, std::function<void()> work);

}  // namespace vorel
