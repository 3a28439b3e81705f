/*
 * Holds the two built-in voicing tables that voicingtable.cpp indexes. kRootVoicings is read as
 * [type][root], using the positions from varIndex and rootIndex. For example, rootVoicing("E",
 * "m") reads row 1, column 4, giving {0, 2, 2, 0, 0, 0}. kSlashVoicings is tied to its labels only
 * by position: slashVoicing uses slashIndex into kSlashLabels, so the trailing label comments
 * carry no meaning to the code. Reordering either label array without reordering these rows would
 * give labels the wrong shapes.
 */
#include "chords/voicingtable.h"

namespace quorvel::chords {

namespace {
// Kept in an anonymous namespace so the one-letter name stays in this file. It marks a muted
// string, which Voicing::fret returns as kMuted and notefile turns into "x.mp3".
constexpr int X = kMuted;
}

// Rows: chord types in list order; columns: roots in list order; frets from string 1 (low E).
const std::array<std::array<Voicing, kRootCount>, kVarCount> kRootVoicings = {{
    {{ // maj
        Voicing{X, 3, 2, 0, 1, 0}, Voicing{X, 4, 6, 6, 6, 4}, Voicing{X, X, 0, 2, 3, 2}, Voicing{X, 6, 8, 8, 8, 6},
        Voicing{0, 2, 2, 1, 0, 0}, Voicing{1, 3, 3, 2, 1, 1}, Voicing{2, 4, 4, 3, 2, 2}, Voicing{3, 2, 0, 0, 0, 3},
        Voicing{4, 6, 6, 5, 4, 4}, Voicing{X, 0, 2, 2, 2, 0}, Voicing{6, 8, 8, 7, 6, 6}, Voicing{X, 2, 4, 4, 4, 2},
    }},
    {{ // m
        Voicing{X, 3, 5, 5, 4, 3}, Voicing{X, 4, 6, 6, 5, 4}, Voicing{X, X, 0, 2, 3, 1}, Voicing{X, 6, 8, 8, 7, 6},
        Voicing{0, 2, 2, 0, 0, 0}, Voicing{1, 3, 3, 1, 1, 1}, Voicing{2, 4, 4, 2, 2, 2}, Voicing{3, 5, 5, 3, 3, 3},
        Voicing{4, 6, 6, 4, 4, 4}, Voicing{X, 0, 2, 2, 1, 0}, Voicing{6, 8, 8, 6, 6, 6}, Voicing{X, 2, 4, 4, 3, 2},
    }},
    {{ // dim
        Voicing{X, 3, 4, 5, 4, X}, Voicing{X, 4, 5, 6, 5, X}, Voicing{X, X, 0, 1, 3, 1}, Voicing{X, 6, 7, 8, 7, X},
        Voicing{0, 1, 2, 0, X, X}, Voicing{1, 2, 3, 1, 0, X}, Voicing{2, 3, 4, 2, X, X}, Voicing{3, 4, 5, 3, X, X},
        Voicing{4, 5, 6, 4, X, X}, Voicing{X, 0, 1, 2, 1, X}, Voicing{X, 1, 2, 3, 2, 0}, Voicing{X, 2, 3, 4, 3, X},
    }},
    {{ // aug
        Voicing{X, 3, 2, 1, 1, 0}, Voicing{X, 4, 3, 2, 2, X}, Voicing{X, X, 0, 3, 3, 2}, Voicing{X, 6, 5, 4, 4, X},
        Voicing{0, 3, 2, 1, 1, 0}, Voicing{1, 0, 3, 2, 2, X}, Voicing{2, 1, 0, 3, 3, X}, Voicing{3, 2, 1, 0, 0, 3},
        Voicing{4, 3, 2, 1, 1, X}, Voicing{X, 0, 3, 2, 2, 1}, Voicing{6, 5, 4, 3, 3, X}, Voicing{X, 2, 1, 0, 0, 3},
    }},
    {{ // sus
        Voicing{X, 3, 3, 0, 1, X}, Voicing{X, 4, 6, 6, 7, 4}, Voicing{X, X, 0, 2, 3, 3}, Voicing{X, 6, 8, 8, 9, 6},
        Voicing{0, 0, 2, 2, 0, 0}, Voicing{1, 1, 3, 3, 1, 1}, Voicing{2, 2, 4, 4, 2, 2}, Voicing{3, 3, 0, 0, 3, 3},
        Voicing{4, 4, 6, 6, 4, 4}, Voicing{X, 0, 0, 2, 3, 0}, Voicing{X, 1, 1, 3, 4, 1}, Voicing{X, 2, 2, 4, 5, 2},
    }},
    {{ // 6
        Voicing{X, 3, 2, 2, 1, 0}, Voicing{X, 4, 6, 6, 6, 6}, Voicing{X, X, 0, 2, 0, 2}, Voicing{X, 6, 5, 8, 8, 8},
        Voicing{0, 2, 2, 1, 2, 0}, Voicing{1, 0, 0, 2, 1, 1}, Voicing{2, 1, 1, 3, 2, X}, Voicing{3, 2, 0, 0, 3, 0},
        Voicing{4, 3, 1, 1, 1, 1}, Voicing{X, 0, 2, 2, 2, 2}, Voicing{X, 1, 3, 3, 3, 3}, Voicing{X, 2, 1, 1, 0, 2},
    }},
    {{ // 7
        Voicing{X, 3, 2, 3, 1, 0}, Voicing{X, 4, 6, 4, 6, 4}, Voicing{X, X, 0, 2, 1, 2}, Voicing{X, X, 1, 0, 2, 3},
        Voicing{0, 2, 0, 1, 0, 0}, Voicing{1, 3, 1, 2, 1, 1}, Voicing{2, 4, 2, 3, 2, 2}, Voicing{3, 2, 0, 0, 0, 1},
        Voicing{4, 6, 4, 5, 4, 4}, Voicing{X, 0, 2, 0, 2, 0}, Voicing{6, 8, 6, 7, 6, 6}, Voicing{X, 2, 4, 2, 4, 2},
    }},
    {{ // maj7
        Voicing{X, 3, 2, 0, 0, 3}, Voicing{X, 4, 6, 5, 6, 4}, Voicing{X, X, 0, 2, 2, 2}, Voicing{X, X, 1, 3, 3, 3},
        Voicing{0, 2, 1, 1, 0, 0}, Voicing{1, 3, 2, 2, 1, 1}, Voicing{2, 4, 3, 3, 2, 2}, Voicing{3, 2, 0, 0, 0, 2},
        Voicing{4, 6, 5, 5, 4, 4}, Voicing{X, 0, 2, 1, 2, 0}, Voicing{6, 5, 7, 7, X, X}, Voicing{X, 2, 4, 3, 4, 2},
    }},
    {{ // 9
        Voicing{X, 3, 2, 3, 3, 0}, Voicing{X, 4, 3, 4, 4, X}, Voicing{X, 5, 4, 5, 5, X}, Voicing{X, 6, 5, 6, 6, X},
        Voicing{X, 7, 6, 7, 7, X}, Voicing{X, 8, 7, 8, 8, X}, Voicing{X, 9, 8, 9, 9, X}, Voicing{X, 10, 9, 10, 10, X},
        Voicing{X, 11, 10, 11, 11, X}, Voicing{5, 4, 5, 4, 5, X}, Voicing{6, 5, 6, 5, 6, X}, Voicing{X, 2, 1, 2, 2, X},
    }},
    {{ // add9
        Voicing{X, 3, 2, 0, 3, 0}, Voicing{X, 4, 3, 1, 4, 1}, Voicing{X, 5, 4, 2, 5, 2}, Voicing{X, 6, 5, 3, 6, 3},
        Voicing{0, 2, 2, 1, 0, 2}, Voicing{1, 0, 3, 0, 1, 1}, Voicing{X, X, 4, 3, 2, 4}, Voicing{3, 2, 0, 2, 0, 3},
        Voicing{X, X, 6, 5, 4, 6}, Voicing{X, X, 7, 6, 5, 7}, Voicing{X, 1, 0, 3, 1, 1}, Voicing{7, 6, 4, 6, 4, X},
    }},
    {{ // m6
        Voicing{X, 3, 1, 2, 4, X}, Voicing{X, 4, 2, 3, 2, 4}, Voicing{X, X, 0, 2, 0, 1}, Voicing{X, X, 1, 3, 1, 2},
        Voicing{0, 2, 2, 0, 2, 0}, Voicing{1, 3, 3, 1, 3, 1}, Voicing{2, 4, 4, 2, 4, 2}, Voicing{3, 5, 5, 3, 5, 3},
        Voicing{4, 6, 6, 4, 6, 4}, Voicing{X, 0, 2, 2, 1, 2}, Voicing{X, 1, 3, 0, 2, 3}, Voicing{X, 2, 0, 1, 0, 2},
    }},
    {{ // m7
        Voicing{X, 3, 5, 3, 4, 3}, Voicing{X, 4, 2, 4, 2, 4}, Voicing{X, X, 0, 2, 1, 1}, Voicing{X, X, 1, 3, 2, 2},
        Voicing{0, 2, 0, 0, 0, 0}, Voicing{1, 3, 1, 1, 1, 1}, Voicing{2, 0, 2, 2, 2, 0}, Voicing{3, 5, 3, 3, 3, 3},
        Voicing{4, 6, 4, 4, 4, 4}, Voicing{X, 0, 2, 0, 1, 0}, Voicing{X, 1, 3, 1, 2, 1}, Voicing{X, 2, 4, 2, 3, 2},
    }},
    {{ // m9
        Voicing{X, 3, 1, 3, 3, X}, Voicing{X, 4, 2, 4, 4, X}, Voicing{X, 5, 3, 5, 5, X}, Voicing{X, 6, 4, 6, 6, X},
        Voicing{X, 7, 5, 7, 7, X}, Voicing{X, 8, 6, 8, 8, X}, Voicing{X, 9, 7, 9, 9, X}, Voicing{X, 10, 8, 10, 10, X},
        Voicing{X, 11, 9, 11, 11, X}, Voicing{5, 7, 5, 5, 5, 7}, Voicing{6, 8, 6, 6, 6, 8}, Voicing{7, 9, 7, 7, 7, 9},
    }},
    {{ // 11
        Voicing{X, 3, 2, 3, 1, 1}, Voicing{X, 4, 3, 4, 2, 2}, Voicing{X, 5, 4, 5, 3, 3}, Voicing{X, 6, 5, 6, 4, 4},
        Voicing{X, 7, 6, 7, 5, 5}, Voicing{X, 8, 7, 8, 6, 6}, Voicing{X, 9, 8, 9, 7, 7}, Voicing{X, 10, 9, 10, 8, 8},
        Voicing{X, 11, 10, 11, 9, 9}, Voicing{5, 4, 5, 7, X, X}, Voicing{6, 5, 6, 8, X, X}, Voicing{X, 2, 1, 2, 0, 0},
    }},
    {{ // 7sus4
        Voicing{X, 3, 3, 3, 1, 1}, Voicing{X, 4, 4, 4, 2, 2}, Voicing{X, 5, 5, 5, 3, 3}, Voicing{X, 6, 6, 6, 4, 4},
        Voicing{0, 0, 0, 2, 0, 0}, Voicing{1, 1, 1, 3, 1, 1}, Voicing{2, 2, 2, 4, 2, 2}, Voicing{3, 3, 3, 0, 3, X},
        Voicing{4, 4, 4, 6, 4, 4}, Voicing{X, 0, 2, 0, 3, 0}, Voicing{X, 1, 3, 1, 4, 1}, Voicing{X, 2, 2, 2, 0, 0},
    }},
    {{ // 13
        Voicing{X, 3, 5, 3, 5, 5}, Voicing{X, 4, 6, 4, 6, 6}, Voicing{X, 5, 7, 5, 7, 7}, Voicing{X, 6, 5, 6, 8, 8},
        Voicing{0, 2, 0, 1, 2, 0}, Voicing{1, 0, 1, 3, 3, 3}, Voicing{2, 4, 2, 3, 4, 2}, Voicing{3, 2, 3, 0, 0, 0},
        Voicing{4, 6, 4, 5, 6, 4}, Voicing{X, 0, 2, 0, 2, 2}, Voicing{X, 1, 0, 1, 3, 3}, Voicing{X, 2, 4, 2, 4, 4},
    }},
    {{ // 6add9
        Voicing{X, 3, 2, 2, 3, 3}, Voicing{X, 4, 3, 3, 4, 4}, Voicing{X, 5, 4, 4, 5, 5}, Voicing{X, 6, 5, 5, 6, 6},
        Voicing{X, 7, 6, 6, 7, 7}, Voicing{X, 8, 7, 7, 8, 8}, Voicing{X, X, 4, 3, 4, 4}, Voicing{3, 2, 0, 2, 0, 0},
        Voicing{X, X, 6, 5, 6, 6}, Voicing{X, X, 7, 6, 7, 7}, Voicing{X, 1, 0, 0, 1, 1}, Voicing{7, 6, 4, 6, 4, 4},
    }},
    {{ // -5
        Voicing{X, 3, 2, 5, 5, 2}, Voicing{X, 4, 3, 6, 6, 3}, Voicing{X, 5, 4, 7, 7, 4}, Voicing{X, 6, 5, 8, 8, 5},
        Voicing{0, 1, 2, 1, X, X}, Voicing{1, 2, 3, 2, 0, X}, Voicing{2, 3, 4, 3, X, X}, Voicing{3, 4, 5, 4, X, X},
        Voicing{4, 5, 6, 5, X, X}, Voicing{X, 0, 1, 2, 2, X}, Voicing{X, 1, 0, 3, 3, 0}, Voicing{X, 2, 3, 4, 4, X},
    }},
    {{ // 7-5
        Voicing{X, 3, 4, 3, 5, 6}, Voicing{X, 4, 5, 4, 6, 7}, Voicing{X, 5, 6, 5, 7, 8}, Voicing{X, 6, 7, 6, 8, 9},
        Voicing{0, 1, 0, 1, 3, 0}, Voicing{1, 2, 1, 2, 0, X}, Voicing{2, 1, 2, 3, 1, X}, Voicing{3, 2, 3, 4, 2, X},
        Voicing{4, 3, 4, 5, 3, X}, Voicing{X, 0, 1, 0, 2, 3}, Voicing{X, 1, 0, 1, 3, 0}, Voicing{X, 2, 1, 2, 0, 1},
    }},
    {{ // maj9
        Voicing{X, 3, 2, 4, 3, X}, Voicing{X, 4, 3, 5, 4, X}, Voicing{X, 5, 4, 6, 5, X}, Voicing{X, 6, 5, 7, 6, X},
        Voicing{X, 7, 6, 8, 7, X}, Voicing{X, 8, 7, 9, 8, X}, Voicing{X, 9, 8, 10, 9, X}, Voicing{X, 10, 9, 11, 10, X},
        Voicing{X, 11, 10, 12, 11, X}, Voicing{5, 4, 6, 4, 5, 4}, Voicing{X, 1, 0, 2, 1, 1}, Voicing{X, 2, 1, 3, 2, X},
    }},
}};

// In the order of the slash labels of the vocabulary.
const std::array<Voicing, kSlashCount> kSlashVoicings = {{
    Voicing{0, 3, 2, 0, 1, 0}, // C/E
    Voicing{1, 3, 2, 0, 1, 0}, // C/F
    Voicing{3, 3, 2, 0, 1, 0}, // C/G
    Voicing{2, 0, 0, 2, 3, 2}, // D/F#
    Voicing{X, 0, 0, 2, 3, 2}, // D/A
    Voicing{X, 1, 0, 2, 3, 2}, // D/A#
    Voicing{X, 2, 0, 2, 3, 2}, // D/B
    Voicing{X, 3, 0, 2, 3, 2}, // D/C
    Voicing{X, 2, 2, 1, 0, 0}, // E/B
    Voicing{X, 4, 2, 1, 0, 0}, // E/C#
    Voicing{X, X, 0, 1, 0, 0}, // E/D
    Voicing{X, X, 1, 1, 0, 0}, // E/D#
    Voicing{X, X, 3, 1, 0, 0}, // E/F
    Voicing{2, 2, 2, 1, 0, 0}, // E/F#
    Voicing{3, 2, 2, 1, 0, 0}, // E/G
    Voicing{4, 2, 2, 1, 0, 0}, // E/G#
    Voicing{X, 2, 2, 0, 0, 0}, // Em/B
    Voicing{X, 4, 2, 0, 0, 0}, // Em/C#
    Voicing{X, X, 0, 0, 0, 0}, // Em/D
    Voicing{X, X, 1, 0, 0, 0}, // Em/D#
    Voicing{X, X, 3, 0, 0, 0}, // Em/F
    Voicing{X, X, 4, 0, 0, 0}, // Em/F#
    Voicing{3, 2, 2, 0, 0, 0}, // Em/G
    Voicing{4, 2, 2, 0, 0, 0}, // Em/G#
    Voicing{8, 8, 10, 10, 10, 8}, // F/C
    Voicing{X, X, 0, 2, 1, 1}, // F/D
    Voicing{X, X, 1, 2, 1, 1}, // F/D#
    Voicing{X, X, 2, 2, 1, 1}, // F/E
    Voicing{3, 0, 3, 2, 1, 1}, // F/G
    Voicing{X, 0, 3, 2, 1, 1}, // F/A
    Voicing{8, 8, 10, 10, 9, 8}, // Fm/C
    Voicing{X, X, 0, 1, 1, 1}, // Fm/D
    Voicing{X, X, 1, 1, 1, 1}, // Fm/D#
    Voicing{X, X, 2, 1, 1, 1}, // Fm/E
    Voicing{3, 3, 3, 1, 1, 1}, // Fm/G
    Voicing{X, 0, 3, 1, 1, 1}, // Fm/A
    Voicing{X, 2, 0, 0, 3, 3}, // G/B
    Voicing{X, X, 0, 0, 0, 3}, // G/D
    Voicing{X, 6, 5, 4, 3, 3}, // G/D#
    Voicing{0, 2, 0, 0, 3, 3}, // G/E
    Voicing{X, X, 3, 4, 3, 3}, // G/F
    Voicing{2, 2, 0, 0, 3, 3}, // G/F#
    Voicing{X, 0, 0, 0, 0, 3}, // G/A
    Voicing{X, 2, 0, 3, 3, 3}, // Gm/B
    Voicing{X, X, 0, 3, 3, 3}, // Gm/D
    Voicing{X, X, 1, 3, 3, 3}, // Gm/D#
    Voicing{X, X, 2, 3, 3, 3}, // Gm/E
    Voicing{X, X, 3, 3, 3, 3}, // Gm/F
    Voicing{X, X, 4, 3, 3, 3}, // Gm/F#
    Voicing{X, 0, 0, 3, 3, 3}, // Gm/A
    Voicing{X, 3, 2, 2, 2, 0}, // A/C
    Voicing{X, 4, 2, 2, 2, 0}, // A/C#
    Voicing{0, 0, 2, 2, 2, 0}, // A/E
    Voicing{1, 0, 2, 2, 2, 0}, // A/F
    Voicing{2, 0, 2, 2, 2, 0}, // A/F#
    Voicing{X, X, 5, 6, 5, 5}, // A/G
    Voicing{X, X, 6, 6, 5, 5}, // A/G#
    Voicing{X, 3, 2, 2, 1, 0}, // Am/C
    Voicing{X, 4, 2, 2, 1, 0}, // Am/C#
    Voicing{0, 0, 2, 2, 1, 0}, // Am/E
    Voicing{1, 0, 2, 2, 1, 0}, // Am/F
    Voicing{2, 0, 2, 2, 1, 0}, // Am/F#
    Voicing{X, X, 5, 5, 5, 5}, // Am/G
    Voicing{X, X, 6, 5, 5, 5}, // Am/G#
}};

} // namespace quorvel::chords
