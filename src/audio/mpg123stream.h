#pragma once
#include "audio/mp3length.h"
#include "audio/mpg123names.h"
#include "audio/sdllibrary.h"

#include <cstdint>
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

// A note's bytes from `start` on, opened in mpg123 as the players decode them: quiet, any output
// mpg123 may pick at the frames' own rate, gapless (mpg123's default), ID3v2 tags skipped unread.
// The note check parses its frames and the decoder decodes them through the same settings, so
// both see the same frames. mpg123 reads through `source` as through a file: it may seek past
// the end, where it reads nothing. It hunts through at most mpg123's own 1 KB of junk for the next
// frame, or through everything with `huntToTheEnd`.
class Mpg123Stream {
public:
    Mpg123Stream(const Mpg123& library, NoteSource& source, std::uint64_t start, bool huntToTheEnd = false);
    ~Mpg123Stream();
    Mpg123Stream(const Mpg123Stream&) = delete;
    Mpg123Stream& operator=(const Mpg123Stream&) = delete;

    // Null when the stream could not be opened; `why()` says why.
    mpg123_handle* handle() const { return opened_ ? handle_ : nullptr; }
    // What mpg123 said of `result` (of its last error for MPG123_ERR), without its code number and
    // final full stop.
    std::string why(int result = MPG123_ERR) const;
    // Whether a read of the source failed: the note is unreadable, not damaged.
    bool readFailed() const { return readFailed_; }

private:
    static mpg123_ssize_t read(void* self, void* into, size_t count);
    static off_t seek(void* self, off_t offset, int whence);

    const Mpg123& m_;
    NoteSource& source_;
    std::uint64_t start_;
    std::uint64_t at_ = 0; // from `start_`
    mpg123_handle* handle_ = nullptr;
    int error_ = MPG123_OK;
    bool opened_ = false;
    bool readFailed_ = false;
};

} // namespace quorvel
