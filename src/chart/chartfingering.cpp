#include "chart/chartfingering.h"

#include "chart/chartcodes.h"
#include "chords/voicingtable.h"
#include "neckview/necklayout.h"

#include <algorithm>

namespace quorvel::chart {

namespace {

int fretAtLeft(int left)
{
    const auto it = std::find(neck::kFretLeft.begin(), neck::kFretLeft.end(), left);
    return it == neck::kFretLeft.end() ? 0 : static_cast<int>(it - neck::kFretLeft.begin()) + 1;
}
} // namespace

StringMarks fretMarks(int fret)
{
    return {.muted = fret == chords::kMuted, .open = fret == 0, .fret = std::max(fret, 0)};
}

bool shows(const Fingering& fingering, const ChordMarks& chord)
{
    for (int s = 1; s <= kStrings; ++s)
        if (chord[s] && *chord[s] != fingering[s])
            return false;
    return true;
}

Fingering codeFingering(const PerString<int>& codes)
{
    Fingering marks;
    for (int s = 1; s <= kStrings; ++s)
        marks[s] = {.muted = codes[s] == kMutedCode, .open = codes[s] == kOpenCode,
                    .fret = codes[s] > kOpenCode ? codes[s] - kOpenCode : 0};
    return marks;
}

Fingering neckFingering(const fretboard::NeckMarkers& markers)
{
    Fingering marks;
    for (int s = 1; s <= kStrings; ++s)
        marks[s] = {.muted = markers[s].mute, .open = markers[s].open,
                    .fret = markers[s].dot ? fretAtLeft(markers[s].dotLeft) : 0};
    return marks;
}

int neckWindowStart(const Fingering& fingering)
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
    return highestDot >= start + kWindowFrets ? std::max(start, lowestDot) : start;
}

} // namespace quorvel::chart
