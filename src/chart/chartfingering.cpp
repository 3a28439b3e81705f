/*
 * Turns chart codes, TAB texts or single frets into each string's marks (an X, a ring or a dot)
 * and picks the four-fret window for a fingering that no chart update placed. fretMarks is the
 * step shared by the TAB path, and complete tells whether every string got a mark.
 */
#include "chart/chartfingering.h"

#include "chart/chartcodes.h"
#include "chords/voicingtable.h"

#include <algorithm>

namespace quorvel::chart {

StringMarks fretMarks(int fret)
{
    return {.muted = fret == chords::kMuted, .open = fret == 0, .fret = std::max(fret, 0)};
}

bool complete(const Fingering& fingering)
{
    // A default StringMarks is an unmarked string, so one string with no X, ring or dot makes the
    // whole fingering incomplete.
    return std::all_of(fingering.begin(), fingering.end(), [](const StringMarks& m) { return m != StringMarks{}; });
}

Fingering codeFingering(const PerString<int>& codes)
{
    Fingering marks;
    for (int s = 1; s <= kStrings; ++s)
        marks[s] = {.muted = codes[s] == kMutedCode, .open = codes[s] == kOpenCode,
                    .fret = codes[s] > kOpenCode ? codes[s] - kOpenCode : 0};
    return marks;
}

Fingering tabFingering(const PerString<std::string>& tabfret)
{
    Fingering marks;
    for (int s = 1; s <= kStrings; ++s)
        if (const auto fret = chords::tabFret(tabfret[s]))
            marks[s] = fretMarks(*fret);
    return marks;
}

int fingeringWindowStart(const Fingering& fingering)
{
    bool open = false;
    int lowestDot = kNoChartFret;
    int highestDot = 0;
    for (const StringMarks& m : fingering) {
        open = open || m.open;
        if (m.fret > 0) {
            lowestDot = std::min(lowestDot, m.fret);
            highestDot = std::max(highestDot, m.fret);
        }
    }
    const int start = windowStart(open ? 0 : lowestDot);
    // Open strings with dots on 5 and 7 give start 1, and 7 reaches 1 + 4, so the window starts at
    // 5. Without the open strings, start is 5 and 7 stays below 9.
    return highestDot >= start + kWindowFrets ? std::max(start, lowestDot) : start;
}

} // namespace quorvel::chart
