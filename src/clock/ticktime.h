#pragma once
#include <chrono>

namespace quorvel {

// A moment on the timers' clock: the steady clock for real timers, the virtual clock's
// milliseconds after its epoch for the manual one. The timers give it to their ticks and the sound
// engine places a tick's note from it.
using TickTime = std::chrono::steady_clock::time_point;

} // namespace quorvel
