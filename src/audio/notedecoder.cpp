#include "audio/notedecoder.h"

#include "audio/sdllibrary.h"

#define MPG123_NO_LARGENAME // off_t is 64 bits wide here; the plain names are the ones exported
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quorvel {

// The plain mpg123 names take off_t as their 64-bit offsets (see MPG123_NO_LARGENAME above).
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

namespace {

#define QUORVEL_MPG123_FUNCTIONS(X)                                                               \
    X(mpg123_init)                                                                                \
    X(mpg123_new)                                                                                 \
    X(mpg123_delete)                                                                              \
    X(mpg123_param)                                                                               \
    X(mpg123_format_none)                                                                         \
    X(mpg123_rates)                                                                               \
    X(mpg123_format)                                                                              \
    X(mpg123_replace_reader_handle)                                                               \
    X(mpg123_open_handle)                                                                         \
    X(mpg123_getformat)                                                                           \
    X(mpg123_seek)                                                                                \
    X(mpg123_read)                                                                                \
    X(mpg123_close)                                                                               \
    X(mpg123_plain_strerror)                                                                      \
    X(mpg123_strerror)

// The decoder the mixer itself uses for MP3, loaded by name like the mixer.
struct Mpg123 {
#define QUORVEL_MPG123_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_MPG123_FUNCTIONS(QUORVEL_MPG123_POINTER)
#undef QUORVEL_MPG123_POINTER
};

bool load(const char* file, Mpg123& library, std::string& why)
{
    why.clear();
    if (void* handle = openLibrary(file, why)) {
#define QUORVEL_MPG123_LOOKUP(name) lookUp(handle, file, #name, library.name, why);
        QUORVEL_MPG123_FUNCTIONS(QUORVEL_MPG123_LOOKUP)
#undef QUORVEL_MPG123_LOOKUP
    }
    return why.empty();
}

const Mpg123* mpg123(std::string& why)
{
    struct Loaded {
        Mpg123 library;
        std::string why;
    };
    static const Loaded loaded = [] {
        Loaded l;
        if (load(QUORVEL_MPG123_LIBRARY, l.library, l.why) && l.library.mpg123_init() != MPG123_OK)
            l.why = "mpg123_init failed";
        return l;
    }();
    why = loaded.why;
    return loaded.why.empty() ? &loaded.library : nullptr;
}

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

// The note's bytes as the file mpg123 reads.
struct Reader {
    const std::vector<unsigned char>& bytes;
    size_t at = 0;

    static mpg123_ssize_t read(void* self, void* into, size_t count)
    {
        auto& r = *static_cast<Reader*>(self);
        count = std::min(count, r.bytes.size() - r.at);
        if (count > 0) // an empty file has no data() to copy from
            std::memcpy(into, r.bytes.data() + r.at, count);
        r.at += count;
        return static_cast<mpg123_ssize_t>(count);
    }
    static off_t seek(void* self, off_t offset, int whence)
    {
        auto& r = *static_cast<Reader*>(self);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(r.at) : static_cast<off_t>(r.bytes.size());
        const off_t to = base + offset;
        if (to < 0 || to > static_cast<off_t>(r.bytes.size()))
            return -1;
        r.at = static_cast<size_t>(to);
        return to;
    }
    static void cleanup(void*) {}
};

struct HandleDeleter {
    const Mpg123* m;
    void operator()(mpg123_handle* h) const
    {
        m->mpg123_close(h);
        m->mpg123_delete(h);
    }
};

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
    return load(file.c_str(), library, why);
}

bool decodeNote(const std::vector<unsigned char>& bytes, const MixFormat& format, std::vector<Uint8>& samples,
                std::string& why, const std::atomic<bool>* stop)
{
    const Mp3Length counted = measureMp3(bytes);
    if (counted.fault != NoteFileFault::None) {
        why = describe(counted.fault);
        return false;
    }
    return decodeCountedNote(bytes, counted, format, samples, why, stop);
}

bool decodeCountedNote(const std::vector<unsigned char>& bytes, const Mp3Length& counted, const MixFormat& format,
                       std::vector<Uint8>& samples, std::string& why, const std::atomic<bool>* stop)
{
    const Mpg123* m = mpg123(why);
    const SdlLibrary* sdl = sdlLibrary(&why);
    if (!m || !sdl)
        return false;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(m->mpg123_new(nullptr, &error), HandleDeleter{m});
    if (!handle) {
        why = m->mpg123_plain_strerror(error);
        return false;
    }
    mpg123_handle* h = handle.get();
    // mpg123's calls return an error code, mpg123_seek a negative one in place of an offset.
    const auto failed = [&](long result) {
        why = result == MPG123_ERR ? m->mpg123_strerror(h) : m->mpg123_plain_strerror(static_cast<int>(result));
        return false;
    };
    const size_t before = samples.size();
    const auto refused = [&](const char* reason) {
        samples.resize(before);
        why = reason;
        return false;
    };
    // The note is reported once by its player; mpg123's own warnings would only add noise.
    m->mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Every output the mixer's loader accepts, so that mpg123 picks what it picks for the mixer.
    m->mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    m->mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        m->mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO,
                         MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 | MPG123_ENC_UNSIGNED_16
                             | MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
    Reader reader{bytes};
    if (int r = m->mpg123_replace_reader_handle(h, &Reader::read, &Reader::seek, &Reader::cleanup); r != MPG123_OK)
        return failed(r);
    if (int r = m->mpg123_open_handle(h, &reader); r != MPG123_OK)
        return failed(r);

    // Every rate mpg123 may pick is offered, so it decodes at the frames' own rate: another rate
    // means frames the walk did not count.
    const uint64_t allowed = counted.samples + static_cast<uint64_t>(counted.frameSamples);
    uint64_t decoded = 0;         // per channel
    size_t bytesPerSample = 0;    // all channels of one sample
    Stream stream;
    const auto newFormat = [&] {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (int r = m->mpg123_getformat(h, &rate, &channels, &encoding); r != MPG123_OK)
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
        if (!stream) {
            why = sdl->SDL_GetError();
            return false;
        }
        return true;
    };
    if (!newFormat())
        return false;
    if (off_t r = m->mpg123_seek(h, 0, SEEK_SET); r < 0)
        return failed(r);

    std::vector<unsigned char> block(16384);
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            why = "stopped";
            return false;
        }
        // Never asks for more than one sample past what is allowed, so a refusal costs nothing.
        const uint64_t room = (allowed - std::min(decoded, allowed) + 1) * bytesPerSample;
        size_t done = 0;
        const int r = m->mpg123_read(h, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), room)), &done);
        if (r == MPG123_NEW_FORMAT) {
            if (!newFormat())
                return false;
            continue;
        }
        decoded += done / std::max<size_t>(bytesPerSample, 1);
        if (decoded > allowed)
            return refused("it decodes to more sound than its frames were counted to hold");
        if (done > 0 && sdl->SDL_AudioStreamPut(stream.get(), block.data(), static_cast<int>(done)) != 0) {
            why = sdl->SDL_GetError();
            return false;
        }
        drain(stream.get(), samples);
        if (r == MPG123_DONE)
            break;
        if (r != MPG123_OK)
            return failed(r);
    }
    sdl->SDL_AudioStreamFlush(stream.get());
    drain(stream.get(), samples);
    if (samples.size() == before) {
        why = "no sound in it";
        return false;
    }
    return true;
}

} // namespace quorvel
