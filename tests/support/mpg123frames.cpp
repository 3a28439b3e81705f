/*
 * Decodes bytes with mpg123 straight from memory, to count samples and formats or to list frame
 * offsets. Source serves reads and seeks over the byte vector to mpg123 as its replacement reader.
 * opened sets up a handle on it that outputs only signed 16-bit samples, and both entry points
 * read that handle to the end, releasing it through Handle's deleter. Each function declares its
 * Source before the handle, so the handle is destroyed first and never reads a Source that is
 * gone.
 */
#include "support/mpg123frames.h"

#include "audio/mpg123names.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvel::test {

namespace {
struct Source {
    const Bytes& bytes;
    size_t at = 0;

    static mpg123_ssize_t read(void* self, void* into, size_t count)
    {
        auto& s = *static_cast<Source*>(self);
        // A read at or past the end returns 0, which mpg123 takes as the end of the stream;
        // otherwise it returns at most what is left.
        count = s.at >= s.bytes.size() ? 0 : std::min(count, s.bytes.size() - s.at);
        if (count > 0)
            std::memcpy(into, s.bytes.data() + s.at, count);
        s.at += count;
        return static_cast<mpg123_ssize_t>(count);
    }
    static off_t seek(void* self, off_t offset, int whence)
    {
        auto& s = *static_cast<Source*>(self);
        // Offsets count from the start, the current position or the end, as with lseek.
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(s.at) : off_t(s.bytes.size());
        if (base + offset < 0) // as lseek, also past the end
            return -1;
        // A position past the end is kept, and reads from there return 0.
        s.at = static_cast<size_t>(base + offset);
        return base + offset;
    }
};
using Handle = std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)>;

// mpg123 on `source` with its defaults, giving signed 16-bit samples at every rate; null when it
// cannot open it.
Handle opened(Source& source)
{
    // Initialises the library once per process; every later call sees the result of that first
    // one.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised)
        throw std::runtime_error("mpg123_init failed");
    int error = 0;
    // The deleter closes before it deletes, and it also runs when the handle is reset below.
    Handle handle(mpg123_new(nullptr, &error), [](mpg123_handle* h) {
        mpg123_close(h);
        mpg123_delete(h);
    });
    mpg123_handle* h = handle.get();
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears every output format, then allows signed 16-bit mono and stereo at each rate mpg123
    // lists, so the output is always 16-bit at the stream's own rate.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // A failed setup returns a null handle, which callers treat as a file that cannot be opened.
    if (mpg123_replace_reader_handle(h, &Source::read, &Source::seek, nullptr) != MPG123_OK
        || mpg123_open_handle(h, &source) != MPG123_OK)
        handle.reset();
    return handle;
}
} // namespace

Mpg123Decoded mpg123Decoded(const Bytes& bytes, bool keep)
{
    Source source{bytes};
    Mpg123Decoded found;
    const Handle handle = opened(source);
    mpg123_handle* h = handle.get();
    if (!h) {
        found.failed = true;
        return found;
    }
    std::vector<unsigned char> out(4096);
    long rate = 0;
    int channels = 0, encoding = 0;
    for (;;) {
        size_t done = 0;
        // Before any format is known, 1 byte serves as a sample; after that a sample is one 16-bit
        // value per channel, 4 bytes for stereo.
        const size_t sample = channels == 0 ? 1 : static_cast<size_t>(channels) * sizeof(std::int16_t);
        // The request is rounded down to whole samples: 4096 bytes for stereo, 4096 for mono.
        const int r = mpg123_read(h, out.data(), out.size() / sample * sample, &done);
        // Samples that come with a new format are the last of the format before.
        if (done > 0) {
            found.samples += done / sample;
            found.samplesAt[rate] += done / sample;
        }
        // Samples are kept only while a single rate has been seen and the channel count is that of
        // the first format; once a second rate appears, nothing more is kept.
        if (done > 0 && keep && found.rates.size() == 1 && channels == found.channels) {
            const auto* pcm = reinterpret_cast<const std::int16_t*>(out.data());
            found.pcm.insert(found.pcm.end(), pcm, pcm + done / sizeof(std::int16_t));
        }
        if (r == MPG123_NEW_FORMAT) {
            // The new rate and channel count apply to the reads that follow, not to the samples
            // already counted above.
            mpg123_getformat(h, &rate, &channels, &encoding);
            found.rates.insert(rate);
            if (found.channels == 0)
                found.channels = channels;
            continue;
        }
        if (r == MPG123_DONE)
            break;
        // Any other code ends the loop and marks the decode failed.
        if (r != MPG123_OK) {
            found.failed = true;
            break;
        }
    }
    return found;
}

std::vector<std::uint64_t> mpg123FrameOffsets(const Bytes& bytes)
{
    Source source{bytes};
    const Handle handle = opened(source);
    std::vector<std::uint64_t> offsets;
    // Steps frame by frame; the first code other than OK or NEW_FORMAT ends the loop, whether at
    // the end or on an error, so a failure shows only as a shorter list.
    for (int r; handle && ((r = mpg123_framebyframe_next(handle.get())) == MPG123_OK || r == MPG123_NEW_FORMAT);)
        offsets.push_back(static_cast<std::uint64_t>(mpg123_framepos(handle.get())));
    return offsets;
}

} // namespace quorvel::test
