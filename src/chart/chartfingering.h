#pragma once
#include "fretboard/neckcontrols.h"
#include "platform/perstring.h"

#include <optional>

namespace quorvel::chart {

// What the chart draws on one string: an X, an open ring and a dot on a fret (0: no dot). The
// neck can show more than one of its markers on a string, so these are not exclusive.
struct StringMarks {
    bool muted = false;
    bool open = false;
    int fret = 0;
    bool operator==(const StringMarks&) const = default;
};
using Fingering = PerString<StringMarks>;

// A string's marks at a fret as the neck shows it: chords::kMuted an X, 0 a ring, else a dot.
StringMarks fretMarks(int fret);

// What a chord puts on each string; nothing where it leaves the string as it was.
using ChordMarks = PerString<std::optional<StringMarks>>;
// Whether a fingering is that chord's.
bool shows(const Fingering& fingering, const ChordMarks& chord);

// The marks of the strings' chart codes ("1" muted, "2" open, fret + 2); 0, no code yet, marks nothing.
Fingering codeFingering(const PerString<int>& codes);

// The marks the neck shows: its dots read back to their frets from where they stand.
Fingering neckFingering(const fretboard::NeckMarkers& markers);

// First fret of the four-fret window for a fingering taken from the neck: as a chart update
// places it, but a chord with open strings whose dots lie beyond the first four frets starts at
// its lowest dot, so that its dots stay in the window (the neck reaches fret 20).
int neckWindowStart(const Fingering& fingering);

} // namespace quorvel::chart
