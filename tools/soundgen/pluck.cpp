#include "pluck.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace soundgen {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kNoteSeconds = 2.0;
constexpr double kNoteFadeSeconds = 0.2;
constexpr double kThudSeconds = 0.22;
constexpr double kThudFadeSeconds = 0.06;
constexpr double kAttackSeconds = 0.001; // keeps the first sample from jumping off zero
constexpr double kBrightHz = 3000.0;     // where Timbre::brightRing is measured
constexpr double kLowE = 82.41;
// Higher strings and frets ring shorter: ring time falls with this power of the frequency.
constexpr double kRingSlope = 0.35;
constexpr double kThudHz = 92.5;
constexpr double kThudLevel = 0.8; // relative to the notes' peak

// xorshift64*: small, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
    double uniform() // [-1, 1)
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t bits = (state_ * 0x2545f4914f6cdd1dull) >> 11;
        return static_cast<double>(bits) / static_cast<double>(1ull << 52) - 1.0;
    }

private:
    uint64_t state_;
};

// Phase delay, in samples, of the allpass (c + z^-1) / (1 + c z^-1) at w radians per sample.
double allpassDelay(double c, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w);
    return -std::arg((c + z1) / (1.0 + c * z1)) / w;
}

// The allpass coefficient whose phase delay at w is `delay` (0.5 to 1.5 samples). Solved at the
// note's own frequency rather than from the low-frequency approximation, so high notes stay in tune.
double allpassFor(double delay, double w)
{
    double lo = -0.95, hi = 0.95; // the delay falls as c rises
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (allpassDelay(mid, w) > delay ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// One trip round the string: a whole-sample delay, the loss filter a0 + a1 z^-1 + a0 z^-2 with
// a1 = 1 - 2 a0 (symmetric, so it delays every partial by exactly one sample and keeps them
// harmonic), the allpass for the fractional rest of the period, and a gain for the decay.
struct StringLoop {
    int delay = 0;
    double a0 = 0;
    double allpass = 0;
    double gain = 0;
};

StringLoop tune(double frequency, double ring, double brightRing)
{
    const double period = kSampleRate / frequency;
    const double w0 = 2 * kPi / period;
    const double wBright = 2 * kPi * kBrightHz / kSampleRate;
    // Gains per trip that let the fundamental and the partials near kBrightHz fall 60 dB in their times.
    const double fundamentalGain = std::pow(10.0, -3.0 / (ring * frequency));
    const double brightGain = std::pow(10.0, -3.0 / (brightRing * frequency));
    const double ratio = brightGain / fundamentalGain;
    // The loss filter's magnitude is 1 - 2 a0 (1 - cos w).
    const double c0 = 1 - std::cos(w0);
    const double cBright = 1 - std::cos(wBright);
    StringLoop loop;
    loop.a0 = std::clamp((1 - ratio) / (2 * (cBright - ratio * c0)), 0.0, 0.25);
    loop.gain = std::min(fundamentalGain / (1 - 2 * loop.a0 * c0), 0.99999);
    loop.delay = static_cast<int>(std::floor(period - 1.5));
    loop.allpass = allpassFor(period - 1 - loop.delay, w0);
    return loop;
}

// What the loop holds as the pick lets go, one period long: the string's triangle shape, peaking
// at the plucking point, so the fundamental is always the strongest partial and the partials with
// a node at that point are missing; plus the pick's scrape, noise with the same gaps. A soft pluck
// has less scrape and rounder corners.
std::vector<double> excitation(double period, double pickPosition, double softness, Random& random)
{
    const size_t length = static_cast<size_t>(std::lround(period));
    const size_t pick = std::clamp<size_t>(static_cast<size_t>(std::lround(pickPosition * period)), 1, length - 1);
    const double scrape = 0.6 * (1 - softness);
    std::vector<double> noise(length);
    for (double& x : noise)
        x = random.uniform();
    std::vector<double> pluck(length);
    for (size_t i = 0; i < length; ++i) {
        const double x = (static_cast<double>(i) + 0.5) / static_cast<double>(length);
        const double triangle = x < pickPosition ? x / pickPosition : (1 - x) / (1 - pickPosition);
        pluck[i] = triangle + scrape * (noise[i] - noise[(i + length - pick) % length]);
    }
    // The buffer is one period of a repeating wave, so it is smoothed round the circle, twice so
    // the start has settled.
    const double pole = 0.1 + 0.85 * softness;
    double smooth = 0;
    for (size_t i = 0; i < 2 * length; ++i) {
        smooth = (1 - pole) * pluck[i % length] + pole * smooth;
        if (i >= length)
            pluck[i - length] = smooth;
    }
    // An offset would circle the loop as a slowly dying bias.
    double mean = 0;
    for (double x : pluck)
        mean += x;
    mean /= static_cast<double>(length);
    for (double& x : pluck)
        x -= mean;
    return pluck;
}

std::vector<double> ringString(const StringLoop& loop, const std::vector<double>& pluck, size_t length)
{
    std::vector<double> y(length, 0.0);
    const auto at = [&y](long i) { return i >= 0 ? y[static_cast<size_t>(i)] : 0.0; };
    const double a1 = 1 - 2 * loop.a0;
    double vPrev = 0, wPrev = 0;
    for (size_t n = 0; n < length; ++n) {
        const long back = static_cast<long>(n) - loop.delay;
        const double v = loop.a0 * at(back) + a1 * at(back - 1) + loop.a0 * at(back - 2);
        const double w = loop.allpass * v + vPrev - loop.allpass * wPrev;
        vPrev = v;
        wPrev = w;
        y[n] = loop.gain * w + (n < pluck.size() ? pluck[n] : 0.0);
    }
    return y;
}

void removeDc(std::vector<double>& x)
{
    double inPrev = 0, outPrev = 0;
    for (double& s : x) {
        const double out = s - inPrev + 0.995 * outPrev;
        inPrev = s;
        outPrev = out;
        s = out;
    }
}

// Two delayed copies swept in opposite directions, one per side: wide in stereo, while in a mono
// mix their pitch wobbles cancel. The sweep is shallow (about 4 cents either way) so each side
// stays in tune too.
void addChorus(const std::vector<double>& dry, std::vector<double>& left, std::vector<double>& right)
{
    constexpr double kBaseDelay = 0.012, kDepth = 0.0005, kRate = 0.8, kMix = 0.5;
    const auto delayed = [&dry](double position) {
        if (position < 0)
            return 0.0;
        const size_t i = static_cast<size_t>(position);
        const double frac = position - static_cast<double>(i);
        const double next = i + 1 < dry.size() ? dry[i + 1] : 0.0;
        return dry[i] + frac * (next - dry[i]);
    };
    left = dry;
    right = dry;
    for (size_t n = 0; n < dry.size(); ++n) {
        const double sweep = kDepth * std::sin(2 * kPi * kRate * static_cast<double>(n) / kSampleRate);
        const double t = static_cast<double>(n);
        left[n] += kMix * delayed(t - (kBaseDelay + sweep) * kSampleRate);
        right[n] += kMix * delayed(t - (kBaseDelay - sweep) * kSampleRate);
    }
}

// Short fade in, raised-cosine fade out, peak at `level`.
Audio finish(const Timbre& timbre, std::vector<double> mono, double level, double fadeSeconds)
{
    std::vector<std::vector<double>> channels;
    if (timbre.chorus) {
        channels.resize(2);
        addChorus(mono, channels[0], channels[1]);
    } else {
        channels.push_back(std::move(mono));
    }
    const size_t length = channels[0].size();
    const size_t attack = static_cast<size_t>(kAttackSeconds * kSampleRate);
    const size_t fade = static_cast<size_t>(fadeSeconds * kSampleRate);
    double peak = 0;
    for (auto& channel : channels) {
        for (size_t n = 0; n < attack; ++n)
            channel[n] *= static_cast<double>(n) / static_cast<double>(attack);
        for (size_t n = 0; n < fade; ++n)
            channel[length - 1 - n] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(n) / static_cast<double>(fade));
        for (double s : channel)
            peak = std::max(peak, std::abs(s));
    }
    const double scale = peak > 0 ? level / peak : 0.0;
    const auto toFloat = [scale](const std::vector<double>& channel) {
        std::vector<float> out(channel.size());
        std::transform(channel.begin(), channel.end(), out.begin(),
                       [scale](double s) { return static_cast<float>(s * scale); });
        return out;
    };
    Audio audio;
    audio.left = toFloat(channels[0]);
    if (channels.size() > 1)
        audio.right = toFloat(channels[1]);
    return audio;
}

size_t samplesOf(double seconds)
{
    return static_cast<size_t>(seconds * kSampleRate);
}
} // namespace

