#pragma once
// A note's bytes as the note check reads them: a block at a time, and from past its ID3v2 tags.
#include "audio/mp3length.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel {

// Reads a source a block at a time: mpg123 asks for a few bytes at once (four for a frame's
// header, then the frame's body), and a file would otherwise cost a system call for each. A read that fails
// is remembered: whatever was made of the bytes, the note is unreadable.
class BlockReader : public NoteSource {
public:
    static constexpr size_t kBlock = 16384;

    explicit BlockReader(NoteSource& source) : source_(source), size_(source.size()) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t at, std::span<unsigned char> into) override;
    // Up to `n` (at most kBlock) bytes from `at` on, fewer at the end; none when a read failed.
    std::span<const unsigned char> peek(std::uint64_t at, size_t n);
    bool failed() const { return failed_; }

private:
    NoteSource& source_;
    std::uint64_t size_;
    std::vector<unsigned char> block_;
    std::uint64_t held_ = 0; // where block_ starts in the source
    bool failed_ = false;
};

bool startsWith(std::span<const unsigned char> bytes, std::string_view magic);

// Where the audio starts: past the ID3v2 tags, which mpg123 gets no chance to parse. Nothing when
// a tag claims more than there is. mpg123 skips a tag of any version by its size, and a footer
// wherever the flag is set, not only in version 2.4 which defines it. A header whose size it
// cannot read (a byte with its high bit set, as some taggers write) it takes for junk and hunts on
// through, so the audio starts there.
std::optional<std::uint64_t> audioStart(BlockReader& in);

// Whether the audio starts as MP3 does, with a Layer III frame header, past the zero bytes some
// taggers pad with: such a note is damaged when mpg123 plays nothing of it, other files are no MP3.
bool startsAsMp3(BlockReader& in, std::uint64_t at);

} // namespace quorvel
