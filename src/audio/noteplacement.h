#pragma once
#include "platform/ticktime.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

class StreamClock;

// Where in the output stream the note of a timer tick starts. A tick's note says which chain it
// belongs to (a strum's strings make one): the stream clock places only a chain's first note, one
// fixed latency after its tick was due, and every note after it starts as many frames after the
// chain's note before as its tick was due after that one's, at the rate the device was opened at.
// What a listener hears between two strings is a count of frames, on every device, also across a
// string that played nothing. A note whose frame the stream has passed (its tick or its note came
// late) starts as soon as it can, and the notes of its chain after it keep their distance from it.
// Pure arithmetic on a clock and frame numbers, so it is tested on a timeline the test steps
// itself; the audio thread alone uses it.
class NotePlacement {
public:
    // The notes of one tick (a beat's strings) start together, also one that reaches the mixer
    // after the stream has passed the others' start by up to this (the window's thread was held up
    // between them): it starts there too, its first moments left out, rather than apart from them.
    static constexpr std::chrono::milliseconds kTogether{25};
    // Chains followed at once, each by its latest note: a strum's strings run on while the next
    // strum or a progression's beats (each beat a chain of its own) begin. The chain whose note
    // was placed longest ago gives way.
    static constexpr size_t kChains = 8;

    explicit NotePlacement(std::chrono::milliseconds latency) : latency_(latency) {}

    // The stream frame for the note of `tick`, taken by the buffer that begins at frame `next` and
    // is mixed at `now`. A chain's first note is placed where the clock puts its moment, or, until
    // the clock is trusted (and when the stream stalled before this buffer), as far ahead of `next`
    // as its moment is ahead of `now`, and never before the note placed last when that one's tick
    // was due earlier. Before `next` only for a note of the same tick as its chain's note before,
    // which started then.
    double frameFor(const StreamClock& clock, TickNote tick, int64_t next, TickTime now);
    // The first frame the note plays: the frame above, or as soon as it can when the stream is
    // past that, and never more than `mostLead` ahead of the stream.
    int64_t start(const StreamClock& clock, TickNote tick, int64_t next, TickTime now, int64_t mostLead);

    // A halt takes effect at its tick's frame, found as a note's is, so that what sounds before it
    // keeps the timeline of the ticks around it: a halt that counts from an earlier moment whose
    // chain is followed (a click's stop timer) as far after the chain's latest note as its moment
    // is after that note's tick; otherwise, when a tick's note was placed at most this long
    // before its moment (a second press during a strum), as far after that note; otherwise where
    // the clock puts its moment, as a chain's first note.
    static constexpr std::chrono::milliseconds kHaltReach{300};

    // A click's note started at once at `frame`: the ticks of the chain that begins at `pressed`
    // (its string's stop timer) count from there.
    void pressed(TickTime pressed, int64_t frame);
    // The first frame a halt of `tick` takes effect at, taken by the buffer that begins at `next`
    // and is mixed at `now`, as told above: at `next` when the stream is past it, and never more
    // than `mostLead` ahead of the stream. A halt starts no chain.
    int64_t halt(const StreamClock& clock, TickNote tick, int64_t next, TickTime now, int64_t mostLead);

    // How many frames into the stream from `next`, where the next buffer the mixer fills begins,
    // a note placed at frame `at` waits before it starts: none when the stream is already past it
    // (the note starts as soon as it can) or when it has no frame, and never more than `mostLead`.
    static int64_t lead(std::optional<double> at, int64_t next, int64_t mostLead);

private:
    struct Placed {
        TickNote tick{};
        double frame = 0;
        uint64_t serial = 0; // notes placed up to this one; none placed yet: 0
        bool pressed = false; // a click's note, started at once
    };
    // The latest note of `chain`, or null when none is followed.
    Placed* latestOf(TickTime chain);
    // Where a new chain's notes are followed: a place no chain holds, or the one whose note was
    // placed longest ago.
    Placed& freshPlace();
    // The note placed last, of any chain; null before the first.
    const Placed* last() const;
    // The tick's note placed last; null before the first.
    const Placed* lastOfATick() const;
    // Where a chain's first note of `tick` belongs: where the clock puts its moment, or, without
    // a clock to tell, as far ahead of `next` as the moment is ahead of `now`.
    double ownFrame(const StreamClock& clock, TickNote tick, int64_t next, TickTime now) const;

    std::chrono::milliseconds latency_;
    std::array<Placed, kChains> chains_{};
    uint64_t placed_ = 0;
};

} // namespace quorvel
