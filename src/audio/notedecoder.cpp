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
    const Mpg123& m = *library;
    BytesSource source(bytes);
    Mpg123Stream note(m, source, counted.start);
    mpg123_handle* h = note.handle();
    // Whatever ends the decode early, `samples` is left as it was.
    const size_t before = samples.size();
    const auto refused = [&](std::string reason) {
        samples.resize(before);
        why = std::move(reason);
        return false;
    };
    const auto failed = [&](int result = MPG123_ERR) { return refused(note.why(result)); };
    if (!h)
        return failed();

    // mpg123 decodes at the frames' own rate (see Mpg123Stream): another rate means frames the
    // check did not count.
    const uint64_t allowed = counted.samples;
    uint64_t decoded = 0;         // per channel
    size_t bytesPerSample = 0;    // all channels of one sample
    Stream stream;
    const auto newFormat = [&] {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (int r = m.mpg123_getformat(h, &rate, &channels, &encoding); r != MPG123_OK)
            return failed(r);
        if (rate != counted.sampleRate)
            return refused("it holds frames at another sample rate than those counted");
        bytesPerSample = static_cast<size_t>(channels) * SDL_AUDIO_BITSIZE(sdlFormat(encoding)) / 8;
        if (stream) {
            sdl->SDL_AudioStreamFlush(stream.get());
            drain(stream.get(), samples);
        }
        stream.reset(sdl->SDL_NewAudioStream(sdlFormat(encoding), static_cast<Uint8>(channels), static_cast<int>(rate),
                                             format.format, static_cast<Uint8>(format.channels), format.rate));
        if (!stream)
            return refused(sdl->SDL_GetError());
        return true;
    };
    if (!newFormat())
        return false;

    // Stops at the count: mpg123 may decode more (frames an Info frame says are fewer, junk that
    // looks like frames behind the note), none of which is the note's.
    std::vector<unsigned char> block(16384);
    while (decoded < allowed) {
        if (stop && stop->load(std::memory_order_relaxed))
            return refused("stopped");
        const uint64_t room = (allowed - decoded) * bytesPerSample;
        size_t done = 0;
        const int r = m.mpg123_read(h, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), room)), &done);
        if (r == MPG123_NEW_FORMAT) {
            if (!newFormat())
                return false;
            continue;
        }
        decoded += done / std::max<size_t>(bytesPerSample, 1);
        if (done > 0 && sdl->SDL_AudioStreamPut(stream.get(), block.data(), static_cast<int>(done)) != 0)
            return refused(sdl->SDL_GetError());
        drain(stream.get(), samples);
        if (r == MPG123_DONE)
            break;
        if (r != MPG123_OK)
            return failed(r);
    }
    sdl->SDL_AudioStreamFlush(stream.get());
    drain(stream.get(), samples);
    if (samples.size() == before)
        return refused("no sound in it");
    return true;
}

} // namespace quorvel
