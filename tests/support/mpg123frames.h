#pragma once
#include "support/mp3frames.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace quorvel::test {

// What mpg123 itself, linked here and used as a player would by default (gapless, its own handling
// of tags), decodes a note to, read from its first byte through a seekable reader. Independent of
// the program's check and decoder, which load mpg123 by name and start past the tags.
// Decoded as signed 16-bit samples.
struct Mpg123Decoded {
    std::uint64_t samples = 0; // per channel
    std::set<long> rates;      // Hz
    std::map<long, std::uint64_t> samplesAt; // per channel, at each rate
    int channels = 0;          // of the first format
    bool failed = false;       // mpg123 ended with an error, not at the end of the stream
    std::vector<std::int16_t> pcm; // with `keep`: the samples of the first format, channels interleaved
};
Mpg123Decoded mpg123Decoded(const Bytes& bytes, bool keep = false);

// Where mpg123, reading as above, finds each frame it parses, from the first byte.
std::vector<std::uint64_t> mpg123FrameOffsets(const Bytes& bytes);

} // namespace quorvel::test
