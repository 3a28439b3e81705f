/*
 * Tests the progression rules through tables of inputs and expected results. beatCount accepts
 * typed text only as plain decimal digits no greater than the room left. beatRoom gives the beats
 * left before beat 32767. beatInterval turns a tempo slider position into milliseconds. listText
 * joins an entry's name with its beats exactly as typed.
 */
#include "progression/progressionrules.h"
#include "support/perstring_values.h"

#include <gtest/gtest.h>

namespace quorvel::progression {
namespace {

TEST(ProgressionRules, BeatCountTakesOnlyWholeNumbersWithinTheRoom)
{
    struct Case {
        const char* typed;
        int room;
        std::optional<int> count;
    };
    // Leading zeros pass ("04" gives 4), but signs, spaces, decimals, exponents, hex and digit
    // runs too long for an int give nullopt, as does any count above the room.
    const std::vector<Case> cases = {
        {"4", 32767, 4},       {"0", 32767, 0},         {"04", 32767, 4},      {"32767", 32767, 32767},
        {"8", 8, 8},           {"9", 8, std::nullopt},  {"0", 0, 0},           {"1", 0, std::nullopt},
        {"40000", 32767, std::nullopt},                 {"2.5", 32767, std::nullopt},
        {"-2", 32767, std::nullopt},                    {"+2", 32767, std::nullopt},
        {"1e6", 32767, std::nullopt},                   {"0x10", 32767, std::nullopt},
        {"", 32767, std::nullopt},                      {"four", 32767, std::nullopt},
        {" 4", 32767, std::nullopt},                    {"4 ", 32767, std::nullopt},
        {"99999999999999999999999", 32767, std::nullopt},
        {"7", 32767, 7},       {"21", 32767, 21},       {"x", 32767, std::nullopt}, {"X", 32767, std::nullopt},
        {"1.5", 32767, std::nullopt},                   {"-1", 32767, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(beatCount(c.typed, c.room), c.count) << '"' << c.typed << "\" room " << c.room;
}

TEST(ProgressionRules, BeatRoomEndsAtBeat32767)
{
    // These values fit 32768 minus the beat, floored at zero: 5 gives 32763, 32768 gives 0.
    EXPECT_EQ(beatRoom(1), 32767);
    EXPECT_EQ(beatRoom(5), 32763);
    EXPECT_EQ(beatRoom(32767), 1);
    EXPECT_EQ(beatRoom(32768), 0);
    EXPECT_EQ(beatRoom(40000), 0);
}

TEST(ProgressionRules, BeatIntervalFollowsTheSlider)
{
    // These values fit 1100 minus 100 per step: tempo 5 gives 1100 - 500 = 600 ms.
    const std::vector<std::pair<int, int>> cases = {{0, 1100}, {1, 1000}, {5, 600}, {9, 200}, {10, 100}};
    for (auto [tempo, ms] : cases)
        EXPECT_EQ(beatInterval(tempo), ms) << tempo;
}

TEST(ProgressionRules, ListTextIsNameAndBeatsAsTyped)
{
    progentry entry{"Cmaj", test::perString<std::string>({"x", "3", "2", "0", "1", "0"}), "1", "4"};
    EXPECT_EQ(listText(entry), "Cmaj (4)");
    entry.name = "x.3.2.0.1.0";
    // Beats are shown unparsed, so the leading zero stays in the text.
    entry.beats = "04";
    EXPECT_EQ(listText(entry), "x.3.2.0.1.0 (04)");
}

} // namespace
} // namespace quorvel::progression
