#pragma once
#include "chords/voicingtable.h"
#include "platform/perstring.h"

#include <array>
#include <string>
#include <string_view>

namespace quorvel::neck {

constexpr int kHighestFret = chords::kHighestFret;

// Left (twips) of a string's dot on frets 1 to 20, the same on every string. The steps are
// uneven on purpose: they follow the frets of the neck picture.
inline constexpr std::array<int, kHighestFret> kFretLeft = {
    2235, 3000, 3735, 4440, 5070, 5685, 6270, 6810, 7335, 7815,
    8280, 8715, 9120, 9510, 9870, 10215, 10575, 10905, 11175, 11475};

inline constexpr int fretleft(int fret)
{
    return kFretLeft[static_cast<size_t>(fret - 1)];
}

// Neck tokens: a string's prefix and its fret, "e0" to "ehigh20".
inline constexpr std::array<std::string_view, kStrings> kTokenPrefix = {"e", "a", "d", "g", "b", "ehigh"};

inline constexpr std::string_view tokenprefix(int s)
{
    return kTokenPrefix[static_cast<size_t>(s - 1)];
}

inline std::string notefret(int s, int fret)
{
    return std::string(tokenprefix(s)) + std::to_string(fret);
}

// The TAB line and the letters over it, in twips: each string's TAB text stands under its letter,
// low E first.
inline constexpr int kTabLineLeft = 2430;
inline constexpr int kTabLetterTop = 3975;
inline constexpr int kTabLetterWidth = 150;
inline constexpr std::array<int, kStrings> kTabLetterLeft = {2490, 2790, 3090, 3375, 3690, 3990};

// The middle of string s's letter, and so of its TAB text, in twips from the TAB line's left.
inline constexpr int tabColumnMiddle(int s)
{
    return kTabLetterLeft[static_cast<size_t>(s - 1)] + kTabLetterWidth / 2 - kTabLineLeft;
}

// The TAB text of a chart fret: "x" for the chart's 21, else its decimal text.
std::string tabText(int chartfret);

// Gives each one-character TAB text its leading blanks (one on string 1, two on the others) so
// that the joined line keeps its columns; longer and empty texts stay as they are.
void padTabfrets(PerString<std::string>& tabfret);

// The six TAB texts joined by single blanks.
std::string tabLine(const PerString<std::string>& tabfret);

} // namespace quorvel::neck
