#include "audio/mp3length.h"

#include "audio/mpg123stream.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// Reads a source a block at a time: mpg123 asks for a few bytes at once (four for a header, ten
// for each ID3v2 tag), and a file would otherwise cost a system call for each.
class BlockReader : public NoteSource {
public:
    static constexpr size_t kBlock = 16384;

    explicit BlockReader(NoteSource& source) : source_(source), size_(source.size()) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t at, std::span<unsigned char> into) override
    {
        if (failed_ || at > size_ || size_ - at < into.size())
            return false;
        if (into.size() >= kBlock) {
            failed_ = !source_.read(at, into);
            return !failed_;
        }
        const std::span<const unsigned char> held = peek(at, into.size());
        std::copy(held.begin(), held.end(), into.begin());
        return held.size() == into.size();
    }
    // Up to `n` (at most kBlock) bytes from `at` on, fewer at the end; none when a read failed.
    std::span<const unsigned char> peek(std::uint64_t at, size_t n)
    {
        if (failed_ || at >= size_)
            return {};
        n = static_cast<size_t>(std::min<std::uint64_t>({n, kBlock, size_ - at}));
        if (at < held_ || at + n > held_ + block_.size()) {
            block_.resize(static_cast<size_t>(std::min<std::uint64_t>(kBlock, size_ - at)));
            held_ = at;
            failed_ = !source_.read(at, block_);
            if (failed_)
                return {};
        }
        return std::span<const unsigned char>(block_).subspan(static_cast<size_t>(at - held_), n);
    }
    bool failed() const { return failed_; }

private:
    NoteSource& source_;
    std::uint64_t size_;
    std::vector<unsigned char> block_;
    std::uint64_t held_ = 0; // where block_ starts in the source
    bool failed_ = false;
};

bool startsWith(std::span<const unsigned char> bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Where the audio starts: past the ID3v2 tags, which mpg123 gets no chance to parse. Nothing when
// a tag claims more than there is. mpg123 skips a tag of any version by its size, and a footer
// wherever the flag is set, not only in version 2.4 which defines it. A header whose size it
// cannot read (a byte with its high bit set, as some taggers write) it takes for junk and hunts on
// through, so the audio starts there.
std::optional<std::uint64_t> audioStart(BlockReader& in)
{
    constexpr size_t kHeader = 10;
    std::uint64_t at = 0;
    for (std::span<const unsigned char> bytes; startsWith(bytes = in.peek(at, BlockReader::kBlock), "ID3");) {
        // Every tag whose header lies in this block, the next block from the first that does not.
        for (std::span<const unsigned char> h = bytes; startsWith(h, "ID3") && h.size() >= kHeader;) {
            if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
                return at;
            const std::uint64_t body = std::uint64_t(h[6]) << 21 | std::uint64_t(h[7]) << 14 | std::uint64_t(h[8]) << 7 | h[9];
            const std::uint64_t tag = kHeader + body + ((h[5] & 0x10) != 0 ? kHeader : 0);
            if (tag > in.size() - at)
                return std::nullopt;
            at += tag;
            h = tag < h.size() ? h.subspan(static_cast<size_t>(tag)) : std::span<const unsigned char>();
        }
        if (bytes.size() < kHeader)
            return std::nullopt; // "ID3" and no room for the rest of a tag's header
    }
    return at;
}

// Whether the audio starts as MP3 does, with a Layer III frame header, past the zero bytes some
// taggers pad with: such a note is damaged when mpg123 plays nothing of it, other files are no MP3.
bool startsAsMp3(BlockReader& in, std::uint64_t at)
{
    for (std::span<const unsigned char> bytes; !(bytes = in.peek(at, BlockReader::kBlock)).empty();) {
        const auto nonzero = std::find_if(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; });
        at += static_cast<std::uint64_t>(nonzero - bytes.begin());
        if (nonzero != bytes.end())
            break;
    }
    constexpr int kLayer3 = 1; // the header's layer bits
    const std::span<const unsigned char> h = in.peek(at, 4);
    return h.size() == 4 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1
           && ((h[1] >> 1) & 3) == kLayer3 && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

// The first bytes of a source, as if the file ended there.
class Prefix : public NoteSource {
public:
    Prefix(NoteSource& source, std::uint64_t size) : source_(source), size_(std::min(size, source.size())) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t at, std::span<unsigned char> into) override
    {
        return at <= size_ && size_ - at >= into.size() && source_.read(at, into);
    }

private:
    NoteSource& source_;
    std::uint64_t size_;
};

