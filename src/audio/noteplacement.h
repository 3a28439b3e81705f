#pragma once
#include "clock/ticktime.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvel {

class StreamClock;

// Where in the output stream the note of a timer tick starts. Notes of ticks due close together
// (a strum's strings) make a chain: the stream clock places only its first note, one fixed
// latency after its tick was due, and every note after it starts as many frames after the one
// before as its tick was due after that one's, at the rate the device was opened at: what a
// listener hears between two strings is a count of frames, on every device. A note whose frame
// the stream has passed (its tick or its note came late) starts as soon as it can, and the notes
// of the ticks after it keep their distance from it. Pure arithmetic on a clock and frame
// numbers, so it is tested on a timeline the test steps itself; the audio thread alone uses it.
class NotePlacement {
public:
    // Ticks due at most this long after the one before continue its chain: a strum's strings come
    // 60 ms apart. A progression's beats, 100 ms apart at the fastest, are each placed on their
    // own tick: a chain runs at the opened rate, and a driver that paces itself by sleeping runs
    // per cents off it, which over a progression would drift its beats off their ticks.
    static constexpr std::chrono::milliseconds kChain{80};
    // The notes of one tick (a beat's strings) start together, also one that reaches the mixer
    // after the stream has passed the others' start by up to this (the window's thread was held up
    // between them): it starts there too, its first moments left out, rather than apart from them.
    static constexpr std::chrono::milliseconds kTogether{25};

    explicit NotePlacement(std::chrono::milliseconds latency) : latency_(latency) {}

    // The stream frame for the note of a tick due at `due`, taken by the buffer that begins at
    // frame `next` and is mixed at `now`. A chain's first note is placed where the clock puts its
    // moment, or, until the clock is trusted (and when the stream stalled before this buffer), as
    // far ahead of `next` as its moment is ahead of `now`. A later tick's note never comes before
    // an earlier one's. Before `next` only for a note of the same tick as the one before, which
    // started then.
    double frameFor(const StreamClock& clock, TickTime due, int64_t next, TickTime now);
    // The first frame the note plays: the frame above, or as soon as it can when the stream is
    // past that, and never more than `mostLead` ahead of the stream.
    int64_t start(const StreamClock& clock, TickTime due, int64_t next, TickTime now, int64_t mostLead);

    // How many frames into the stream from `next`, where the next buffer the mixer fills begins,
    // a note placed at frame `at` waits before it starts: none when the stream is already past it
    // (the note starts as soon as it can) or when it has no frame, and never more than `mostLead`.
    static int64_t lead(std::optional<double> at, int64_t next, int64_t mostLead);

private:
    struct Placed {
        TickTime due;
        double frame;
    };
    std::chrono::milliseconds latency_;
    std::optional<Placed> last_;
};

} // namespace quorvel
