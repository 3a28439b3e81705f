#pragma once
#include <functional>

class QWidget;

namespace quorvel {

// Runs `then` once, just after `window`'s first frame: queued behind the paint of the window,
// its children and the flush to the screen.
void afterFirstFrame(QWidget& window, std::function<void()> then);

} // namespace quorvel