// Frames one after another, each where the one before ends, are a note's. Where mpg123 hunted
// through junk, fewer than this in a row are bytes of the junk that look like frames: one random
// tail in a few holds such a "frame", of any layer and rate, and none held two in a row.
constexpr int kFramesInARow = 3;

// Whether frames lie in a row somewhere from `from` on, however much junk lies before them:
// mpg123 hunts through all of it.
bool framesFollow(const Mpg123& m, NoteSource& in, std::uint64_t from)
{
    Mpg123Stream stream(m, in, from, true);
    mpg123_handle* h = stream.handle();
    if (!h)
        return false;
    std::uint64_t end = 0;
    int inARow = 0;
    for (int r; (r = m.mpg123_framebyframe_next(h)) == MPG123_OK || r == MPG123_NEW_FORMAT;) {
        mpg123_frameinfo2 info{};
        m.mpg123_info2(h, &info);
        const off_t at = m.mpg123_framepos(h);
        inARow = at >= 0 && static_cast<std::uint64_t>(at) == end ? inARow + 1 : 1;
        end = static_cast<std::uint64_t>(std::max<off_t>(at, 0)) + static_cast<std::uint64_t>(std::max(info.framesize, 0));
        if (info.bitrate != 0 && inARow >= kFramesInARow)
            return true;
    }
    return false;
}

