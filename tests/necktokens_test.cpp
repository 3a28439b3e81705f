/*
 * Tests the names given to neck positions and the sound file chosen for each position. Each string
 * 1 to 6 has a prefix, and a token is that prefix followed by a fret from 0 to 20. parsenotefret,
 * notefretprefix and notefret must agree on every token, while parsenotefret refuses all other
 * text. highfretfile maps a string and fret to a file name, borrowing files of higher strings for
 * frets above 12 on strings 1 to 5.
 */
#include "fretboard/necktokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvel::fretboard {
namespace {

// Index s - 1 holds string s's prefix; "ehigh" starts with the same letter as string 1's "e".
const std::vector<std::string> kPrefixes = {"e", "a", "d", "g", "b", "ehigh"};

TEST(NeckTokens, EveryTokenNamesItsStringAndFret)
{
    std::set<std::string> seen;
    for (int s = 1; s <= 6; ++s) {
        EXPECT_EQ(tokenprefix(s), kPrefixes[s - 1]);
        for (int f = 0; f <= 20; ++f) {
            const std::string token = kPrefixes[s - 1] + std::to_string(f);
            seen.insert(token);
            // Round trip: each token parses to its own string and fret, and notefret rebuilds the
            // same text from them.
            EXPECT_EQ(parsenotefret(token), (NoteFret{s, f})) << token;
            EXPECT_EQ(notefretprefix(token), s) << token;
            EXPECT_EQ(notefret(s, f), token);
        }
    }
    // 6 strings times 21 frets gives 126, so no two positions share a token.
    EXPECT_EQ(seen.size(), 126u);
}

TEST(NeckTokens, OtherTextsAreNoMatch)
{
    // These are refused: leading zeros, frets above 20, any change of case, spaces, signs,
    // trailing characters, non-ASCII digits, and NULs before or after the token.
    const std::vector<std::string> texts = {
        "", "x", "e", "a", "ehigh", "eh", "e05", "e00", "a01", "ehigh05", "E5", "A5", "Ehigh5", "EHIGH5", "eHigh5",
        "e 5", " e5", "e5 ", "ehigh 5", "e21", "b99", "ehigh21", "g100", "a-1", "a+1", "high5", "highE5", "ehi5",
        "eh5", "ee5", "e5x", "e1.0", "d\t3", "b٣", std::string("e5\0", 3), std::string("\0e5", 3)};
    for (const auto& text : texts)
        EXPECT_EQ(parsenotefret(text), std::nullopt) << '"' << text << '"';
}

// "ehigh5" must not be read as the "e" prefix followed by a bad fret.
TEST(NeckTokens, HighEPrefixIsNeverTheLowE)
{
    EXPECT_EQ(parsenotefret("ehigh5"), (NoteFret{6, 5}));
    EXPECT_EQ(parsenotefret("e5"), (NoteFret{1, 5}));
    EXPECT_EQ(parsenotefret("ehigh0"), (NoteFret{6, 0}));
}

TEST(HighFretFile, MovedFretsPlayFromAHigherString)
{
    struct Row {
        int string;
        std::vector<std::string> files; // frets 13 to 20
    };
    // Each row lists files for frets 13 through 20 in order; for example, string 1 fret 13 gives
    // "2_8.mp3" and fret 18 gives "3_8.mp3".
    const std::vector<Row> moved = {
        {1, {"2_8.mp3", "2_9.mp3", "2_10.mp3", "2_11.mp3", "2_12.mp3", "3_8.mp3", "3_9.mp3", "3_10.mp3"}},
        {2, {"3_8.mp3", "3_9.mp3", "3_10.mp3", "3_11.mp3", "3_12.mp3", "4_8.mp3", "4_9.mp3", "4_10.mp3"}},
        {3, {"4_8.mp3", "4_9.mp3", "4_10.mp3", "4_11.mp3", "4_12.mp3", "5_9.mp3", "5_10.mp3", "5_11.mp3"}},
        {4, {"5_9.mp3", "5_10.mp3", "5_11.mp3", "5_12.mp3", "6_8.mp3", "6_9.mp3", "6_10.mp3", "6_11.mp3"}},
        {5, {"6_8.mp3", "6_9.mp3", "6_10.mp3", "6_11.mp3", "6_12.mp3", "6_13.mp3", "6_14.mp3", "6_15.mp3"}},
    };
    for (const auto& row : moved)
        for (int f = 13; f <= 20; ++f)
            EXPECT_EQ(highfretfile(row.string, f), row.files[f - 13]) << row.string << " fret " << f;
}

TEST(HighFretFile, OwnFilesUpToFret12AndAllOfTheHighE)
{
    for (int s = 1; s <= 5; ++s)
        for (int f = 0; f <= 12; ++f)
            EXPECT_EQ(highfretfile(s, f), std::to_string(s) + "_" + std::to_string(f) + ".mp3");
    for (int f = 0; f <= 20; ++f)
        EXPECT_EQ(highfretfile(6, f), "6_" + std::to_string(f) + ".mp3");
}

TEST(HighFretFile, NeckUses86FilesOfTheSoundSet)
{
    std::set<std::string> files;
    for (int s = 1; s <= 6; ++s)
        for (int f = 0; f <= 20; ++f)
            files.insert(highfretfile(s, f));
    // 5 strings with 13 frets of their own (65 files) plus all 21 files of string 6 makes 86. The
    // borrowed files add none, since each is already one of these.
    EXPECT_EQ(files.size(), 86u);
    for (int s = 1; s <= 5; ++s)
        for (int f = 13; f <= 20; ++f)
            EXPECT_EQ(files.count(std::to_string(s) + "_" + std::to_string(f) + ".mp3"), 0u);
}

TEST(NeckTokens, PrefixReadsOnlyTheFirstCharacters)
{
    // Only the leading letters decide the string. "e" followed by "h" already means string 6, and
    // nothing after that is checked, so "e21" still gives string 1.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"e05", 1}, {"e 5", 1}, {"e21", 1}, {"e", 1}, {"ex", 1}, {"eH5", 1}, {"eh", 6}, {"ehx", 6}, {"ehigh99", 6},
        {"a", 2}, {"azz", 2}, {"d-1", 3}, {"g", 4}, {"b99", 5},
        {"E5", std::nullopt}, {"A5", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt},
        {" e5", std::nullopt}, {"high5", std::nullopt}, {"c3", std::nullopt}};
    for (const auto& [text, string] : cases)
        EXPECT_EQ(notefretprefix(text), string) << '"' << text << '"';
}

} // namespace
} // namespace quorvel::fretboard
