#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace quorvel::test {

// An MP3 file decoded by LAME's own decoder, independent of the mixer the program plays through.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> mono; // channels averaged, full scale 1.0
    int peak = 0;            // largest magnitude of any 16-bit sample of any channel

    double seconds() const { return sampleRate ? static_cast<double>(mono.size()) / sampleRate : 0.0; }
};

// Nothing when the file cannot be read or holds no decodable frame.
std::optional<DecodedAudio> decodeMp3(const std::filesystem::path& file);

// The fundamental frequency in Hz of the sound from sample `start` on (YIN with the period refined
// over several cycles), or 0 when nothing there repeats between minHz and maxHz.
double estimatePitch(const std::vector<float>& samples, int sampleRate, size_t start, double minHz = 60.0,
                     double maxHz = 1400.0);

double centsBetween(double hz, double referenceHz);

} // namespace quorvel::test
