#pragma once
#include "audio/sdlaudio.h"
#include "audio/streamclock.h"
#include "audio/voicemixer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel::test {

// Seconds on a steady clock that the test steps itself.
inline TickTime at(double seconds)
{
    using namespace std::chrono;
    return TickTime{} + duration_cast<TickTime::duration>(duration<double>(100 + seconds));
}

// A device that mixes `rate` frames a second in buffers of the mixer's size (or `buffer`), each
// when it is due plus the lateness `late` gives it; a stall moves the rest of the stream later. A
// host stall holds the mixing thread (and every other) for a while: the buffers due meanwhile are
// mixed one after another at its end, and the stream does not move, as a sound server holding
// enough ahead plays on.
// Every buffer it mixes is counted by its stream clock, which takes the nominal rate for its start,
// and, when it has one, mixed by a mixer at the moment it is due, as the audio callback mixes it.
struct SimulatedDevice {
    static constexpr double kNominal = 44100;
    static constexpr int kBuffer = SdlAudio::kBufferFrames;

    double rate;
    std::function<double(int64_t)> late = [](int64_t) { return 0.0; };
    StreamClock clock{kNominal};
    int64_t buffers = 0;
    double stalled = 0;
    int buffer = kBuffer;

    struct HostStall {
        double from, length;
    };
    std::vector<HostStall> hostStalls{};
    VoiceMixer* mixer = nullptr;
    std::vector<int16_t> out{};
    // When set, every buffer the mixer mixes is added to it.
    std::vector<int16_t>* recording = nullptr;

    // When a buffer is due, its lateness left out.
    double dueAt(int64_t index) const { return static_cast<double>(index * buffer) / rate + stalled; }
    // When a thread that was to run at `t` runs: at the end of a host stall it falls in, the
    // buffers it holds a few microseconds apart in their order.
    double held(double t, int64_t order = 0) const
    {
        for (const HostStall& s : hostStalls)
            if (t >= s.from && t < s.from + s.length)
                return s.from + s.length + 1e-5 * static_cast<double>(order % 64);
        return t;
    }
    // When buffer `index` is mixed.
    double mixedAt(int64_t index) const { return held(dueAt(index) + late(index), index); }
    // Mixes the next buffer, at its moment.
    void mixNext()
    {
        const double m = mixedAt(buffers++);
        clock.mixed(buffer, at(m));
        if (mixer) {
            out.resize(static_cast<size_t>(buffer * VoiceMixer::kChannels));
            mixer->mix(out.data(), buffer, at(m));
            if (recording)
                recording->insert(recording->end(), out.begin(), out.end());
        }
    }
    // Mixes every buffer whose moment has come by `t`.
    void runUntil(double t)
    {
        while (mixedAt(buffers) <= t)
            mixNext();
    }
    // The stream stops for `seconds` from the next buffer on.
    void stall(double seconds) { stalled += seconds; }
    // Frames by which the clock is off the device at `t`.
    double error(double t) const { return *clock.frameAt(at(t)) - (t - stalled) * rate; }
};

} // namespace quorvel::test
