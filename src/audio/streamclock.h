#pragma once
#include "platform/ticktime.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace quorvel {

// Where the mixer stands in its output stream, kept from the buffers it mixes. The moments at
// which buffers are mixed jitter with thread scheduling, so they feed a delay-locked loop (a
// second-order loop that tracks both the phase and the pace of the device) rather than being
// taken as they come: one late buffer moves the estimate by a fraction of its lateness.
//
// It maps a moment to a frame for the first note of a chain only; the notes chained to it are
// placed in frames at the opened rate, which is what a listener hears. The pace it tracks matters
// on a driver that paces itself by sleeping (SDL's disk and dummy drivers), whose frames run per
// cents off the steady clock: there a first note still lands one latency after its tick.
//
// After the stream stalled (a stopped process, a sound server that ran dry) the loop finds the
// stream's phase again at the pace it had: a device's pace does not change across a stall, while
// the buffers right after one come in a burst that refills the device.
//
// The loop counts in buffers, and takes every buffer to hold as many frames as the one before, as
// SDL2 keeps them for the life of a device.
//
// Only the audio thread uses the loop (it places the notes of ticks itself); other threads read
// just the count of frames mixed.
class StreamClock {
public:
    explicit StreamClock(double nominalRate) : nominalRate_(nominalRate) {}

    // A buffer of `frames` frames, the one after all counted so far, was mixed at `at`.
    void mixed(int frames, TickTime at);
    // Frames mixed so far: the next buffer the mixer mixes begins at this frame. Any thread.
    int64_t frames() const { return frames_.load(std::memory_order_acquire); }
    // Whether the next buffer, mixed at `at`, comes about where the loop expects it: not when the
    // stream stalled before it (a stopped process, a sound server that stopped asking for
    // buffers), which the loop finds only from that buffer on, while its answers run on.
    bool expects(TickTime at) const;
    // The stream frame the mixer is at when the steady clock reads `at`; nothing until the loop
    // has followed enough buffers to be trusted, and nothing while it finds the stream again after
    // a stall. Beyond the next buffer's predicted moment it runs on at the loop's pace, not at the
    // slope the last buffer's correction gave.
    std::optional<double> frameAt(TickTime at) const;
    // Frames per second of the steady clock, as the loop reads the device's pace.
    double rate() const;
    // The frames per second the device was opened at, which a sound card or server plays.
    double nominalRate() const { return nominalRate_; }

    // Buffers followed before frameAt answers.
    static constexpr int kLockBuffers = 8;

private:
    struct State {
        int64_t buffers = 0;
        TickTime origin{};
        // Seconds after origin: the smoothed moment the current buffer was mixed, the predicted
        // moment of the next one, and the smoothed period of one buffer (of the current one's size).
        double t0 = 0, t1 = 0, period = 0;
        int64_t first = 0; // the current buffer's first frame
        int64_t size = 0;  // and its frames
    };

    const double nominalRate_;
    std::atomic<int64_t> frames_{0};
    // The mixer's thread alone works on these.
    State loop_;
    double second_ = 0; // when the second buffer was mixed
    double locked_ = 0; // when the loop locked, kLockBuffers buffers in
    int offBuffers_ = 0; // buffers in a row far from where they were expected
    // Finding the stream again after a stall: where its buffers lie on a line at the loop's pace,
    // as the moment the frame `first` would have been mixed, averaged over the buffers once the
    // burst that follows a stall is over.
    struct Relock {
        bool on = false;
        double from = 0; // seconds after origin, when the stall ended
        int64_t first = 0;
        int buffers = 0;
        double last = 0; // the latest buffer's moment on the line
        double sum = 0;  // and the sum of those averaged
        int summed = 0;
    };
    Relock relock_;

    // Seconds from frame `first` to frame `frame` at the loop's pace.
    double secondsBetween(int64_t first, int64_t frame) const;
    // Begins to find the stream again from the buffer at `t` (seconds after origin).
    void startRelock(double t, int64_t first);
    // A buffer while it does; true once it has found it.
    bool followRelock(double t, int64_t first);
};

} // namespace quorvel
