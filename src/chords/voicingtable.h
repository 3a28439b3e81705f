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

// What a fret text or a stored cell means, for every reader of one (the neck, the chart, the
// strum, the TAB dialog, the saved and progression tables):
// The fret of a fret text: exactly "0" to "20" in decimal, no sign, blank or leading zero.
std::optional<int> fretOfText(std::string_view text);
// The fret a cell names: kMuted for exactly "x", else fretOfText; nothing for any other text
// (a hand-edited "X", "21", "05" or an empty cell), which names no fret: the string is left as it
// was on the neck, gets no mark in the chart and is silent in the strum.
std::optional<int> cellFret(std::string_view cell);
// The fret a string's TAB text names: its cell with the blanks the TAB line pads it with removed.
std::optional<int> tabFret(std::string_view tabText);
// A cell that reads as a number ("3", "21", "05", "-1", "2.5", "1e1"; not "x", "" or "3a"): a
// stored chord hands such a cell to the neck as a token even when it names no fret, which then
// loads nothing.
bool isNumericCell(std::string_view cell);

// The note file one string sounds: "x.mp3" when muted, else "<string>_<fret>.mp3".
std::string notefile(int s, int fret);

// Reads a note file back for string s: kMuted for "x.mp3", the fret for the string's own file of
// a fret from 0 to highestFret, nothing for any other text (another string's file, other case).
std::optional<int> notefileFret(int s, std::string_view file, int highestFret);

} // namespace quorvel::chords
