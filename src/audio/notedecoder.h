#pragma once
#include "audio/mp3length.h"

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

// Whether the decoder's library can be loaded from `file` with every function the note check and
// decodeNote use; false with the reason (the file, or the first function it lacks). They load the
// one the build names, once: NoteDecoder.ItsLibraryLoadsWithEveryFunctionOrSaysWhatIsMissing
// tries other files through this, which no process of the program would load.
bool loadsMpg123(const std::string& file, std::string& why);

// Decodes an MP3 note into `format`, appending its samples to `samples`: mpg123 decodes it, SDL's
// converter brings it to the mixer's format. The note is checked first (measureMp3); one the check
// refuses is not decoded, one it passes is decoded as decodeCountedNote does. Safe on any thread.
// False with the reason in `why`: the check's, or what ended the decode ("stopped" where `stop`
// was set); `afterCheck` tells which, true for the decode's.
bool decodeNote(const std::vector<unsigned char>& bytes, const MixFormat& format, std::vector<Uint8>& samples,
                std::string& why, const std::atomic<bool>* stop = nullptr, bool* afterCheck = nullptr);

// As decodeNote, for bytes the check measured as `counted`: mpg123 decodes the note's bytes alone
// (from counted.start to counted.end) and stops at the count, or where frames of another format
// begin; a note on which mpg123 fails, or whose first frames are at another rate than counted, is
// refused with nothing added to `samples`. Whatever the check missed, it cannot make a note longer.
bool decodeCountedNote(const std::vector<unsigned char>& bytes, const Mp3Length& counted, const MixFormat& format,
                       std::vector<Uint8>& samples, std::string& why, const std::atomic<bool>* stop = nullptr);

} // namespace quorvel
