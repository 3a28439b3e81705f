#pragma once
#include "support/mp3frames.h"

#include <cstdint>
#include <set>

namespace quorvel::test {

// What mpg123 itself, linked here and used as a player would by default (gapless, its own handling
// of tags), decodes a note to, read from its first byte through a seekable reader. Independent of
// the program's check and decoder, which load mpg123 by name and start past the tags.
struct Mpg123Decoded {
    std::uint64_t samples = 0; // per channel
    std::set<long> rates;      // Hz
    bool failed = false;       // mpg123 ended with an error, not at the end of the stream
};
Mpg123Decoded mpg123Decoded(const Bytes& bytes);

} // namespace quorvel::test
