#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::test {

using Bytes = std::vector<unsigned char>;

// One kind of MPEG audio frame, by the header's fields, and its length worked out by hand from
// the standard's tables (bit rate x samples / 8 / sample rate).
struct Mp3Format {
    int version;      // header bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int bitrateIndex; // 1 to 14; 0 is free format
    int rateIndex;    // 0 to 2
    bool mono;
    size_t bytes;     // a frame without its padding byte
    int layer = 1;    // header bits: 1 Layer III, 2 Layer II, 3 Layer I
};
// MPEG-1, 128 kbit/s, 44.1 kHz, stereo: 417 bytes (418 padded) and 1152 samples a frame.
inline constexpr Mp3Format kCdFrames{3, 9, 0, false, 417};
// MPEG-2.5, 8 kbit/s, 8 kHz, mono: the smallest rate there is, 72 bytes and 576 samples a frame.
inline constexpr Mp3Format kLowestFrames{0, 1, 2, true, 72};

// Samples a frame of kCdFrames and of kLowestFrames holds; 30 s is 1148.4 and 416.7 of them.
inline constexpr uint64_t kCdFrameSamples = 1152;
inline constexpr uint64_t kLowestFrameSamples = 576;
inline constexpr size_t kCdFramesInBound = 1148;
inline constexpr size_t kLowestFramesInBound = 416;

// `count` frames of silence (side information and audio data all zero), which decoders play as
// such; every `paddedEvery`-th frame carries the padding byte when that is not 0.
Bytes silentFrames(const Mp3Format& format, size_t count, size_t paddedEvery = 0);
// `count` frames of MPEG-1 Layer III at 48 kHz and 320 kbit/s (960 bytes), mono but the first
// when `firstStereo`, whose data hides a chain of kLowestFrames headers every 72 bytes from byte
// 10 of the data on: a decoder that loses the real frames' sync locks onto that chain.
Bytes framesHidingAChain(size_t count, bool firstStereo);
// An ID3v2.3 tag with a title frame, `padding` zero bytes inside it.
Bytes id3v2Tag(const std::string& title, size_t padding = 0);
// An ID3v2 tag of that version (2 to 4) whose body is one 20-byte text frame, with the footer
// flag set; the footer itself is written when `footer` is.
Bytes id3v2FooterTag(int version, bool footer);
// An APEv2 tag with a header, one item of that value (a binary one, as a cover picture is, when
// `binary`) and its footer.
Bytes apeTag(const Bytes& value = {'n', 'o', 't', 'e'}, bool binary = false);
// `note` behind as many empty ID3v2 tags (ten bytes each) as fit in a note file of the largest
// size: a decoder that skips one tag at a time reads it ten bytes at a time.
Bytes behindEmptyTags(const Bytes& note);
// An ID3v1 tag: "TAG", the title, and zero bytes up to 128 in all.
Bytes id3v1Tag(const Bytes& title = {'n', 'o', 't', 'e'});

Bytes operator+(Bytes a, const Bytes& b);
Bytes bytesOf(const std::string& text);
// `n` random bytes from the seed `seed`.
Bytes randomBytes(size_t n, unsigned seed);
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readBytes(const std::filesystem::path& path);

} // namespace quorvel::test
