/*
 * Tests the built-in chord tables and their label vocabulary. Each row is checked against the test
 * chord book, each shape's sounded pitches against its chord type, and lookups for exactness.
 * Fret-cell parsing, note-file names, label suffixes and chart names are checked too. Root
 * voicings are indexed [type][root]; slash voicings are indexed by their position in kSlashLabels.
 */
#include "chords/voicingtable.h"
#include "support/soundcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace quorvel::chords {
namespace {

// Renders a voicing in the chord book's tab form: strings 1 to 6 joined by dots, with a muted
// string shown as "x", e.g. "x.3.2.0.1.0".
std::string tabName(const Voicing& v)
{
    std::string out;
    for (int s = 1; s <= 6; ++s) {
        if (s > 1)
            out += '.';
        out += v.fret(s) == kMuted ? "x" : std::to_string(v.fret(s));
    }
    return out;
}

TEST(VoicingTable, EveryRowMatchesTheChordBook)
{
    const auto book = test::chordBook();
    ASSERT_EQ(book.size(), 304u);
    std::set<std::string> seen;
    for (const auto& chord : book) {
        // An empty var marks a slash chord, which is looked up by its whole label; every other row
        // is a root label with a type.
        const Voicing* v = chord.var.empty() ? slashVoicing(chord.label) : rootVoicing(chord.label, chord.var);
        ASSERT_NE(v, nullptr) << chord.label << " " << chord.var;
        EXPECT_EQ(tabName(*v), chord.tab) << chord.label << " " << chord.var;
        seen.insert(chord.label + "|" + chord.var);
    }
    // Collecting "label|var" keys proves that none of the 304 book rows repeats a chord.
    EXPECT_EQ(seen.size(), 304u);
}

// Every shape sounds only notes of the chord its name says, its root among them; a slash chord
// adds its bass note and sounds it lowest.
TEST(VoicingTable, EveryChordSoundsTheNotesOfItsName)
{
    constexpr std::array<int, 6> kOpenStrings = {40, 45, 50, 55, 59, 64}; // E2 A2 D3 G3 B3 E4
    // Semitones above the root of each type, in list order.
    const std::array<std::set<int>, kVarCount> kTypeTones = {{
        {0, 4, 7}, {0, 3, 7}, {0, 3, 6}, {0, 4, 8}, {0, 5, 7}, {0, 4, 7, 9}, {0, 4, 7, 10}, {0, 4, 7, 11},
        {0, 2, 4, 7, 10}, {0, 2, 4, 7}, {0, 3, 7, 9}, {0, 3, 7, 10}, {0, 2, 3, 7, 10}, {0, 2, 4, 5, 7, 10},
        {0, 5, 7, 10}, {0, 2, 4, 5, 7, 9, 10}, {0, 2, 4, 7, 9}, {0, 4, 6}, {0, 4, 6, 10}, {0, 2, 4, 7, 11},
    }};
    auto pitchClass = [](std::string_view note) { // "C" to "B", with "#" for a sharp
        // The blanks put each natural letter at its semitone index, e.g. "D" at 2 and "F" at 5, so
        // "F#" gives 6.
        static const std::string letters = "C D EF G A B";
        // Only a second character of '#' raises the note; "Gm" reads as G, 7.
        return (static_cast<int>(letters.find(note[0])) + (note.size() > 1 && note[1] == '#')) % 12;
    };
    auto check = [&](const Voicing& v, int root, std::set<int> tones, std::optional<int> bass, const std::string& what) {
        std::set<int> sounded;
        // Starts above any sounded pitch so the first unmuted string sets it.
        int lowest = 127;
        for (int s = 1; s <= 6; ++s) {
            if (v.fret(s) == kMuted)
                continue;
            // E.g. string 2 at fret 3 is 45 + 3 = 48, pitch class 0.
            const int pitch = kOpenStrings[static_cast<size_t>(s - 1)] + v.fret(s);
            sounded.insert(pitch % 12);
            lowest = std::min(lowest, pitch);
        }
        std::set<int> chord;
        for (int t : tones)
            chord.insert((root + t) % 12);
        if (bass)
            chord.insert(*bass);
        std::set<int> foreign;
        // std::set_difference needs sorted ranges, which std::set iteration gives.
        std::set_difference(sounded.begin(), sounded.end(), chord.begin(), chord.end(),
                            std::inserter(foreign, foreign.begin()));
        EXPECT_TRUE(foreign.empty()) << what << " " << tabName(v) << " sounds a note outside its chord";
        EXPECT_TRUE(sounded.contains(root)) << what << " " << tabName(v) << " lacks its root";
        if (bass) {
            // Compares pitch classes, so any octave of the named bass passes as long as it is the
            // lowest sounded.
            EXPECT_EQ(lowest % 12, *bass) << what << " " << tabName(v) << " has another bass";
        }
    };
    for (int r = 0; r < kRootCount; ++r)
        for (int t = 0; t < kVarCount; ++t)
            check(kRootVoicings[static_cast<size_t>(t)][static_cast<size_t>(r)], r, kTypeTones[static_cast<size_t>(t)],
                  std::nullopt, std::string(kRootLabels[static_cast<size_t>(r)]) + " " + std::string(kVarLabels[static_cast<size_t>(t)]));
    for (int i = 0; i < kSlashCount; ++i) {
        const std::string_view label = kSlashLabels[static_cast<size_t>(i)];
        const std::string_view chord = label.substr(0, label.find('/'));
        // A slash chord's left side is a major triad unless it ends in 'm'; e.g. "Gm/A" has root
        // 7, minor tones and bass 9.
        const bool minor = chord.ends_with('m');
        check(kSlashVoicings[static_cast<size_t>(i)], pitchClass(chord), minor ? kTypeTones[1] : kTypeTones[0],
              pitchClass(label.substr(label.find('/') + 1)), std::string(label));
    }
}

TEST(VoicingTable, LookupsAreExact)
{
    // Case, surrounding blanks, flat spellings and empty parts must all miss; no lookup normalises
    // its input.
    for (auto [root, var] : std::vector<std::pair<std::string, std::string>>{
             {"C#", "maj"}, {"Db", "maj"}, {"c", "maj"}, {"C ", "maj"}, {"C", "Maj"}, {"C", "maj "}, {"C", ""}, {"", "maj"}})
        EXPECT_EQ(rootVoicing(root, var), nullptr) << root << "|" << var;
    EXPECT_EQ(slashVoicing("d/f#"), nullptr);
    EXPECT_EQ(slashVoicing("D/Gb"), nullptr);
    ASSERT_NE(slashVoicing("Gm/A"), nullptr);
    EXPECT_EQ(tabName(*slashVoicing("Gm/A")), "x.0.0.3.3.3");
}

TEST(VoicingTable, NoteFiles)
{
    // A muted string maps to "x.mp3" whatever its number; otherwise the name is string_fret.
    EXPECT_EQ(notefile(1, kMuted), "x.mp3");
    EXPECT_EQ(notefile(2, 3), "2_3.mp3");
    EXPECT_EQ(notefile(6, 0), "6_0.mp3");
    EXPECT_EQ(notefile(4, 12), "4_12.mp3");
}

TEST(Cells, AreFretTextsOrNothing)
{
    for (const char* cell : {"0", "1", "9", "10", "19", "20"}) {
        EXPECT_EQ(cellFret(cell), std::stoi(cell)) << cell;
        EXPECT_EQ(fretOfText(cell), std::stoi(cell)) << cell;
    }
    EXPECT_EQ(fretOfText("x"), std::nullopt);
    EXPECT_EQ(cellFret("x"), kMuted);
    // cellFret takes only plain decimal 0 to 20 with no leading zero or sign; anything else,
    // including non-ASCII digits, gives nullopt.
    for (const char* cell : {"", "X", " x", "21", "05", "00", "+3", "-1", "2.5", "1e1", "0x1", "٣", "２"})
        EXPECT_EQ(cellFret(cell), std::nullopt) << cell;
    // Which cells the neck is handed as a token: numbers, whether or not they name a fret.
    for (const char* cell : {"0", "20", "21", "05", "00", "+3", "-1", "2.5", ".5", "5.", "1e1", "1E+2"})
        EXPECT_TRUE(isNumericCell(cell)) << cell;
    // isNumericCell is wider than cellFret: signs, decimals and exponents count, but blanks, a
    // lone sign or dot, or a dangling exponent do not.
    for (const char* cell : {"", "x", "X", " 3", "3 ", "+", ".", "e1", "1e", "1e+", "3a", "0x1", "1.2.3", "٣", "２"})
        EXPECT_FALSE(isNumericCell(cell)) << cell;
}

TEST(Vocabulary, SuffixesNameEveryLabelDistinctly)
{
    // '#' becomes 'S' and the slash is dropped; a label outside the vocabulary yields an empty
    // suffix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C", "C"}, {"C#/Db", "CS"}, {"A#/Bb", "AS"}, {"D/F#", "DFS"}, {"Em/C#", "EmCS"},
        {"E/C#", "ECS"}, {"Am/G#", "AmGS"}, {"Gm/A", "GmA"}, {"Gm/D#", "GmDS"}, {"C/F", "CF"},
        {"-(custom)-", ""}, {"C#", ""}, {"c", ""}, {"", ""}};
    for (const auto& [label, suffix] : cases)
        EXPECT_EQ(chordsuffix(label), suffix) << label;

