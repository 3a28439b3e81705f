#pragma once
#include "support/mp3frames.h"

#include <cstdint>
#include <set>

namespace quorvel::test {

// The frames mpg123 itself finds in a note, parsing it frame by frame without decoding, through a
// seekable reader as the decoder reads it.
struct Mpg123Frames {
    size_t frames = 0;
    std::uint64_t samples = 0; // per channel
    std::set<long> rates;      // Hz
};
Mpg123Frames mpg123Frames(const Bytes& bytes);

} // namespace quorvel::test
