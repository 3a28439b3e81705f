#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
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

// What an MP3 plays, told before decoding it. mpg123 parses its frames without decoding them as
// the decoder reads them, from past its ID3v2 tags on: what mpg123 skips (tags and junk after
// the frames, junk it hunts through) plays nothing, and the count is what it decodes, the
// encoder's delay and padding left out where an Info frame tells them. Every frame it finds must
// be Layer III with a bit rate, all of one sample rate and all mono or none; MP2, MP1 and free
// format are no MP3 notes, nor is a RIFF (WAV) file, whatever it holds. A file that starts as an
// MP3 (a Layer III header, past the zero bytes a tag may be padded with) but of which mpg123 reads
// no frame, or on which it fails, is Damaged; one that does not is no MP3.
struct Mp3Length {
    NoteFileFault fault = NoteFileFault::None; // None, NotMp3, Damaged, TooLong, Unreadable or NoDecoder
    std::uint64_t samples = 0;                 // per channel, as mpg123 decodes them
    int sampleRate = 0;                        // Hz; 0 when no frame was found
    std::uint64_t start = 0;                   // where the decoder reads from: past the ID3v2 tags
    std::string why;                           // for Damaged and NoDecoder: what mpg123 said or met
};

// The bytes of a note where the check asks for them: a note in memory, or a file, read a block at
// a time however little mpg123 asks for at once.
class NoteSource {
public:
    virtual ~NoteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `into` from byte `at` on; false when those bytes cannot be read, also past the end.
    virtual bool read(std::uint64_t at, std::span<unsigned char> into) = 0;
};

// A note already in memory.
class BytesSource : public NoteSource {
public:
    explicit BytesSource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t at, std::span<unsigned char> into) override;

private:
    std::span<const unsigned char> bytes_;
};

// As above; a read that fails makes the fault Unreadable.
Mp3Length measureMp3(NoteSource& source);
Mp3Length measureMp3(std::span<const unsigned char> bytes);

// Whether a note file would play, as the decoder judges it, without decoding it: a set's 87 notes
// are checked off the window's thread before they are played.
NoteFileFault checkNoteFile(const std::filesystem::path& path);

// What a fault means, in a few plain words ("no such file").
const char* describe(NoteFileFault fault);
// The same for a measured note, with what mpg123 said when it said something.
std::string describe(const Mp3Length& length);

} // namespace quorvel