// mpg123's parse of the frames from `start` on, as the decoder meets them. The note's frames run
// from the first to the last of kFramesInARow or more in a row; what mpg123 finds after them by
// hunting through junk plays nothing, and where it gives up hunting the note ends, unless frames
// follow the junk: then the note is damaged inside.
Mp3Length parseFrames(const Mpg123& m, BlockReader& in, std::uint64_t start)
{
    Mp3Length result;
    result.start = start;
    Mpg123Stream stream(m, in, start);
    const auto refused = [&](NoteFileFault fault, std::string why) {
        result.fault = stream.readFailed() || in.failed() ? NoteFileFault::Unreadable : fault;
        result.why = fault == NoteFileFault::Damaged ? std::move(why) : std::string();
        return result;
    };
    // Before its first frame, what mpg123 cannot read is no MP3 unless it starts as one.
    const auto unread = [&](std::string why) {
        return refused(startsAsMp3(in, start) ? NoteFileFault::Damaged : NoteFileFault::NotMp3, std::move(why));
    };
    mpg123_handle* h = stream.handle();
    if (!h)
        return refused(NoteFileFault::Damaged, "mpg123: " + stream.why());
    bool mono = false;
    bool gaveUp = false;        // mpg123 stopped hunting for a next frame
    std::uint64_t end = 0;      // of the frame before, from `start`
    std::uint64_t noteEnd = 0;  // of the note's frames so far
    int runs = 0, inARow = 0;
    // A frame of another kind not yet known to be the note's, and what it makes of the note.
    std::optional<std::pair<NoteFileFault, std::string>> odd;
    for (int r; (r = m.mpg123_framebyframe_next(h)) != MPG123_DONE;) {
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            const std::string why = "mpg123: " + stream.why(r);
            if (result.sampleRate == 0)
                return unread(why);
            if (m.mpg123_errcode(h) != MPG123_RESYNC_FAIL)
                return refused(NoteFileFault::Damaged, why);
            gaveUp = true;
            break;
        }
        mpg123_frameinfo2 info{};
        m.mpg123_info2(h, &info);
        const bool first = result.sampleRate == 0;
        if (first) {
            result.sampleRate = static_cast<int>(info.rate);
            mono = info.mode == MPG123_M_MONO;
        }
        const off_t at = m.mpg123_framepos(h);
        if (at < 0)
            return refused(NoteFileFault::Damaged, "mpg123: " + stream.why());
        if (first || static_cast<std::uint64_t>(at) != end) {
            ++runs;
            inARow = 0;
        }
        ++inARow;
        end = static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(std::max(info.framesize, 0));
        // An MP2 or MP1 file, and free format, whose frames mpg123 finds by hunting for the next.
        if (!odd && (info.layer != 3 || info.bitrate == 0))
            odd.emplace(first ? NoteFileFault::NotMp3 : NoteFileFault::Damaged,
                        info.layer != 3 ? "a Layer " + std::to_string(info.layer) + " frame among its frames"
                                        : "a free-format frame among its frames");
        if (!odd && (info.rate != result.sampleRate || (info.mode == MPG123_M_MONO) != mono))
            odd.emplace(NoteFileFault::Damaged, "frames of another sample rate or channel count among its frames");
        if (runs == 1 || inARow >= kFramesInARow) {
            noteEnd = end;
            if (odd)
                return refused(odd->first, odd->second);
        }
    }
    if (stream.readFailed() || in.failed())
        return refused(NoteFileFault::Unreadable, "");
    if (result.sampleRate == 0)
        return unread("no frame that mpg123 can read");
    if (gaveUp && framesFollow(m, in, start + noteEnd))
        return refused(NoteFileFault::Damaged, "frames after bytes that mpg123 gives up hunting through");
    if (in.failed())
        return refused(NoteFileFault::Unreadable, "");
    // Counted over the note's frames, less what an Info frame says the encoder added. Where the
    // parse went past them, mpg123 counts them again as a file that ends with them.
    off_t length = 0;
    if (!gaveUp && end == noteEnd) {
        length = m.mpg123_length(h);
    } else {
        Prefix note(in, start + noteEnd);
        Mpg123Stream frames(m, note, start);
        mpg123_handle* f = frames.handle();
        int r = MPG123_ERR;
        while (f && ((r = m.mpg123_framebyframe_next(f)) == MPG123_OK || r == MPG123_NEW_FORMAT)) {
        }
        if (in.failed())
            return refused(NoteFileFault::Unreadable, "");
        length = r == MPG123_DONE ? m.mpg123_length(f) : -1;
        if (length < 0)
            return refused(NoteFileFault::Damaged, "mpg123: " + frames.why(r == MPG123_DONE ? MPG123_ERR : r));
    }
    if (length < 0)
        return refused(NoteFileFault::Damaged, "mpg123: " + stream.why());
    if (length == 0)
        return refused(NoteFileFault::Damaged, "no sound in it");
    result.samples = static_cast<std::uint64_t>(length);
    if (result.samples > std::uint64_t(kLongestNoteSeconds) * std::uint64_t(result.sampleRate))
        result.fault = NoteFileFault::TooLong;
    return result;
}

} // namespace

bool BytesSource::read(std::uint64_t at, std::span<unsigned char> into)
{
    if (at > bytes_.size() || bytes_.size() - at < into.size())
        return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
    return true;
}

Mp3Length measureMp3(NoteSource& source)
{
    BlockReader in(source);
    Mp3Length result;
    const std::optional<std::uint64_t> start = audioStart(in);
    // mpg123 would skip a RIFF file's chunks to play the MP3 inside: it is a WAV file all the same.
    if (!start || startsWith(in.peek(*start, 4), "RIFF")) {
        result.fault = in.failed() ? NoteFileFault::Unreadable : NoteFileFault::NotMp3;
        return result;
    }
    const Mpg123* m = mpg123Library(result.why);
    if (!m) {
        result.fault = NoteFileFault::NoDecoder;
        return result;
    }
    return parseFrames(*m, in, *start);
}

Mp3Length measureMp3(std::span<const unsigned char> bytes)
{
    BytesSource source(bytes);
    return measureMp3(source);
}

std::string describe(const Mp3Length& length)
{
    const std::string words = describe(length.fault);
    return length.why.empty() ? words : words + " (" + length.why + ")";
}

} // namespace quorvel
