/*
 * Builds MPEG audio frames, ID3v1, ID3v2 and APEv2 tags and byte sequences as test input, and
 * writes and reads them as files. silentFrames lays four-byte headers over zeroed frames, and
 * framesHidingAChain overwrites its data bytes with a second chain of headers. The tag builders
 * join headers and bodies with operator+ and bytesOf, and behindEmptyTags fills a file up to
 * kNoteFileLimit. No state is kept between calls, and randomBytes repeats for a given seed.
 */
#include "support/mp3frames.h"

#include "audio/notefilecheck.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quorvel::test {

namespace {
// Appends `value` lowest byte first, in four bytes, the order the APEv2 builder below stores its
// numbers in.
void appendLittleEndian32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}
} // namespace

Bytes silentFrames(const Mp3Format& format, size_t count, size_t paddedEvery)
{
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        // With paddedEvery 3, frames 2, 5, 8 and so on are padded: one byte longer, with the
        // padding bit set in the third header byte.
        const bool padded = paddedEvery != 0 && i % paddedEvery == paddedEvery - 1;
        // Everything past the header stays zero, which is what makes the frame silent.
        Bytes frame(format.bytes + (padded ? 1 : 0), 0);
        frame[0] = 0xFF;
        // Sync, version, layer, no CRC.
        frame[1] = static_cast<unsigned char>(0xE0 | format.version << 3 | format.layer << 1 | 1);
        frame[2] = static_cast<unsigned char>(format.bitrateIndex << 4 | format.rateIndex << 2 | (padded ? 2 : 0));
        // The channel-mode bits: both set for a single channel, both clear for stereo.
        frame[3] = format.mono ? 0xC0 : 0x00;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

Bytes framesHidingAChain(size_t count, bool firstStereo)
{
    const Mp3Format mono48k{3, 14, 1, true, 960};
    const Bytes hidden{0xFF, 0xE3, 0x18, 0xC4}; // kLowestFrames
    // There is no padding here, so every frame is exactly 960 bytes and the loop below steps from
    // one real header to the next.
    Bytes out = silentFrames(mono48k, count);
    // Clears the channel-mode byte of the first frame only, making it stereo while the rest stay
    // mono.
    if (firstStereo)
        out[3] = 0x00;
    constexpr size_t kHeader = 4;
    // From 10 bytes past each frame's header, a copy of the hidden header goes every 72 bytes
    // while a whole four-byte header still fits before the frame ends, so no copy straddles the
    // next real header.
    for (size_t frame = 0; frame < out.size(); frame += mono48k.bytes)
        for (size_t at = frame + kHeader + 10; at + kHeader <= frame + mono48k.bytes; at += kLowestFrames.bytes)
            std::copy(hidden.begin(), hidden.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

Bytes id3v2FooterTag(int version, bool footer)
{
    // A text frame: ID and size (three bytes each in version 2.2, four and two flag bytes later).
    Bytes body = version == 2 ? bytesOf("TT2") + Bytes{0, 0, 14} : bytesOf("TIT2") + Bytes{0, 0, 0, 10, 0, 0};
    // The frame's size field matches the rest of the body: 20 bytes less a 6-byte frame header
    // gives 14 in version 2.2, and 20 less 10 gives 10 later.
    body.resize(20, 'a');
    // The byte right after the frame header is the text encoding; the rest of the body stays 'a'.
    body[version == 2 ? 6 : 10] = 0; // ISO-8859-1
    // The body's 20 bytes fit the last size byte, being below 128; 0x10 is the footer flag, set
    // even when no footer follows.
    const Bytes header{static_cast<unsigned char>(version), 0, 0x10, 0, 0, 0, static_cast<unsigned char>(body.size())};
    // The footer repeats the header behind the reversed identifier.
    return bytesOf("ID3") + header + body + (footer ? bytesOf("3DI") + header : Bytes{});
}

Bytes id3v2Tag(const std::string& title, size_t padding)
{
    Bytes body = bytesOf("TIT2");
    const size_t text = title.size() + 1; // the encoding byte, then Latin-1
    // The frame's size, big-endian in four bytes, counts the encoding byte and the title.
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<unsigned char>(text >> shift));
    body.push_back(0);
    body.push_back(0);
    body.push_back(0); // ISO-8859-1
    body.insert(body.end(), title.begin(), title.end());
    // The padding lies inside the tag, after the frame, and so counts in the tag's size.
    body.resize(body.size() + padding, 0);
    Bytes tag = bytesOf("ID3");
    tag.insert(tag.end(), {3, 0, 0});
    // The tag's size in four 7-bit bytes, high first: a body of 200 bytes gives 0, 0, 1, 72.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<unsigned char>((body.size() >> shift) & 0x7F));
    return tag + body;
}

Bytes apeTag(const Bytes& value, bool binary)
{
    const std::string key = binary ? "Cover Art (Front)" : "Title";
    Bytes item;
    appendLittleEndian32(item, static_cast<uint32_t>(value.size()));
    appendLittleEndian32(item, binary ? 2 : 0); // the item's type: text or binary
    item.insert(item.end(), key.begin(), key.end());
    item.push_back(0);
    item.insert(item.end(), value.begin(), value.end());
    // Header and footer share one layout: identifier, version 2000, size, item count 1, flags and
    // 8 reserved zeros, 32 bytes in all, which is why the size adds 32 to the item.
    const auto block = [&](bool header) {
        Bytes b = bytesOf("APETAGEX");
        appendLittleEndian32(b, 2000);
        appendLittleEndian32(b, static_cast<uint32_t>(item.size() + 32)); // items and footer
        appendLittleEndian32(b, 1);
        appendLittleEndian32(b, 0x80000000u | (header ? 0x20000000u : 0)); // has a header; is it
        b.resize(b.size() + 8, 0);
        return b;
    };
    return block(true) + item + block(false);
}

Bytes behindEmptyTags(const Bytes& note)
{
    const Bytes emptyTag = bytesOf("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0};
    Bytes bytes;
    bytes.reserve(kNoteFileLimit);
    // Adds ten-byte tags only while the whole, note included, stays within kNoteFileLimit; a note
    // already longer than the limit comes back alone.
    while (bytes.size() + emptyTag.size() + note.size() <= kNoteFileLimit)
        bytes.insert(bytes.end(), emptyTag.begin(), emptyTag.end());
    bytes.insert(bytes.end(), note.begin(), note.end());
    return bytes;
}

Bytes id3v1Tag(const Bytes& title)
{
    Bytes tag = bytesOf("TAG") + title;
    // Pads with zeros to 128 bytes, or cuts off a title longer than 125 bytes.
    tag.resize(128, 0);
    return tag;
}

// `a` is taken by value, so the sum is built in that copy and the caller's vector is left as it
// was.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes randomBytes(size_t n, unsigned seed)
{
    // The same seed always gives the same bytes: each one is the low 8 bits of one generator
    // output.
    std::mt19937 random(seed);
    Bytes bytes(n);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(random()); });
    return bytes;
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Throws when the file could not be opened or the write failed; `trunc` drops whatever the
    // file held before.
    if (!out)
        throw std::runtime_error("could not write " + path.string());
}

Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace quorvel::test
