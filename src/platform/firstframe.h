#pragma once
#include <functional>

class QWidget;

namespace quorvel {

// Runs `then` once, just after `window`'s first frame: queued behind the paint of the window,
// its children and the flush to the screen. Several run in the order they were asked for, so
// what times the frame can come before the work that waits for it.
void afterFirstFrame(QWidget& window, std::function<void()> then);

} // namespace quorvel
