#pragma once
#include "clock/ticktime.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace quorvel {

// Where the mixer stands in its output stream, kept from the buffers it mixes. The moments at
// which buffers are mixed jitter with thread scheduling, so they feed a delay-locked loop (a
// second-order loop that tracks both the phase and the real rate of the device) rather than
// being taken as they come: one late buffer moves the estimate by a fraction of its lateness.
//
// After the stream stalled (a stopped process, a sound server that ran dry) the loop finds the
// stream's phase again, keeping the rate it measured before: a device's rate does not change
// across a stall, while the buffers right after one come in a burst that refills the device.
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
    // The stream frame the mixer is at when the steady clock reads `at`; nothing until the loop
    // has followed enough buffers to be trusted, and nothing while it finds the stream again after
    // a stall. Beyond the next buffer's predicted moment it runs on at the loop's rate, not at the
    // slope the last buffer's correction gave.
    std::optional<double> frameAt(TickTime at) const;
    // Frames per second of the steady clock, read over a second or more of buffers; the nominal
    // rate until there is such a second. Across a stall, the rate read before it.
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
        // moment of the next one, and the smoothed period of one buffer.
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
    int oneSided_ = 0;   // buffers in a row off on one side (negative: early), beyond the jitter
    // Where the loop put buffers a while ago, to read the rate over seconds: the older one and the
    // one that takes its place.
    struct Anchor {
        double t = 0;
        int64_t frame = 0;
    };
    Anchor base_, mid_;
    // Finding the stream again after a stall: where its buffers lie on a line at the kept rate,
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
    double kept_ = 0; // the rate before the latest stall, until the buffers since tell it again

    // Begins to find the stream again from the buffer at `t` (seconds after origin).
    void startRelock(double t, int64_t first);
    // A buffer while it does; true once it has found it.
    bool followRelock(double t, int64_t first);
};

} // namespace quorvel
