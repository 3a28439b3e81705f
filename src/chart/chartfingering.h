#pragma once
#include "platform/perstring.h"

#include <string>

namespace quorvel::chart {

// What the chart draws on one string: an X, an open ring or a dot on a fret (0: no dot). A
// string whose TAB text names no fret gets none of them.
struct StringMarks {
    bool muted = false;
    bool open = false;
    int fret = 0;
    bool operator==(const StringMarks&) const = default;
};
using Fingering = PerString<StringMarks>;

// A string's marks at a fret: chords::kMuted an X, 0 a ring, else a dot.
StringMarks fretMarks(int fret);

// Whether every string has its mark: only then does the chart show the whole chord.
bool complete(const Fingering& fingering);

// The marks of the strings' chart codes ("1" muted, "2" open, fret + 2); 0, no code yet, marks nothing.
Fingering codeFingering(const PerString<int>& codes);

// The marks of the TAB texts, blanks removed: "x" an X, "0" a ring, "1" to "20" a dot; any other
// text (a hand-edited "05", "21", "3.5" or an empty text) names no fret and marks nothing.
Fingering tabFingering(const PerString<std::string>& tabfret);

// First fret of the four-fret window for a fingering that no chart update placed: as an update
// places it, but a chord with open strings whose dots lie beyond the first four frets starts at
// its lowest dot, so that its dots stay in the window (the neck reaches fret 20).
int fingeringWindowStart(const Fingering& fingering);

} // namespace quorvel::chart
