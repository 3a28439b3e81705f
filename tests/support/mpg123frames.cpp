#include "support/mpg123frames.h"

#define MPG123_NO_LARGENAME // off_t is 64 bits wide here; the plain names are the ones exported
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorvel::test {

namespace {
struct Source {
    const Bytes& bytes;
    size_t at = 0;

    static mpg123_ssize_t read(void* self, void* into, size_t count)
    {
        auto& s = *static_cast<Source*>(self);
        count = std::min(count, s.bytes.size() - s.at);
        if (count > 0)
            std::memcpy(into, s.bytes.data() + s.at, count);
        s.at += count;
        return static_cast<mpg123_ssize_t>(count);
    }
    static off_t seek(void* self, off_t offset, int whence)
    {
        auto& s = *static_cast<Source*>(self);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(s.at) : off_t(s.bytes.size());
        if (base + offset < 0 || base + offset > off_t(s.bytes.size()))
            return -1;
        s.at = static_cast<size_t>(base + offset);
        return base + offset;
    }
};
} // namespace

Mpg123Frames mpg123Frames(const Bytes& bytes)
{
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised)
        throw std::runtime_error("mpg123_init failed");
    int error = 0;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error), [](mpg123_handle* h) {
        mpg123_close(h);
        mpg123_delete(h);
    });
    mpg123_handle* h = handle.get();
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    Source source{bytes};
    Mpg123Frames found;
    if (mpg123_replace_reader_handle(h, &Source::read, &Source::seek, nullptr) != MPG123_OK
        || mpg123_open_handle(h, &source) != MPG123_OK)
        return found;
    for (int r; (r = mpg123_framebyframe_next(h)) == MPG123_OK || r == MPG123_NEW_FORMAT;) {
        mpg123_frameinfo2 info{};
        mpg123_info2(h, &info);
        ++found.frames;
        found.samples += static_cast<std::uint64_t>(mpg123_spf(h));
        found.rates.insert(info.rate);
    }
    return found;
}

} // namespace quorvel::test
