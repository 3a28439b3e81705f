/*
 * Makes MP3 test notes with LAME's library and damages their Info frames. lameNote encodes a 440
 * Hz sine at amplitude 0.3 for the requested number of samples. It then overwrites the first frame
 * with the Info frame that LAME builds once it knows the length. infoEdited finds that frame and
 * rewrites its frame count or its 12-bit delay and padding, leaving every other byte as encoded.
 */
#include "support/lamenotes.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace quorvel::test {

namespace {
// This deleter closes the encoder on every path, the throws below included.
struct LameClose {
    void operator()(lame_global_flags* lame) const { lame_close(lame); }
};
} // namespace

Bytes lameNote(const LameNote& note)
{
    std::unique_ptr<lame_global_flags, LameClose> lame(lame_init());
    if (!lame)
        throw std::runtime_error("LAME could not start");
    lame_set_in_samplerate(lame.get(), note.rate);
    lame_set_out_samplerate(lame.get(), note.rate);
    lame_set_num_channels(lame.get(), note.channels);
    lame_set_bWriteVbrTag(lame.get(), note.infoFrame ? 1 : 0);
    if (lame_init_params(lame.get()) < 0)
        throw std::runtime_error("LAME rejected the encoder settings");

    std::vector<float> tone(static_cast<size_t>(note.samples));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / note.rate));
    Bytes mp3(tone.size() * 5 / 4 + 2 * 7200); // LAME's documented worst case, and room to flush
    const int body = lame_encode_buffer_ieee_float(lame.get(), tone.data(), tone.data(), static_cast<int>(tone.size()),
                                                   mp3.data(), static_cast<int>(mp3.size()));
    // Flushing is skipped once encoding has failed, so a negative body reaches the check below as
    // the error.
    const int tail = body < 0 ? body : lame_encode_flush(lame.get(), mp3.data() + body, static_cast<int>(mp3.size()) - body);
    if (tail < 0)
        throw std::runtime_error("LAME failed to encode");
    mp3.resize(static_cast<size_t>(body + tail));
    if (note.infoFrame) {
        // The first frame was kept for the Info frame, which LAME fills in once it knows the length.
        std::array<unsigned char, 2880> tag{};
        const size_t size = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
        // Refuses an empty frame, one larger than the buffer, or one longer than the whole note it
        // would overwrite.
        if (size == 0 || size > tag.size() || size > mp3.size())
            throw std::runtime_error("LAME's Info frame does not fit");
        std::copy_n(tag.begin(), size, mp3.begin());
    }
    return mp3;
}

Bytes infoEdited(Bytes note, const InfoEdit& edit)
{
    // "Info" is looked for in the first 64 bytes only; the end pointer leaves out the literal's
    // terminating NUL.
    const auto info = std::search(note.begin(), note.begin() + std::min<std::ptrdiff_t>(64, std::ssize(note)),
                                  std::begin("Info"), std::end("Info") - 1);
    // Four flag bytes follow the tag. Bit 0 of the last flag byte says a frame count is present at
    // info + 8.
    if (note.end() - info < 8 || (info[7] & 1) == 0)
        throw std::runtime_error("no frame count in the Info frame");
    const auto bigEndian = [](auto at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            at[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
    };
    if (edit.frames)
        bigEndian(info + 8, *edit.frames, 4);
    // Past the fields the flags say are there (frames, bytes, table of contents, quality), LAME's
    // own: its version, 12 bytes of levels and flags, then delay and padding in three bytes.
    const unsigned flags = info[7];
    const auto lame = info + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (note.end() - lame < 24)
        throw std::runtime_error("no LAME tag in the Info frame");
    const auto both = lame + 21;
    // Delay and padding share three bytes, 12 bits each. The bytes 0x24 0x00 0x3C give a delay of
    // 0x240 = 576 and a padding of 0x03C = 60.
    const std::uint32_t delay = edit.delay.value_or(std::uint32_t(both[0]) << 4 | both[1] >> 4);
    const std::uint32_t padding = edit.padding.value_or(std::uint32_t(both[1] & 0x0F) << 8 | both[2]);
    // Given values are cut to 12 bits, so a delay of 4097 is written as 1.
    bigEndian(both, (delay & 0xFFF) << 12 | (padding & 0xFFF), 3);
    return note;
}

} // namespace quorvel::test
