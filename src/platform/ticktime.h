#pragma once
#include <chrono>
#include <optional>

namespace quorvel {

// A moment on the timers' clock: the steady clock for real timers, the virtual clock's
// milliseconds after its epoch for the manual one. The timers give it to their ticks and the sound
// engine places a tick's note from it.
using TickTime = std::chrono::steady_clock::time_point;

// The note of a timer tick: when the tick was due, and when the first tick of its chain was due (a
// strum's string 1; a tick that begins a chain of its own, such as a beat, names itself). The notes
// of one chain sound as far apart as their ticks were due, whatever comes between them.
struct TickNote {
    TickTime due;
    TickTime chain;
    // A tick that begins its chain.
    static TickNote startsChain(TickTime due) { return {due, due}; }
    bool operator==(const TickNote&) const = default;
};

// A click on the window, at `at` on the timers' clock: its note starts as soon as it can, and a
// tick that counts from the click (its string's stop timer) counts from where that note starts.
struct PressNote {
    TickTime at;
};

// When the tick whose handler runs now on this thread was due, of any clock; nothing outside a
// tick's handler.
std::optional<TickTime> tickBeingHandled();

} // namespace quorvel
