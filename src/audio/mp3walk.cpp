// The walk over an MP3's tag and frame headers that bounds what a note decodes to. Where mpg123
// reads a stream otherwise than the standard says, the walk follows mpg123: it is what decodes.
#include "audio/notefilecheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace quorvel {

namespace {

// One MPEG audio frame header (ISO 11172-3, 13818-3 and the 2.5 extension), Layer III only.
struct Mp3Frame {
    int version = 0;    // the header's two version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int rateIndex = 0;
    bool mono = false;
    int sampleRate = 0; // Hz
    int samples = 0;    // per channel
    uint64_t length = 0; // bytes, header included; 0 for a free-format frame, whose length is not given
};

constexpr int kLayer3 = 1; // the header's layer bits
constexpr int kMpeg1 = 3;  // and version bits
constexpr int kMpeg2 = 2;
constexpr int kMonoMode = 3; // the channel-mode bits

std::optional<Mp3Frame> layer3Frame(const std::array<unsigned char, 4>& h)
{
    // kbit/s by bit-rate index, Layer III: MPEG-1, then MPEG-2 and 2.5. Index 0 is free format.
    static constexpr int kBitrates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static constexpr int kRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5
    const int version = (h[1] >> 3) & 3;
    const int layer = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer != kLayer3 || bitrateIndex == 15
        || rateIndex == 3)
        return std::nullopt;
    Mp3Frame frame;
    frame.version = version;
    frame.rateIndex = rateIndex;
    frame.mono = (h[3] >> 6) == kMonoMode;
    frame.sampleRate = kRates[rateIndex] >> (version == kMpeg1 ? 0 : version == kMpeg2 ? 1 : 2);
    frame.samples = version == kMpeg1 ? 1152 : 576;
    const int kbps = kBitrates[version == kMpeg1 ? 0 : 1][bitrateIndex];
    const int padding = (h[2] >> 1) & 1;
    frame.length = kbps == 0 ? 0 : static_cast<uint64_t>(frame.samples / 8 * kbps * 1000 / frame.sampleRate + padding);
    return frame;
}

// mpg123 takes a stream's first header for a false sync, and hunts on byte by byte through the
// frame's data, unless the header after it agrees in version, layer, sample rate and in whether
// it is mono. Frames later on that differ in these are no stream a note is made of either.
bool sameStream(const Mp3Frame& a, const Mp3Frame& b)
{
    return a.version == b.version && a.rateIndex == b.rateIndex && a.mono == b.mono;
}

// Reads through a source, remembering that a read failed.
struct Reader {
    NoteSource& source;
    uint64_t size = source.size();
    bool failed = false;

    // Whether `n` bytes from `at` are there and were read into `into`.
    bool read(uint64_t at, unsigned char* into, size_t n)
    {
        if (failed || at > size || size - at < n)
            return false;
        failed = !source.read(at, {into, n});
        return !failed;
    }
    bool startsWith(uint64_t at, const char* magic)
    {
        const size_t n = std::strlen(magic);
        std::array<unsigned char, 8> got{};
        return n <= got.size() && read(at, got.data(), n) && std::memcmp(got.data(), magic, n) == 0;
    }
    std::optional<Mp3Frame> frameAt(uint64_t at, uint64_t end)
    {
        std::array<unsigned char, 4> h{};
        if (at > end || end - at < h.size() || !read(at, h.data(), h.size()))
            return std::nullopt;
        return layer3Frame(h);
    }
    // Calls `each` on the bytes from `from` to `to` a block at a time while it returns true;
    // false when it stopped or a read failed.
    template <class Each>
    bool scan(uint64_t from, uint64_t to, Each each)
    {
        std::array<unsigned char, 4096> block;
        while (from < to) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), to - from));
            if (!read(from, block.data(), n) || !each(std::span<const unsigned char>(block.data(), n), from))
                return false;
            from += n;
        }
        return true;
    }
};

