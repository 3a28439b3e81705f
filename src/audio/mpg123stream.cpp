#include "audio/mpg123stream.h"

#include <algorithm>
#include <vector>

namespace quorvel {

bool loadMpg123(const char* file, Mpg123& library, std::string& why)
{
    library = {};
    why.clear();
    if (void* handle = openLibrary(file, why)) {
#define QUORVEL_MPG123_LOOKUP(name) lookUp(handle, file, #name, library.name, why);
        QUORVEL_MPG123_FUNCTIONS(QUORVEL_MPG123_LOOKUP)
#undef QUORVEL_MPG123_LOOKUP
    }
    return why.empty();
}

const Mpg123* mpg123Library(std::string& why)
{
    struct Loaded {
        Mpg123 library;
        std::string why;
    };
    static const Loaded loaded = [] {
        Loaded l;
        if (loadMpg123(QUORVEL_MPG123_LIBRARY, l.library, l.why) && l.library.mpg123_init() != MPG123_OK)
            l.why = "mpg123_init failed";
        return l;
    }();
    why = loaded.why;
    return loaded.why.empty() ? &loaded.library : nullptr;
}

Mpg123Stream::Mpg123Stream(const Mpg123& library, NoteSource& source, std::uint64_t start, std::uint64_t end)
    : m_(library), source_(source), start_(start), end_(end)
{
    handle_ = m_.mpg123_new(nullptr, &error_);
    if (!handle_)
        return;
    // The note is reported once by its player; mpg123's own warnings would only add noise. Its
    // tags are no sound, and parsing one could take as much memory as the note.
    m_.mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    // Every output the mixer's converter takes at every rate, so that mpg123 decodes at the
    // frames' own rate.
    m_.mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    m_.mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        m_.mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO,
                         MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 | MPG123_ENC_UNSIGNED_16
                             | MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
    opened_ = m_.mpg123_replace_reader_handle(handle_, &Mpg123Stream::read, &Mpg123Stream::seek, nullptr) == MPG123_OK
              && m_.mpg123_open_handle(handle_, this) == MPG123_OK;
}

Mpg123Stream::~Mpg123Stream()
{
    if (handle_) {
        m_.mpg123_close(handle_);
        m_.mpg123_delete(handle_);
    }
}

std::string Mpg123Stream::why(int result) const
{
    const int error = result != MPG123_ERR ? result : handle_ ? m_.mpg123_errcode(handle_) : error_;
    std::string text = m_.mpg123_plain_strerror(error);
    // Some texts end with their number, "... on resync. (code 28)", which says nothing to a user.
    if (const size_t code = text.rfind(" (code "); code != std::string::npos && text.back() == ')')
        text.erase(code);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

Mpg123Stream::NoteEnd Mpg123Stream::readNote(long rate, std::uint64_t limit, const Take& take, int& error)
{
    std::vector<unsigned char> block(16384);
    PcmFormat format; // the note's: the first mpg123 gives
    for (std::uint64_t count = 0; count < limit;) {
        const size_t sampleBytes = format.sampleBytes;
        const size_t room = sampleBytes == 0 ? block.size()
                                             : static_cast<size_t>(std::min<std::uint64_t>(block.size() / sampleBytes, limit - count)) * sampleBytes;
        size_t done = 0;
        const int r = m_.mpg123_read(handle_, block.data(), room, &done);
        // Samples that come with a new format are the last of the format before.
        if (done > 0 && sampleBytes > 0) {
            count += done / sampleBytes;
            if (!take({block.data(), done}, format))
                return NoteEnd::Stopped;
        }
        if (r == MPG123_NEW_FORMAT) {
            PcmFormat next;
            if (const int got = m_.mpg123_getformat(handle_, &next.rate, &next.channels, &next.encoding); got != MPG123_OK) {
                error = got;
                return NoteEnd::Failed;
            }
            next.sampleBytes = static_cast<size_t>(next.channels) * static_cast<size_t>(std::max(m_.mpg123_encsize(next.encoding), 1));
            if (sampleBytes > 0) {
                if (next == format)
                    continue;
                return NoteEnd::Whole;
            }
            if (next.rate != rate)
                return NoteEnd::OtherRate;
            format = next;
            continue;
        }
        if (r == MPG123_DONE)
            break;
        if (r != MPG123_OK) {
            error = r;
            return NoteEnd::Failed;
        }
    }
    return NoteEnd::Whole;
}

std::uint64_t Mpg123Stream::length() const
{
    const std::uint64_t size = std::min(source_.size(), end_);
    return size > start_ ? size - start_ : 0;
}

mpg123_ssize_t Mpg123Stream::read(void* self, void* into, size_t count)
{
    auto& s = *static_cast<Mpg123Stream*>(self);
    const std::uint64_t length = s.length(); // at_ stays below 2^62 (see seek)
    const size_t n = s.at_ >= length ? 0 : static_cast<size_t>(std::min<std::uint64_t>(count, length - s.at_));
    if (n > 0 && !s.source_.read(s.start_ + s.at_, {static_cast<unsigned char*>(into), n}))
        return -1; // the source knows it failed
    s.at_ += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t Mpg123Stream::seek(void* self, off_t offset, int whence)
{
    auto& s = *static_cast<Mpg123Stream*>(self);
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off_t>(s.at_)
                       : whence == SEEK_END ? static_cast<off_t>(s.length())
                                            : -1;
    // As lseek: anywhere from the start on, also past the end. Nothing near off_t's range is a note.
    constexpr off_t kFarthest = off_t(1) << 62;
    if (base < 0 || offset < -base || offset > kFarthest - base)
        return -1;
    s.at_ = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

} // namespace quorvel
