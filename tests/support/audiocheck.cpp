#include "support/audiocheck.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace quorvel::test {

namespace {
struct HipClose {
    void operator()(hip_global_flags* hip) const { hip_decode_exit(hip); }
};

void quiet(const char*, va_list) {}

// Minimum of a parabola through (x-1, x, x+1): the offset from x, within half a sample.
double parabolicOffset(double before, double at, double after)
{
    const double curvature = before - 2 * at + after;
    return curvature > 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
}
} // namespace

std::optional<DecodedAudio> decodeMp3(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::unique_ptr<hip_global_flags, HipClose> hip(hip_decode_init());
    if (!hip)
        return std::nullopt;
    hip_set_errorf(hip.get(), quiet);
    hip_set_msgf(hip.get(), quiet);
    hip_set_debugf(hip.get(), quiet);

    DecodedAudio audio;
    // One frame at a time: at most 1152 samples a channel.
    std::array<short, 4608> left{}, right{};
    mp3data_struct header{};
    const auto take = [&](int samples) {
        for (int i = 0; i < samples; ++i) {
            const int l = left[static_cast<size_t>(i)];
            const int r = audio.channels == 2 ? right[static_cast<size_t>(i)] : l;
            audio.peak = std::max({audio.peak, std::abs(l), std::abs(r)});
            audio.mono.push_back(static_cast<float>(l + r) / (2.0f * 32768.0f));
        }
    };
    // LAME's decoder can answer "need more" (after the info tag's frame) while whole frames still
    // wait in its buffer, so it gets feeds shorter than any frame, each drained.
    constexpr size_t kFeed = 64;
    for (size_t offset = 0; offset < bytes.size(); offset += kFeed) {
        const size_t length = std::min(kFeed, bytes.size() - offset);
        int samples = hip_decode1_headers(hip.get(), bytes.data() + offset, length, left.data(), right.data(), &header);
        while (samples > 0) {
            audio.sampleRate = header.samplerate;
            audio.channels = header.stereo;
            take(samples);
            samples = hip_decode1_headers(hip.get(), bytes.data(), 0, left.data(), right.data(), &header);
        }
        if (samples < 0)
            return std::nullopt;
    }
    // The info tag counts the samples; a decode that comes up short is no decode.
    if (header.nsamp > 0 && header.nsamp != audio.mono.size())
        return std::nullopt;
    if (audio.mono.empty() || audio.sampleRate <= 0)
        return std::nullopt;
    return audio;
}

double estimatePitch(const std::vector<float>& samples, int sampleRate, size_t start, double minHz, double maxHz)
{
    constexpr size_t kWindow = 2048;
    constexpr double kThreshold = 0.15;
    const size_t maxLag = static_cast<size_t>(sampleRate / minHz) + 2;
    const size_t minLag = std::max<size_t>(2, static_cast<size_t>(sampleRate / maxHz));
    if (start + kWindow + maxLag + 1 > samples.size())
        return 0.0;
    // Squared difference between the window and itself moved by each lag.
    std::vector<double> diff(maxLag + 1, 0.0);
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < kWindow; ++i) {
            const double d = samples[start + i] - samples[start + i + lag];
            sum += d * d;
        }
        diff[lag] = sum;
    }
    // The first deep dip of the normalised difference is the period; later dips are its multiples.
    std::vector<double> normalised(maxLag + 1, 1.0);
    double running = 0;
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        running += diff[lag];
        normalised[lag] = running > 0 ? diff[lag] * static_cast<double>(lag) / running : 1.0;
    }
    // Shallow dips from strong partials can come first, so only dips nearly as deep as the deepest count.
    const double deepest = *std::min_element(normalised.begin() + static_cast<long>(minLag), normalised.end());
    if (deepest >= kThreshold)
        return 0.0;
    const double accept = std::min(kThreshold, 2 * deepest + 0.02);
    size_t period = 0;
    for (size_t lag = minLag; lag < maxLag; ++lag) {
        if (normalised[lag] < accept) {
            while (lag + 1 < maxLag && normalised[lag + 1] < normalised[lag])
                ++lag;
            period = lag;
            break;
        }
    }
    if (period == 0)
        return 0.0;
    // The dip at the largest multiple of the period within reach pins the period down to a
    // fraction of a sample divided by that multiple.
    const double coarse = static_cast<double>(period) + parabolicOffset(diff[period - 1], diff[period], diff[period + 1]);
    const size_t cycles = std::max<size_t>(1, static_cast<size_t>((static_cast<double>(maxLag) - 2) / coarse));
    // The coarse period is off by well under a sample, so the dip lies within a few samples of its
    // guess and far from the neighbouring multiples.
    const double guess = coarse * static_cast<double>(cycles);
    const double reach = std::min(coarse / 4, 0.5 * static_cast<double>(cycles) + 2);
    const size_t from = std::max<size_t>(2, static_cast<size_t>(guess - reach));
    const size_t to = std::min(maxLag - 1, static_cast<size_t>(guess + reach) + 1);
    size_t lag = from;
    for (size_t candidate = from; candidate <= to; ++candidate)
        if (diff[candidate] < diff[lag])
            lag = candidate;
    const double refined = (static_cast<double>(lag) + parabolicOffset(diff[lag - 1], diff[lag], diff[lag + 1])) /
                           static_cast<double>(cycles);
    return sampleRate / refined;
}

double centsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}

} // namespace quorvel::test