uint32_t littleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The length of the ID3v2 tag at `at`, or nothing when it is damaged. mpg123 skips a footer
// wherever the flag is set, not only in version 2.4 which defines it.
std::optional<uint64_t> id3v2Length(Reader& in, uint64_t at)
{
    std::array<unsigned char, 10> h{};
    if (!in.read(at, h.data(), h.size()))
        return std::nullopt;
    if (h[3] < 2 || h[3] > 4 || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
        return std::nullopt;
    const uint64_t body = uint64_t(h[6]) << 21 | uint64_t(h[7]) << 14 | uint64_t(h[8]) << 7 | uint64_t(h[9]);
    const bool footer = (h[5] & 0x10) != 0;
    return h.size() + body + (footer ? h.size() : 0);
}

// Whether mpg123, hunting from `from` to `to` once the frames end, could find a frame there:
// eleven set bits in a row. It does not skip APE tags, and it hunts through an ID3v1 tag too.
bool holdsFrameSync(Reader& in, uint64_t from, uint64_t to)
{
    bool afterFF = false;
    bool found = false;
    in.scan(from, to, [&](std::span<const unsigned char> bytes, uint64_t) {
        for (const unsigned char b : bytes) {
            found = afterFF && (b & 0xE0) == 0xE0;
            if (found)
                return false;
            afterFF = b == 0xFF;
        }
        return true;
    });
    return found;
}

// Where the audio ends: before an ID3v1 tag and, ahead of it, an APE tag. Nothing when an APE tag
// claims more than there is, or when the tags could hide a frame.
std::optional<uint64_t> audioEnd(Reader& in, uint64_t start)
{
    constexpr uint64_t kId3v1 = 128;
    constexpr uint64_t kApeFooter = 32;
    constexpr uint32_t kApeHasHeader = 0x80000000u;
    uint64_t end = in.size;
    if (end - start >= kId3v1 && in.startsWith(end - kId3v1, "TAG"))
        end -= kId3v1;
    if (end - start >= kApeFooter && in.startsWith(end - kApeFooter, "APETAGEX")) {
        std::array<unsigned char, kApeFooter> footer{};
        if (!in.read(end - kApeFooter, footer.data(), footer.size()))
            return std::nullopt;
        // The size counts the items and the footer; a header before them is extra.
        const uint64_t items = littleEndian32(footer.data() + 12);
        const uint64_t header = (littleEndian32(footer.data() + 20) & kApeHasHeader) != 0 ? kApeFooter : 0;
        if (items < kApeFooter || items + header > end - start)
            return std::nullopt;
        end -= items + header;
        if (header != 0 && !in.startsWith(end, "APETAGEX"))
            return std::nullopt;
    }
    if (holdsFrameSync(in, end, in.size))
        return std::nullopt;
    return end;
}

Mp3Length walk(Reader& in)
{
    Mp3Length result;
    const auto fault = [&](NoteFileFault f) {
        result.fault = in.failed ? NoteFileFault::Unreadable : f;
        return result;
    };
    uint64_t at = 0;
    bool tagged = false;
    while (in.startsWith(at, "ID3")) {
        const std::optional<uint64_t> tag = id3v2Length(in, at);
        if (!tag || *tag > in.size - at)
            return fault(NoteFileFault::NotMp3);
        at += *tag;
        tagged = true;
    }
    // Some taggers pad past the size they write; zeros hold no frame a decoder could find.
    if (tagged && !in.frameAt(at, in.size))
        in.scan(at, in.size, [&](std::span<const unsigned char> bytes, uint64_t from) {
            const auto nonzero = std::find_if(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; });
            at = from + static_cast<uint64_t>(nonzero - bytes.begin());
            return nonzero == bytes.end();
        });
    const std::optional<Mp3Frame> first = in.frameAt(at, in.size);
    if (!first)
        return fault(NoteFileFault::NotMp3);
    result.sampleRate = first->sampleRate;
    result.frameSamples = first->samples;
    const std::optional<uint64_t> end = audioEnd(in, at);
    const uint64_t longest = uint64_t(kLongestNoteSeconds) * uint64_t(first->sampleRate);
    bool firstFrame = true;
    while (end && at < *end) {
        const std::optional<Mp3Frame> frame = in.frameAt(at, *end);
        if (!frame || frame->length == 0 || !sameStream(*frame, *first))
            break;
        // The first frame stands only if a frame of its stream follows, or nothing at all.
        if (firstFrame && at + frame->length < in.size) {
            const std::optional<Mp3Frame> next = in.frameAt(at + frame->length, *end);
            if (!next || !sameStream(*next, *first))
                break;
        }
        firstFrame = false;
        result.samples += static_cast<uint64_t>(frame->samples);
        if (result.samples > longest)
            return fault(NoteFileFault::TooLong);
        // A last frame cut short counts whole: the decoder gets no more from it than that.
        at += frame->length;
    }
    if (!end || at < *end)
        return fault(NoteFileFault::LengthUnknown);
    return in.failed ? fault(NoteFileFault::Unreadable) : result;
}

// A note already in memory.
class MemorySource : public NoteSource {
public:
    explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t at, std::span<unsigned char> into) override
    {
        if (at > bytes_.size() || bytes_.size() - at < into.size())
            return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
        return true;
    }

private:
    std::span<const unsigned char> bytes_;
};

} // namespace

Mp3Length measureMp3(NoteSource& source)
{
    Reader in{source};
    return walk(in);
}

Mp3Length measureMp3(std::span<const unsigned char> bytes)
{
    MemorySource source(bytes);
    return measureMp3(source);
}

} // namespace quorvel
