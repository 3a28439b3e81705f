#pragma once
// Clicks on the neck, as a user's mouse makes them, and how soon their notes were mixed and heard.
#include "benchcommon.h"

#include <cstdint>
#include <vector>

namespace quorvel::bench {

// A click on the neck and the first frame of its note in the mixed stream (counted from the
// stream's first captured frame).
struct Click {
    Clock::time_point at;
    int64_t frame = 0;
};

// Clicks on fret zones of the neck, as a user's mouse does. A few frets, clicked round after
// round: the first round decodes their notes, which is left out.
std::vector<Click> clickTheNeck(Program& p, const test::MixedStream& stream);

// The ms from each click to the moment the mixer mixed the buffer its note starts in.
std::vector<double> clicksMixed(const std::vector<Click>& clicks, const test::MixedStream& stream);

// What the null sink played of the clicks, on the system's clock: from each click to its note's
// first frame played, and what the server held of the stream over the 300 ms after it, buffer by
// buffer: from the moment the mixer mixed a buffer to the moment the sink played its first frame,
// so a stall of the mixer shorter than that leaves no gap.
struct ClicksHeard {
    std::vector<double> heard, held;
};
// `played`: what the sink played, channels averaged, from the moment `began`; the mixer's buffers
// hold `bufferFrames` frames each.
ClicksHeard clicksHeard(const std::vector<Click>& clicks, const test::MixedStream& stream,
                        const std::vector<float>& played, Clock::time_point began, int bufferFrames);

} // namespace quorvel::bench
