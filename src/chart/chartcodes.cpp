/*
 * Turns the six strings' note files into the ordered name and value messages the chord chart
 * receives, and picks the first fret of the chart's four-fret window. The chart stores the
 * `lowest` these messages send and later passes it to windowStart.
 */
#include "chart/chartcodes.h"

#include "chords/voicingtable.h"

#include <algorithm>

namespace quorvel::chart {

const std::array<const char*, kStrings> kStringVariables = {"varE", "varA", "varD", "varG", "varB", "varE2"};

ChartUpdate chartUpdate(const PerString<std::string>& notefile)
{
    ChartUpdate update{PerString<int>(kNoChartFret), {}};
    for (int s = 1; s <= kStrings; ++s) {
        const auto fret = chords::notefileFret(s, notefile[s], kHighestChartFret);
        if (!fret)
            continue; // the chart keeps what it showed for this string
        const int code = *fret == chords::kMuted ? kMutedCode : *fret + kOpenCode;
        update.messages.emplace_back(kStringVariables[static_cast<size_t>(s - 1)], std::to_string(code));
        if (*fret != chords::kMuted)
            update.chartfret[s] = *fret;
    }
    // Muted and unrecognised strings keep 21 and an open string counts 0, so frets x,3,2,0,1,0
    // give chartfret 21,3,2,0,1,0, lowest 0 and fret numbers 1, 2, 3.
    const int lowest = *std::min_element(update.chartfret.begin(), update.chartfret.end());
    update.messages.emplace_back("lowest", std::to_string(lowest));
    update.messages.emplace_back("fret2num", std::to_string(lowest + 1));
    update.messages.emplace_back("fret3num", std::to_string(lowest + 2));
    update.messages.emplace_back("fret4num", std::to_string(lowest + 3));
    return update;
}

int windowStart(int lowest)
{
    // An open string (0), nothing fretted (21) or a chord from fret 1 are all drawn from the nut;
    // a lowest of 5 starts the window at fret 5.
    if (lowest <= 1 || lowest >= kNoChartFret)
        return 1;
    return lowest;
}

} // namespace quorvel::chart
