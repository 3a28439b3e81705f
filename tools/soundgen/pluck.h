#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

constexpr int kSampleRate = 44100;

// How the strings of one sound set sound.
struct Timbre {
    std::string name;    // the set's folder name
    double ring;         // seconds for the low E string's fundamental to fall 60 dB
    double brightRing;   // seconds for partials near 3 kHz to fall 60 dB
    double pickPosition; // plucking point, as a fraction of the string from the bridge
    double softness;     // 0 a hard pick .. 1 a fleshy finger: dulls the attack
    double level;        // peak of every note, as a fraction of full scale
    bool chorus;         // two swept copies, one per side
};

// The sets, in name order.
const std::vector<Timbre>& timbres();

struct Audio {
    std::vector<float> left;
    std::vector<float> right; // empty for mono
    bool stereo() const { return !right.empty(); }
};

// The same seed gives the same samples, so every build writes the same files.
Audio pluckedNote(const Timbre& timbre, double frequency, uint64_t seed);
Audio mutedThud(const Timbre& timbre, uint64_t seed);

} // namespace soundgen
