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
    const int tail = body < 0 ? body : lame_encode_flush(lame.get(), mp3.data() + body, static_cast<int>(mp3.size()) - body);
    if (tail < 0)
        throw std::runtime_error("LAME failed to encode");
    mp3.resize(static_cast<size_t>(body + tail));
    if (note.infoFrame) {
        // The first frame was kept for the Info frame, which LAME fills in once it knows the length.
        std::array<unsigned char, 2880> tag{};
        const size_t size = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
        if (size == 0 || size > tag.size() || size > mp3.size())
            throw std::runtime_error("LAME's Info frame does not fit");
        std::copy_n(tag.begin(), size, mp3.begin());
    }
    return mp3;
}

} // namespace quorvel::test
