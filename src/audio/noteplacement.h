#pragma once
#include "clock/ticktime.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace quorvel {

class StreamClock;

// Where in the output stream the note of a timer tick starts: one fixed latency after the tick
// was due, as the stream clock reads that moment, and kept in step with the notes placed just
// before it. A note whose moment the stream has passed (its tick or its note came late) starts as
// soon as it can, and the notes of the ticks after it keep their distance from it, never coming
// sooner: a strum whose notes come late, or partly late, is still a strum. Pure arithmetic on a
// clock and frame numbers, so it is tested on a timeline the test steps itself; the audio thread
// alone uses it.
class NotePlacement {
public:
    // Notes of ticks due close together are placed from one another at the device's rate of
    // frames, and bend towards the clock's own answer by at most this share of the time between
    // them: the clock follows every stall of the device a little, and that must not reach the gaps
    // between notes. Further away than the reach a note takes the clock's answer; so it does when
    // that answer is later than the chain by more than the slack, unless the note before came later
    // than its own moment by more than the slack (it was late, and the notes after it keep their
    // distance from it). The slack is wider than the few milliseconds by which a clock that has
    // just found a sound server's stream still swings.
    static constexpr double kBend = 0.001;
    static constexpr std::chrono::milliseconds kReach{500};
    static constexpr std::chrono::milliseconds kSlack{10};
    // The notes of one tick (a beat's strings) start together, also one that reaches the mixer
    // after the stream has passed the others' start by up to this (the window's thread was held up
    // between them): it starts there too, its first moments left out, rather than apart from them.
    static constexpr std::chrono::milliseconds kTogether{25};

    explicit NotePlacement(std::chrono::milliseconds latency) : latency_(latency) {}

    // The stream frame for the note of a tick due at `due` when the next buffer the mixer fills,
    // mixed at `now`, begins at `next`; notes are placed up to `mostLead` frames ahead of it. Until
    // the clock is trusted a note is placed as far ahead of `next` as its moment is ahead of `now`,
    // and counts as late. Whatever the clock says meanwhile, a later tick's note never comes before
    // an earlier one's. Before `next` only for a note of the same tick as the one before, which
    // started then.
    double frameFor(const StreamClock& clock, TickTime due, int64_t next, TickTime now,
                    int64_t mostLead = std::numeric_limits<int64_t>::max() / 2);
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
        bool late; // later than its own moment, or placed with no clock to tell it
    };
    std::chrono::milliseconds latency_;
    std::optional<Placed> last_;
};

} // namespace quorvel
