#include "chords/voicingtable.h"
#include "support/rig.h"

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

std::vector<std::vector<std::string>> fixtureRows()
{
    std::ifstream in(test::fixturesDir() / "voicings.txt");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '|');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(VoicingTable, EveryRowMatchesTheChordBook)
{
    const auto rows = fixtureRows();
    ASSERT_EQ(rows.size(), 304u);
    std::set<std::string> seen;
    for (const auto& row : rows) {
        const Voicing* v = row.size() == 3 ? rootVoicing(row[0], row[1]) : slashVoicing(row[0]);
        ASSERT_NE(v, nullptr) << row[0];
        EXPECT_EQ(tabName(*v), row.back()) << row[0] << " " << (row.size() == 3 ? row[1] : "");
        seen.insert(row[0] + "|" + (row.size() == 3 ? row[1] : ""));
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
