#pragma once
#include "audio/mp3length.h"
#include "audio/mpg123names.h"
#include "audio/sdllibrary.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>

namespace quorvel {

// Every mpg123 function the note check and the decoder call.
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
    X(mpg123_framebyframe_next)                                                                   \
    X(mpg123_framepos)                                                                            \
    X(mpg123_info2)                                                                               \
    X(mpg123_length)                                                                              \
    X(mpg123_getstate)                                                                            \
    X(mpg123_encsize)                                                                             \
    X(mpg123_getformat)                                                                           \
    X(mpg123_read)                                                                                \
    X(mpg123_close)                                                                               \
    X(mpg123_errcode)                                                                             \
    X(mpg123_plain_strerror)

// The decoder, loaded by name on the thread that first needs it, like SDL.
struct Mpg123 {
#define QUORVEL_MPG123_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_MPG123_FUNCTIONS(QUORVEL_MPG123_POINTER)
#undef QUORVEL_MPG123_POINTER
};

// Loads `file` and looks every function up; false with the reason (the file, or the first
// function it lacks).
bool loadMpg123(const char* file, Mpg123& library, std::string& why);

// The library the build names, loaded and initialised once; null with the reason when it cannot be.
const Mpg123* mpg123Library(std::string& why);

// The samples mpg123 decodes to: frames a second, channels and encoding, and the bytes of one
// sample of every channel.
struct PcmFormat {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    size_t sampleBytes = 0;
    bool operator==(const PcmFormat&) const = default;
};

// A note's bytes from `start` up to `end`, opened in mpg123 as the players decode them: quiet, any
// output mpg123 may pick at the frames' own rate, gapless (mpg123's default), ID3v2 tags skipped
// unread. The note check parses its frames and the decoder decodes them through the same settings,
// so both see the same frames. mpg123 reads through `source` as through a file that ends at `end`:
// it may seek past that, where it reads nothing. It hunts through at most its own 1 KB of junk
// for the next frame.
class Mpg123Stream {
public:
    static constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();

    Mpg123Stream(const Mpg123& library, NoteSource& source, std::uint64_t start, std::uint64_t end = kToTheEnd);
    ~Mpg123Stream();
    Mpg123Stream(const Mpg123Stream&) = delete;
    Mpg123Stream& operator=(const Mpg123Stream&) = delete;

    // Null when the stream could not be opened; `why()` says why.
    mpg123_handle* handle() const { return opened_ ? handle_ : nullptr; }
    // What mpg123 said of `result` (of its last error for MPG123_ERR), without its code number and
    // final full stop.
    std::string why(int result = MPG123_ERR) const;
    // Bytes of the source mpg123 has read or skipped so far, from `start`.
    std::uint64_t position() const { return at_; }

    // How a reading of the note's samples ended.
    enum class NoteEnd { Whole, OtherRate, Stopped, Failed };
    using Take = std::function<bool(std::span<const unsigned char> samples, const PcmFormat& format)>;
    // Decodes the note with mpg123_read, handing each block of samples to `take` (which stops the
    // reading by returning false) in the first format mpg123 gives, which must be at `rate`: Whole
    // at mpg123's end, where frames of another format begin (they are no part of the note), or
    // after `limit` samples a channel. Failed leaves mpg123's code in `error`.
    NoteEnd readNote(long rate, std::uint64_t limit, const Take& take, int& error);

private:
    static mpg123_ssize_t read(void* self, void* into, size_t count);
    static off_t seek(void* self, off_t offset, int whence);
    std::uint64_t length() const; // of the bytes mpg123 reads, from `start`

    const Mpg123& m_;
    NoteSource& source_;
    std::uint64_t start_;
    std::uint64_t end_;
    std::uint64_t at_ = 0; // from `start_`
    mpg123_handle* handle_ = nullptr;
    int error_ = MPG123_OK;
    bool opened_ = false;
};

} // namespace quorvel
