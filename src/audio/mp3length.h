#pragma once
#include "audio/notefilecheck.h"

#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

// What an MP3 plays, told before decoding it (but where an Info frame is in doubt). mpg123 parses
// its frames without decoding them as the decoder reads them, from past its ID3v2 tags on: what
// mpg123 skips (tags, junk it hunts through) plays nothing. The note's frames end with the last few
// in a row: "frames" that mpg123 finds after them in junk are bytes of it, and so are fewer than
// that of another kind right behind them; junk behind the note that mpg123 gives up hunting through
// ends it, unless frames follow that junk (the note is then damaged inside). The count is what
// mpg123 decodes from the note's bytes alone, the encoder's delay and padding left out where an
// Info frame tells them: its own length where it has no doubt about them, else counted by decoding.
// Every frame of the note must be Layer III with a bit rate, all of one sample rate and all mono or
// none; MP2, MP1 and free format are no MP3 notes, nor is a RIFF (WAV) file, whatever it holds. A
// file that starts as an MP3 (a Layer III header, past the zero bytes a tag may be padded with) but
// of which mpg123 reads no frame or no sound, or on which it fails, is Damaged; one that does not
// is no MP3.
struct Mp3Length {
    NoteFileFault fault = NoteFileFault::None; // None, NotMp3, Damaged, TooLong, Unreadable or NoDecoder
    std::uint64_t samples = 0;                 // per channel, as mpg123 decodes them (TooLong: at least 30 s' worth)
    int sampleRate = 0;                        // Hz; 0 when no frame was found
    // Where the decoder reads from: past the ID3v2 tags, and past bytes before the first frame
    // that would hide it from mpg123 in the note's bytes alone.
    std::uint64_t start = 0;
    std::uint64_t end = UINT64_MAX;            // where it stops: the note's bytes end there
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

// Measures a note as told above; a read that fails makes the fault Unreadable.
Mp3Length measureMp3(NoteSource& source);
Mp3Length measureMp3(std::span<const unsigned char> bytes);

// What a measured note's fault means, with what mpg123 said when it said something.
std::string describe(const Mp3Length& length);

} // namespace quorvel
