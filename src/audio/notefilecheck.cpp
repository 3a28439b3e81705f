#include "audio/notefilecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace quorvel {

namespace {
NoteFileFault classify(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return NoteFileFault::NotAFile;
    if (st.st_size <= 0)
        return NoteFileFault::Empty;
    if (static_cast<std::uintmax_t>(st.st_size) > kNoteFileLimit)
        return NoteFileFault::TooLarge;
    return NoteFileFault::None;
}

NoteFileFault openFault(int error)
{
    return error == ENOENT || error == ENOTDIR ? NoteFileFault::Missing : NoteFileFault::Unreadable;
}

// Reads up to bytes.size() bytes; a file cut short since its size was taken yields what is there.
bool readAll(int fd, std::vector<unsigned char>& bytes)
{
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// One MPEG audio frame header (ISO 11172-3, 13818-3 and the 2.5 extension), Layer III only.
struct Mp3Frame {
    int version = 0;    // the header's two version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int rateIndex = 0;
    int sampleRate = 0; // Hz
    int samples = 0;    // per channel
    size_t length = 0;  // bytes, header included; 0 for a free-format frame, whose length is not given
};

constexpr int kLayer3 = 1; // the header's layer bits
constexpr int kMpeg1 = 3;  // and version bits
constexpr int kMpeg2 = 2;

std::optional<Mp3Frame> layer3FrameAt(std::span<const unsigned char> bytes, size_t at)
{
    // kbit/s by bit-rate index, Layer III: MPEG-1, then MPEG-2 and 2.5. Index 0 is free format.
    static constexpr int kBitrates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static constexpr int kRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5
    if (bytes.size() < 4 || at > bytes.size() - 4)
        return std::nullopt;
    const unsigned char* h = bytes.data() + at;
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
    frame.sampleRate = kRates[rateIndex] >> (version == kMpeg1 ? 0 : version == kMpeg2 ? 1 : 2);
    frame.samples = version == kMpeg1 ? 1152 : 576;
    const int kbps = kBitrates[version == kMpeg1 ? 0 : 1][bitrateIndex];
    const int padding = (h[2] >> 1) & 1;
    frame.length = static_cast<size_t>(frame.samples / 8 * kbps * 1000 / frame.sampleRate + padding);
    if (kbps == 0)
        frame.length = 0;
    return frame;
}

bool startsWith(std::span<const unsigned char> bytes, size_t at, const char* magic)
{
    const size_t n = std::strlen(magic);
    return at <= bytes.size() && bytes.size() - at >= n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

uint32_t littleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The length of the ID3v2 tag at `at`, or nothing when there is none or it is damaged.
std::optional<size_t> id3v2Length(std::span<const unsigned char> bytes, size_t at)
{
    constexpr size_t kHeader = 10;
    if (!startsWith(bytes, at, "ID3") || bytes.size() - at < kHeader)
        return std::nullopt;
    const unsigned char* h = bytes.data() + at;
    if (h[3] < 2 || h[3] > 4 || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
        return std::nullopt;
    const size_t body = size_t(h[6]) << 21 | size_t(h[7]) << 14 | size_t(h[8]) << 7 | size_t(h[9]);
    const bool footer = h[3] == 4 && (h[5] & 0x10) != 0;
    return kHeader + body + (footer ? kHeader : 0);
}

// Whether a decoder hunting for frames could find one in `bytes`: eleven set bits in a row.
bool holdsFrameSync(std::span<const unsigned char> bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0)
            return true;
    return false;
}

// Where the audio ends: before an ID3v1 tag and, ahead of it, an APE tag. Nothing when an APE tag
// claims more than there is or could hide frames: not every decoder skips APE tags, and one that
// does not would play frames inside it that were never counted. Text items, in UTF-8, hold none.
std::optional<size_t> audioEnd(std::span<const unsigned char> bytes, size_t start)
{
    constexpr size_t kId3v1 = 128;
    constexpr size_t kApeFooter = 32;
    constexpr uint32_t kApeHasHeader = 0x80000000u;
    size_t end = bytes.size();
    if (end - start >= kId3v1 && startsWith(bytes, end - kId3v1, "TAG"))
        end -= kId3v1;
    if (end - start >= kApeFooter && startsWith(bytes, end - kApeFooter, "APETAGEX")) {
        const unsigned char* footer = bytes.data() + end - kApeFooter;
        // The size counts the items and the footer; a header before them is extra.
        const uint64_t items = littleEndian32(footer + 12);
        const uint64_t header = (littleEndian32(footer + 20) & kApeHasHeader) != 0 ? kApeFooter : 0;
        if (items < kApeFooter || items + header > end - start)
            return std::nullopt;
        const size_t itemsStart = end - static_cast<size_t>(items);
        end = itemsStart - static_cast<size_t>(header);
        if ((header != 0 && !startsWith(bytes, end, "APETAGEX"))
            || holdsFrameSync(bytes.subspan(itemsStart, static_cast<size_t>(items) - kApeFooter)))
            return std::nullopt;
    }
    return end;
}
} // namespace

Mp3Length measureMp3(std::span<const unsigned char> bytes)
{
    Mp3Length result;
    size_t at = 0;
    bool tagged = false;
    while (startsWith(bytes, at, "ID3")) {
        const std::optional<size_t> tag = id3v2Length(bytes, at);
        if (!tag || *tag > bytes.size() - at) {
            result.fault = NoteFileFault::NotMp3;
            return result;
        }
        at += *tag;
        tagged = true;
    }
    // Some taggers pad past the size they write; zeros hold no frame a decoder could find.
    while (tagged && at < bytes.size() && bytes[at] == 0)
        ++at;
    const std::optional<Mp3Frame> first = layer3FrameAt(bytes, at);
    const std::optional<size_t> end = audioEnd(bytes, at);
    if (!first) {
        result.fault = NoteFileFault::NotMp3;
        return result;
    }
    result.sampleRate = first->sampleRate;
    const uint64_t longest = uint64_t(kLongestNoteSeconds) * uint64_t(first->sampleRate);
    while (end && at < *end) {
        const std::optional<Mp3Frame> frame = layer3FrameAt(bytes.first(*end), at);
        if (!frame || frame->length == 0 || frame->version != first->version || frame->rateIndex != first->rateIndex)
            break;
        result.samples += static_cast<uint64_t>(frame->samples);
        if (result.samples > longest) {
            result.fault = NoteFileFault::TooLong;
            return result;
        }
        // A last frame cut short counts whole: the decoder gets no more from it than that.
        at += frame->length;
    }
    if (!end || at < *end)
        result.fault = NoteFileFault::LengthUnknown;
    return result;
}

NoteFileFault noteFileFault(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return openFault(errno);
    if (const NoteFileFault fault = classify(st); fault != NoteFileFault::None)
        return fault;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return NoteFileFault::Unreadable;
    return NoteFileFault::None;
}

NoteFileFault readNoteFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (const NoteFileFault fault = noteFileFault(path); fault != NoteFileFault::None)
        return fault;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return openFault(errno);
    struct stat st {};
    NoteFileFault fault = ::fstat(fd, &st) == 0 ? classify(st) : NoteFileFault::Unreadable;
    if (fault == NoteFileFault::None) {
        bytes.resize(static_cast<size_t>(st.st_size));
        if (!readAll(fd, bytes))
            fault = NoteFileFault::Unreadable;
        else if (bytes.empty())
            fault = NoteFileFault::Empty;
        else
            fault = measureMp3(bytes).fault;
    }
    ::close(fd);
    if (fault != NoteFileFault::None)
        bytes.clear();
    return fault;
}

const char* describe(NoteFileFault fault)
{
    switch (fault) {
    case NoteFileFault::None: return "readable";
    case NoteFileFault::Missing: return "no such file";
    case NoteFileFault::NotAFile: return "not a regular file";
    case NoteFileFault::Empty: return "the file is empty";
    case NoteFileFault::TooLarge: return "the file is larger than any note (over 8 MB)";
    case NoteFileFault::Unreadable: return "the file cannot be read";
    case NoteFileFault::NotMp3: return "not an MP3 file";
    case NoteFileFault::LengthUnknown: return "an MP3 whose length cannot be told without playing it";
    case NoteFileFault::TooLong:
        static_assert(kLongestNoteSeconds == 30, "the words below name the bound");
        return "longer than any note (over 30 s)";
    }
    return "";
}

} // namespace quorvel
