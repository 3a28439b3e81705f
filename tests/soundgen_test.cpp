#include "sound/soundsets.h"
#include "support/audiocheck.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Standard tuning, strings 1 (low E) to 6 (high e).
constexpr std::array<double, 6> kOpenStringHz{82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
constexpr double kToleranceCents = 5.0;
// Past the pluck's noise, where the string rings steadily.
constexpr double kMeasureFromSeconds = 0.3;

double pitchOf(int string, int fret)
{
    return kOpenStringHz[static_cast<size_t>(string - 1)] * std::exp2(fret / 12.0);
}

std::string noteFile(int string, int fret)
{
    return std::to_string(string) + "_" + std::to_string(fret) + ".mp3";
}

int topFret(int string)
{
    return string == 6 ? 20 : 12;
}

// Every note a set must hold, with the string and fret it sounds.
struct Note {
    std::string file;
    int string;
    int fret;
};

std::vector<Note> ownNotes()
{
    std::vector<Note> notes;
    for (int string = 1; string <= 6; ++string)
        for (int fret = 0; fret <= topFret(string); ++fret)
            notes.push_back({noteFile(string, fret), string, fret});
    return notes;
}

fs::path setFolder(const std::string& set)
{
    return builtProgramDir() / "notes_effects" / set;
}

class GeneratedSet : public ::testing::TestWithParam<std::string> {
protected:
    // Decoded once per file for the whole process.
    const DecodedAudio& decoded(const std::string& file)
    {
        static std::map<fs::path, DecodedAudio> cache;
        const fs::path path = setFolder(GetParam()) / file;
        auto it = cache.find(path);
        if (it == cache.end()) {
            auto audio = decodeMp3(path);
            it = cache.emplace(path, audio.value_or(DecodedAudio{})).first;
        }
        return it->second;
    }

    // Expects the file to sound the given string and fret; returns the measured frequency.
    void expectPitch(const std::string& file, int string, int fret)
    {
        SCOPED_TRACE(file);
        const DecodedAudio& audio = decoded(file);
        ASSERT_GT(audio.sampleRate, 0) << "does not decode";
        const size_t start = static_cast<size_t>(kMeasureFromSeconds * audio.sampleRate);
        const double hz = estimatePitch(audio.mono, audio.sampleRate, start);
        ASSERT_GT(hz, 0.0) << "no steady pitch";
        EXPECT_NEAR(centsBetween(hz, pitchOf(string, fret)), 0.0, kToleranceCents)
            << "measured " << hz << " Hz for string " << string << " fret " << fret;
    }
};

TEST_P(GeneratedSet, HoldsExactlyTheNoteFiles)
{
    std::set<std::string> expected{"x.mp3"};
    for (const Note& note : ownNotes())
        expected.insert(note.file);
    ASSERT_EQ(expected.size(), 87u);
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(setFolder(GetParam()))) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected);
    // The program checks a set by the same names, each once, and finds every file playable.
    const auto& checked = setNoteFiles();
    EXPECT_EQ(std::set<std::string>(checked.begin(), checked.end()), expected);
    EXPECT_EQ(checked.size(), expected.size());
    EXPECT_EQ(checkSetNotes(setFolder(GetParam())).unplayable(), 0);
}

TEST_P(GeneratedSet, EveryFileDecodesWithHeadroomAndFadesOut)
{
    // Six strings and overlapping notes add up, so each note peaks near a third of full scale.
    constexpr int kFullScale = 32767;
    constexpr double kLeastPeak = 0.15, kMostPeak = 0.5;
    constexpr double kQuietEnd = 0.01; // peak of the last 10 ms: no click when the note stops
    struct Length {
        std::string file;
        double shortest, longest; // seconds
    };
    std::vector<Length> files{{"x.mp3", 0.15, 0.4}};
    for (const Note& note : ownNotes())
        files.push_back({note.file, 1.8, 2.3});
    for (const Length& expected : files) {
        SCOPED_TRACE(expected.file);
        const DecodedAudio& audio = decoded(expected.file);
        ASSERT_EQ(audio.sampleRate, 44100) << "does not decode at 44.1 kHz";
        EXPECT_LT(audio.peak, kFullScale) << "clips";
        EXPECT_GE(audio.peak, kLeastPeak * kFullScale);
        EXPECT_LE(audio.peak, kMostPeak * kFullScale);
        EXPECT_GE(audio.seconds(), expected.shortest);
        EXPECT_LE(audio.seconds(), expected.longest);
        const size_t tail = static_cast<size_t>(0.01 * audio.sampleRate);
        float endPeak = 0;
        for (size_t i = audio.mono.size() - std::min(tail, audio.mono.size()); i < audio.mono.size(); ++i)
            endPeak = std::max(endPeak, std::abs(audio.mono[i]));
        EXPECT_LT(endPeak, kQuietEnd);
    }
}

TEST_P(GeneratedSet, EveryNoteIsInTune)
{
    for (const Note& note : ownNotes())
        expectPitch(note.file, note.string, note.fret);
}

TEST_P(GeneratedSet, HighFretFilesSoundTheLowerStringsNotes)
{
    // Frets above 12 on strings 1 to 5 are played from a higher string at the same pitch.
    struct Borrowed {
        std::string file;
        int string;
        int fret;
    };
    const std::vector<Borrowed> table{
        {"2_8.mp3", 1, 13},  {"2_10.mp3", 1, 15}, {"3_8.mp3", 1, 18},  {"3_10.mp3", 1, 20}, {"3_12.mp3", 2, 17},
        {"4_10.mp3", 2, 20}, {"5_9.mp3", 3, 18},  {"5_11.mp3", 3, 20}, {"5_12.mp3", 4, 16}, {"6_8.mp3", 4, 17},
        {"6_11.mp3", 4, 20}, {"6_8.mp3", 5, 13},  {"6_15.mp3", 5, 20},
    };
    for (const Borrowed& row : table)
        expectPitch(row.file, row.string, row.fret);
}

INSTANTIATE_TEST_SUITE_P(Notes, GeneratedSet, ::testing::Values("chorus", "clean", "nylon"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace quorvel::test
