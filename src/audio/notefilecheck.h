#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quorvel {

// A note is a few seconds of MP3. Anything bigger is no note, and a device such as /dev/zero
// would otherwise be decoded without end.
inline constexpr std::uintmax_t kNoteFileLimit = 8u * 1024 * 1024;

// The longest a note may sound. A small file can still decode to hours (a low bit rate, a long
// silence), so what a file decodes to is bounded too, from its frame headers, before decoding.
inline constexpr int kLongestNoteSeconds = 30;

enum class NoteFileFault { None, Missing, NotAFile, Empty, TooLarge, Unreadable, NotMp3, LengthUnknown, TooLong };

// Whether a note file can be played, judged from the file system's data alone: nothing is opened,
// so a FIFO or a device can neither block nor flood. A symlink counts as what it points to.
NoteFileFault noteFileFault(const std::filesystem::path& path);

// Reads a whole note file that passes the check above and holds an MP3 of at most
// kLongestNoteSeconds (see measureMp3). It is opened without blocking and checked again once
// open, as it may have been swapped in between; on a fault `bytes` stays empty.
NoteFileFault readNoteFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes);

// What an MP3's audio frames add up to, read from their headers alone. The mixer decodes any
// format it knows, so only this is let through: optional ID3v2 tags, then MPEG Layer III frames
// one straight after another, all of one version and sample rate and all mono or none, then
// optionally an APE tag and an ID3v1 tag. Bytes between frames, a frame without a bit rate, or a
// frame sync inside the tags at the end leave the length unknown: mpg123 would hunt through them
// for frames that were never counted. The rules are mpg123's own where it reads differently from
// the standard (see mp3walk.cpp).
struct Mp3Length {
    NoteFileFault fault = NoteFileFault::None; // NotMp3, LengthUnknown, TooLong, Unreadable or None
    std::uint64_t samples = 0;                 // per channel, over the frames counted
    int sampleRate = 0;                        // Hz; 0 when no frame was found
    int frameSamples = 0;                      // per channel in each frame; 0 when no frame was found
};
Mp3Length measureMp3(std::span<const unsigned char> bytes);

// The bytes of a note where the walk asks for them: a note in memory, or a file read a few bytes
// at a time, so that a check of a whole set reads tag and frame headers and no frame data.
class NoteSource {
public:
    virtual ~NoteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `into` from byte `at` on; false when those bytes cannot be read, also past the end.
    virtual bool read(std::uint64_t at, std::span<unsigned char> into) = 0;
};
// As above; a read that fails makes the fault Unreadable.
Mp3Length measureMp3(NoteSource& source);

// Whether a note file would play, as readNoteFile judges it, but reading only the tag and frame
// headers (and the tags at the end): a set's 87 notes are checked without reading them whole.
NoteFileFault checkNoteFile(const std::filesystem::path& path);

// What a fault means, in a few plain words ("no such file").
const char* describe(NoteFileFault fault);

} // namespace quorvel
