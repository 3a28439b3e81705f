#include "mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace soundgen {

namespace {
// VBR around 100 kbit/s per channel: transparent for plucked notes, small files.
constexpr float kVbrQuality = 2.0f;
constexpr int kAlgorithmQuality = 3;

struct LameClose {
    void operator()(lame_global_flags* lame) const { lame_close(lame); }
};
} // namespace

std::vector<unsigned char> encodeMp3(const Audio& audio)
{
    std::unique_ptr<lame_global_flags, LameClose> lame(lame_init());
    if (!lame)
        throw std::runtime_error("LAME could not start");
    const bool stereo = audio.stereo();
    lame_set_in_samplerate(lame.get(), kSampleRate);
    lame_set_out_samplerate(lame.get(), kSampleRate);
    lame_set_num_channels(lame.get(), stereo ? 2 : 1);
    lame_set_mode(lame.get(), stereo ? JOINT_STEREO : MONO);
    lame_set_VBR(lame.get(), vbr_default);
    lame_set_VBR_quality(lame.get(), kVbrQuality);
    lame_set_quality(lame.get(), kAlgorithmQuality);
    if (lame_init_params(lame.get()) < 0)
        throw std::runtime_error("LAME rejected the encoder settings");

    const int samples = static_cast<int>(audio.left.size());
    // The worst case LAME documents: 1.25 bytes a sample plus 7200, and room for the final flush.
    std::vector<unsigned char> mp3(static_cast<size_t>(samples) * 5 / 4 + 2 * 7200);
    const float* right = stereo ? audio.right.data() : audio.left.data();
    const int body = lame_encode_buffer_ieee_float(lame.get(), audio.left.data(), right, samples, mp3.data(),
                                                   static_cast<int>(mp3.size()));
    if (body < 0)
        throw std::runtime_error("LAME failed to encode (" + std::to_string(body) + ")");
    const int tail = lame_encode_flush(lame.get(), mp3.data() + body, static_cast<int>(mp3.size()) - body);
    if (tail < 0)
        throw std::runtime_error("LAME failed to flush (" + std::to_string(tail) + ")");
    mp3.resize(static_cast<size_t>(body + tail));

    // LAME reserved the first frame for its info tag; filling it in tells decoders the exact length,
    // so they can drop the encoder's padding at both ends.
    std::array<unsigned char, 2880> tag{};
    const size_t tagSize = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
    if (tagSize > tag.size() || tagSize > mp3.size())
        throw std::runtime_error("LAME's info tag does not fit its frame");
    std::copy_n(tag.begin(), tagSize, mp3.begin());
    return mp3;
}

} // namespace soundgen
