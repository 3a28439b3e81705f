#pragma once
#include "support/mp3frames.h"

#include <cstdint>
#include <optional>

namespace quorvel::test {

// A note as the lame tool and ffmpeg write one by default (LAME's own choice of bit rate, joint
// stereo or mono), encoded by LAME's library at test time: a tone of `samples` samples a channel.
struct LameNote {
    int rate = 44100;
    int channels = 1;
    std::uint64_t samples = 88200;
    bool infoFrame = true; // the Info frame with LAME's delay and padding, as written by default
};
Bytes lameNote(const LameNote& note);

// What a careless tagger or a damaged copy may leave in a LAME note's Info frame: the frames it
// counts, and the encoder's delay and padding (12 bits each); each as LAME wrote it where not given.
struct InfoEdit {
    std::optional<std::uint32_t> frames;
    std::optional<std::uint32_t> delay;
    std::optional<std::uint32_t> padding;
};
Bytes infoEdited(Bytes note, const InfoEdit& edit);

} // namespace quorvel::test
