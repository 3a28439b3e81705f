#pragma once
#include "support/mp3frames.h"

#include <cstdint>

namespace quorvel::test {

// Files of other sound formats, each claiming far longer than a note: a decoder that took them
// would play for hours or without end.
Bytes bigEndian(std::uint64_t value, int bytes);
Bytes littleEndian(std::uint64_t value, int bytes);
// One MIDI note held for about 140 years.
Bytes midiOfYears();
// A FLAC stream header claiming 6,000 s of 44.1 kHz mono.
Bytes flacOfSilence();
// An Ogg page opening a Vorbis stream of 3,600 s.
Bytes oggOfSilence();
// 8-bit mono PCM at 1 Hz: 100,000 samples are 28 hours.
Bytes wavAtOneHertz();
Bytes aiffHeader();
Bytes vocHeader();

} // namespace quorvel::test
