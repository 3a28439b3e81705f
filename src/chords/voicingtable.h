#pragma once
#include "chords/vocabulary.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::chords {

constexpr int kMuted = -1;
// The fret text of a muted string.
inline const std::string kMutedText = "x";

// One chord shape: a fret (0 open) or kMuted for strings 1 (low E) to 6 (high e).
struct Voicing {
    std::array<int, 6> frets;
    int fret(int s) const { return frets[static_cast<size_t>(s - 1)]; }
    bool operator==(const Voicing&) const = default;
};

// The built-in chord table, held once: the chart, the neck and the sound all read it.
extern const std::array<std::array<Voicing, kRootCount>, kVarCount> kRootVoicings;
extern const std::array<Voicing, kSlashCount> kSlashVoicings;

// Exact lookups; nullptr when the texts name no row.
const Voicing* rootVoicing(std::string_view root, std::string_view var);
const Voicing* slashVoicing(std::string_view label);

constexpr int kHighestFret = 20;

// The fret of a fret text: exactly "0" to "20" in decimal, no sign, blank or leading zero.
std::optional<int> fretOfText(std::string_view text);

// The note file one string sounds: "x.mp3" when muted, else "<string>_<fret>.mp3".
std::string notefile(int s, int fret);

// Reads a note file back for string s: kMuted for "x.mp3", the fret for the string's own file of
// a fret from 0 to highestFret, nothing for any other text (another string's file, other case).
std::optional<int> notefileFret(int s, std::string_view file, int highestFret);

} // namespace quorvel::chords