const std::vector<Timbre>& timbres()
{
    // name, ring, brightRing, pickPosition, softness, level, chorus
    static const std::vector<Timbre> all{
        {"chorus", 4.0, 0.6, 0.12, 0.2, 0.3, true},
        {"clean", 4.0, 0.5, 0.14, 0.2, 0.3, false},
        {"nylon", 2.8, 0.13, 0.22, 0.75, 0.3, false},
    };
    return all;
}

Audio pluckedNote(const Timbre& timbre, double frequency, uint64_t seed)
{
    Random random(seed);
    const double ring = timbre.ring * std::pow(kLowE / frequency, kRingSlope);
    const StringLoop loop = tune(frequency, ring, std::min(timbre.brightRing, 0.5 * ring));
    const double period = kSampleRate / frequency;
    std::vector<double> y =
        ringString(loop, excitation(period, timbre.pickPosition, timbre.softness, random), samplesOf(kNoteSeconds));
    removeDc(y);
    return finish(timbre, std::move(y), timbre.level, kNoteFadeSeconds);
}

Audio mutedThud(const Timbre& timbre, uint64_t seed)
{
    Random random(seed);
    // A palm-muted low string: it dies within a few periods and only its dull low end is heard.
    const StringLoop loop = tune(kThudHz, 0.1, 0.015);
    const double period = kSampleRate / kThudHz;
    std::vector<double> y = ringString(loop, excitation(period, 0.2, std::max(timbre.softness, 0.7), random),
                                       samplesOf(kThudSeconds));
    // The pick's click on the wound string.
    const size_t click = samplesOf(0.004);
    double smooth = 0;
    for (size_t n = 0; n < click; ++n) {
        smooth = 0.5 * random.uniform() + 0.5 * smooth;
        y[n] += 0.3 * smooth * (1.0 - static_cast<double>(n) / static_cast<double>(click));
    }
    removeDc(y);
    return finish(timbre, std::move(y), kThudLevel * timbre.level, kThudFadeSeconds);
}

} // namespace soundgen
