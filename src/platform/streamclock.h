#pragma once
#include "platform/timers.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quorvel {

// Where the mixer stands in its output stream, kept from the buffers it mixes. The moments at
// which buffers are mixed jitter with thread scheduling, so they feed a delay-locked loop (a
// second-order loop that tracks both the phase and the real rate of the device) rather than
// being taken as they come: one late buffer moves the estimate by a fraction of its lateness.
//
// `mixed` is called on the mixer's thread, everything else on any thread.
class StreamClock {
public:
    explicit StreamClock(double nominalRate) : nominalRate_(nominalRate) {}

    // A buffer of `frames` frames, the one after all counted so far, was mixed at `at`.
    void mixed(int frames, TickTime at);
    // Frames mixed so far: the next buffer the mixer mixes begins at this frame.
    int64_t frames() const { return frames_.load(std::memory_order_acquire); }
    // The stream frame the mixer is at when the steady clock reads `at`; nothing until the loop
    // has followed enough buffers to be trusted.
    std::optional<double> frameAt(TickTime at) const;
    // Frames per second of the steady clock, as the loop estimates them; the nominal rate before.
    double rate() const;

    // Buffers followed before frameAt answers.
    static constexpr int kLockBuffers = 8;

private:
    mutable std::mutex mutex_;
    const double nominalRate_;
    std::atomic<int64_t> frames_{0};
    int buffers_ = 0;
    TickTime origin_{};
    // Seconds after origin_: the smoothed moment the current buffer was mixed, the predicted
    // moment of the next one, and the smoothed period of one buffer.
    double t0_ = 0, t1_ = 0, period_ = 0;
    double second_ = 0; // when the second buffer was mixed
    int64_t first_ = 0; // the current buffer's first frame
    int size_ = 0;      // and its frames
    int offBuffers_ = 0; // buffers in a row far from where they were expected
    int oneSided_ = 0;   // buffers in a row off on one side (negative: early), beyond the jitter
};

} // namespace quorvel
