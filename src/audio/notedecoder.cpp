#include "audio/notedecoder.h"

#include "audio/mpg123stream.h"
#include "audio/sdllibrary.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace quorvel {

namespace {

SDL_AudioFormat sdlFormat(int encoding)
{
    switch (encoding) {
    case MPG123_ENC_SIGNED_8:
        return AUDIO_S8;
    case MPG123_ENC_UNSIGNED_8:
        return AUDIO_U8;
    case MPG123_ENC_SIGNED_16:
        return AUDIO_S16SYS;
    case MPG123_ENC_UNSIGNED_16:
        return AUDIO_U16SYS;
    case MPG123_ENC_SIGNED_32:
        return AUDIO_S32SYS;
    case MPG123_ENC_FLOAT_32:
        return AUDIO_F32SYS;
    default:
        return 0;
    }
}

struct StreamDeleter {
    void operator()(SDL_AudioStream* s) const { sdlLibrary()->SDL_FreeAudioStream(s); }
};
using Stream = std::unique_ptr<SDL_AudioStream, StreamDeleter>;

// Moves what `stream` holds converted to the end of `samples`.
void drain(SDL_AudioStream* stream, std::vector<Uint8>& samples)
{
    const SdlLibrary& sdl = *sdlLibrary();
    for (int ready; (ready = sdl.SDL_AudioStreamAvailable(stream)) > 0;) {
        const size_t end = samples.size();
        samples.resize(end + static_cast<size_t>(ready));
        const int got = sdl.SDL_AudioStreamGet(stream, samples.data() + end, ready);
        samples.resize(end + static_cast<size_t>(std::max(got, 0)));
        if (got <= 0)
            break;
    }
}

} // namespace

bool loadsMpg123(const std::string& file, std::string& why)
{
    Mpg123 library;
    return loadMpg123(file.c_str(), library, why);
}

bool decodeNote(const std::vector<unsigned char>& bytes, const MixFormat& format, std::vector<Uint8>& samples,
                std::string& why, const std::atomic<bool>* stop, bool* afterCheck)
{
    const Mp3Length counted = measureMp3(bytes);
    if (afterCheck)
        *afterCheck = false;
    if (counted.fault != NoteFileFault::None) {
        why = describe(counted);
        return false;
    }
    const bool decoded = decodeCountedNote(bytes, counted, format, samples, why, stop);
    if (afterCheck)
        *afterCheck = !decoded;
    return decoded;
}

bool decodeCountedNote(const std::vector<unsigned char>& bytes, const Mp3Length& counted, const MixFormat& format,
                       std::vector<Uint8>& samples, std::string& why, const std::atomic<bool>* stop)
{
    const Mpg123* library = mpg123Library(why);
    const SdlLibrary* sdl = sdlLibrary(&why);
    if (!library || !sdl)
        return false;
    BytesSource source(bytes);
    Mpg123Stream note(*library, source, counted.start, counted.end);
    // Whatever ends the decode early, `samples` is left as it was.
    const size_t before = samples.size();
    const auto refused = [&](std::string reason) {
        samples.resize(before);
        why = std::move(reason);
        return false;
    };
    if (!note.handle())
        return refused(note.why());

    // mpg123 decodes at the frames' own rate (see Mpg123Stream), which SDL's converter brings to the
    // mixer's. It stops at the count: whatever the check missed cannot make a note longer.
    Stream stream;
    std::string failure;
    const auto take = [&](std::span<const unsigned char> block, const PcmFormat& pcm) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            failure = "stopped";
            return false;
        }
        if (!stream)
            stream.reset(sdl->SDL_NewAudioStream(sdlFormat(pcm.encoding), static_cast<Uint8>(pcm.channels),
                                                 static_cast<int>(pcm.rate), format.format,
                                                 static_cast<Uint8>(format.channels), format.rate));
        if (!stream || sdl->SDL_AudioStreamPut(stream.get(), block.data(), static_cast<int>(block.size())) != 0) {
            failure = sdl->SDL_GetError();
            return false;
        }
        drain(stream.get(), samples);
        return true;
    };
    int error = MPG123_ERR;
    switch (note.readNote(counted.sampleRate, counted.samples, take, error)) {
    case Mpg123Stream::NoteEnd::Whole:
        break;
    case Mpg123Stream::NoteEnd::OtherRate:
        return refused("it holds frames at another sample rate than those counted");
    case Mpg123Stream::NoteEnd::Stopped:
        return refused(failure);
    case Mpg123Stream::NoteEnd::Failed:
        return refused(note.why(error));
    }
    if (stream) {
        sdl->SDL_AudioStreamFlush(stream.get());
        drain(stream.get(), samples);
    }
    if (samples.size() == before)
        return refused("no sound in it");
    return true;
}

} // namespace quorvel
