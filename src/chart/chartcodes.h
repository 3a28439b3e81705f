#pragma once
#include "platform/perstring.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::chart {

// The chart knows frets 0 to 14; a muted string, a higher fret or an unknown file counts as 21.
constexpr int kHighestChartFret = 14;
constexpr int kNoChartFret = 21;

// Chart codes of a muted and an open string; a fret's code is the fret plus kOpenCode.
constexpr int kMutedCode = 1;
constexpr int kOpenCode = 2;

// The chart shows four frets at a time.
constexpr int kWindowFrets = 4;

// Chart variables of strings 1 to 6.
extern const std::array<const char*, kStrings> kStringVariables;

using Message = std::pair<std::string, std::string>;

struct ChartUpdate {
    PerString<int> chartfret;
    std::vector<Message> messages; // in the order the chart receives them
};

// The chart values of six note files: a code per recognised string ("1" muted, "2" open,
// fret + 2 fretted), then the lowest chart fret and the three fret numbers after it.
ChartUpdate chartUpdate(const PerString<std::string>& notefile);

// First fret of the chart's four-fret window for the value of `lowest`: a chord with an open
// string, one that starts on fret 1 or one with nothing fretted is drawn from the nut.
int windowStart(int lowest);

} // namespace quorvel::chart
