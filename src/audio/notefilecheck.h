#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvel {

// A note is a few seconds of MP3. Anything bigger is no note, and a device such as /dev/zero
// would otherwise be decoded without end.
inline constexpr std::uintmax_t kNoteFileLimit = 8u * 1024 * 1024;

// The longest a note may sound. A small file can still decode to hours (a low bit rate, a long
// silence), so what a file decodes to is counted before decoding, and the decoder makes no more.
inline constexpr int kLongestNoteSeconds = 30;

enum class NoteFileFault {
    None,
    Missing,
    NotAFile,
    Empty,
    TooLarge,
    Unreadable,
    NotMp3,    // no MPEG Layer III frames behind the ID3v2 tags (another format, MP2, free format)
    Damaged,   // it starts as an MP3, but mpg123 reads no frame from it, fails, or finds frames of another kind
    TooLong,   // it plays longer than kLongestNoteSeconds
    NoDecoder, // mpg123 cannot be loaded, so nothing can be told or played
};

// Whether a note file can be played, judged from the file system's data alone: nothing is opened,
// so a FIFO or a device can neither block nor flood. A symlink counts as what it points to.
NoteFileFault noteFileFault(const std::filesystem::path& path);

// Reads a whole note file that passes the check above. It is opened without blocking and checked
// again once open, as it may have been swapped in between; on a fault `bytes` stays empty. Whether
// the bytes are a note is for the decoder to tell (see decodeNote), once.
NoteFileFault readNoteFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes);

// Whether a note file would play, as the decoder judges it, without decoding it (but where mpg123
// doubts an Info frame's counts): a set's 87 notes are checked off the window's thread before they
// are played.
NoteFileFault checkNoteFile(const std::filesystem::path& path);

// What a fault means, in a few plain words ("no such file").
const char* describe(NoteFileFault fault);

} // namespace quorvel
