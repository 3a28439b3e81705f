#pragma once
#include "audio/sdlaudio.h"
#include "audio/streamclock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorvel::test {

// Seconds on a steady clock that the test steps itself.
inline TickTime at(double seconds)
{
    using namespace std::chrono;
    return TickTime{} + duration_cast<TickTime::duration>(duration<double>(100 + seconds));
}

// A device that mixes `rate` frames a second in buffers of the mixer's size (or `buffer`), each
// when it is due plus the lateness `late` gives it; a stall moves the rest of the stream later.
// Every buffer it mixes is counted by its stream clock, which takes the nominal rate for its start.
struct SimulatedDevice {
    static constexpr double kNominal = 44100;
    static constexpr int kBuffer = SdlAudio::kBufferFrames;

    double rate;
    std::function<double(int64_t)> late = [](int64_t) { return 0.0; };
    StreamClock clock{kNominal};
    int64_t buffers = 0;
    double stalled = 0;
    int buffer = kBuffer;

    // When a buffer is due, its lateness left out.
    double dueAt(int64_t index) const { return static_cast<double>(index * buffer) / rate + stalled; }
    // Mixes every buffer whose moment has come by `t`.
    void runUntil(double t)
    {
        for (double m; (m = dueAt(buffers) + late(buffers)) <= t; ++buffers)
            clock.mixed(buffer, at(m));
    }
    // The stream stops for `seconds` from the next buffer on.
    void stall(double seconds) { stalled += seconds; }
    // Frames by which the clock is off the device at `t`.
    double error(double t) const { return *clock.frameAt(at(t)) - (t - stalled) * rate; }
};

} // namespace quorvel::test
