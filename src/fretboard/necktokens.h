#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "neckview/necklayout.h"

namespace quorvel::fretboard {

using neck::kHighestFret;
using neck::notefret;
using neck::tokenprefix;
// Strings 1 to 5 have note files up to this fret only; string 6 has all frets.
constexpr int kHighestOwnFileFret = 12;

struct NoteFret {
    int string = 0; // 1..6
    int fret = 0;   // 0 (open) .. 20
    bool operator==(const NoteFret&) const = default;
};

// Exactly the 126 tokens match, case-sensitively and as whole texts; anything else gives nullopt.
std::optional<NoteFret> parsenotefret(std::string_view token);

// The note file that sounds string s at a fret: frets above 12 on strings 1 to 5 are played
// at the same pitch from the next higher string, again while the fret there is still above 12.
std::string highfretfile(int s, int fret);

// The string a text's first characters name ("eh" string 6, else "e", "a", "d", "g", "b"),
// whatever follows; nullopt for any other start and for the empty text.
std::optional<int> notefretprefix(std::string_view text);

} // namespace quorvel::fretboard
