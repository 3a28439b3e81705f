#pragma once
#include "audio/notefilecheck.h"

#include <SDL_audio.h>

#include <atomic>
#include <string>
#include <vector>

namespace quorvel {

// The samples the mixer plays: its sample format, channels and frames a second.
struct MixFormat {
    SDL_AudioFormat format = AUDIO_S16SYS;
    int channels = 2;
    int rate = 44100;
};

// Whether the decoder's library can be loaded from `file` with every function decodeNote uses;
// false with the reason (the file, or the first function it lacks). decodeNote loads the one the
// build names, once.
bool loadsMpg123(const std::string& file, std::string& why);

// Decodes a whole MP3 note into `format`, appending its samples to `samples` (which may already
// hold silence in front). It decodes as the mixer's own chunk loader does (mpg123, then SDL's
// converter), but takes no lock of the mixer: that loader holds the audio device's lock while it
// decodes, so the mixer's thread and every player would wait for it. Safe on any thread; false
// with the reason in `why`, also when `stop` was set meanwhile. A note that fails measureMp3 is
// refused undecoded, and no note decodes to more than its frames were counted to hold.
bool decodeNote(const std::vector<unsigned char>& bytes, const MixFormat& format, std::vector<Uint8>& samples,
                std::string& why, const std::atomic<bool>* stop = nullptr);

// As decodeNote, for bytes whose frames were counted as `counted`: mpg123 decodes at most that
// many samples and one frame more, all at the counted sample rate, or the note is refused with
// nothing added to `samples`. Whatever the header walk missed, it cannot make a note longer.
bool decodeCountedNote(const std::vector<unsigned char>& bytes, const Mp3Length& counted, const MixFormat& format,
                       std::vector<Uint8>& samples, std::string& why, const std::atomic<bool>* stop = nullptr);

} // namespace quorvel
