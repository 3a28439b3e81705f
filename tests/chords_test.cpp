#include "chords/voicingtable.h"
#include "support/soundcheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace quorvel::chords {
namespace {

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
        const Voicing* v = chord.var.empty() ? slashVoicing(chord.label) : rootVoicing(chord.label, chord.var);
        ASSERT_NE(v, nullptr) << chord.label << " " << chord.var;
        EXPECT_EQ(tabName(*v), chord.tab) << chord.label << " " << chord.var;
        seen.insert(chord.label + "|" + chord.var);
    }
    EXPECT_EQ(seen.size(), 304u);
}

TEST(VoicingTable, LookupsAreExact)
{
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
    EXPECT_EQ(notefile(1, kMuted), "x.mp3");
    EXPECT_EQ(notefile(2, 3), "2_3.mp3");
    EXPECT_EQ(notefile(6, 0), "6_0.mp3");
    EXPECT_EQ(notefile(4, 12), "4_12.mp3");
}

TEST(Vocabulary, SuffixesNameEveryLabelDistinctly)
{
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
    EXPECT_EQ(suffixes.size(), 76u);
}

TEST(Vocabulary, ListsAndLookupOrderHoldTheSameLabels)
{
    std::multiset<std::string_view> vocab(kSlashLabels.begin(), kSlashLabels.end());
    EXPECT_EQ(std::multiset<std::string_view>(kSlashLookupOrder.begin(), kSlashLookupOrder.end()), vocab);
    std::multiset<std::string_view> entries(kSlashEntries.begin(), kSlashEntries.end());
    entries.insert("G/A");
    entries.insert("Gm/A");
    EXPECT_EQ(entries, vocab);
}

TEST(Vocabulary, ChartNames)
{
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