    std::set<std::string> suffixes;
    for (auto l : kRootLabels)
        suffixes.insert(chordsuffix(l));
    for (auto l : kSlashLabels)
        suffixes.insert(chordsuffix(l));
    // 76 distinct suffixes across both lists means no two labels share one.
    EXPECT_EQ(suffixes.size(), 76u);
}

TEST(Vocabulary, ListsAndLookupOrderHoldTheSameLabels)
{
    std::multiset<std::string_view> vocab(kSlashLabels.begin(), kSlashLabels.end());
    EXPECT_EQ(std::multiset<std::string_view>(kSlashLookupOrder.begin(), kSlashLookupOrder.end()), vocab);
    std::multiset<std::string_view> entries(kSlashEntries.begin(), kSlashEntries.end());
    // These two labels are in the vocabulary but not in kSlashEntries; adding them must make the
    // multisets match exactly, so any duplicate would show.
    entries.insert("G/A");
    entries.insert("Gm/A");
    EXPECT_EQ(entries, vocab);
}

TEST(Vocabulary, ChartNames)
{
    // An enharmonic root pair is split and the type is added to each half; a slash chord label
    // gets the type appended after the bass.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"C", "maj", "Cmaj"},
        {"C#/Db", "m7", "C#m7 / Dbm7"},
        {"F#/Gb", "m7", "F#m7 / Gbm7"},
        {"A#/Bb", "", "A# / Bb"},
        {"D/F#", "maj", "D/F#maj"},
        {"C", "", "C"},
        {"My chord", "maj", "My chordmaj"},
    };
    for (const auto& [root, var, name] : cases)
        EXPECT_EQ(chordname(root, var), name) << root << "|" << var;
}

} // namespace
} // namespace quorvel::chords
