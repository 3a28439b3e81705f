#pragma once
#include "support/rig.h"

#include <string>
#include <vector>

namespace quorvel {

class NeckView;
class SoundEngine;
class Fretboard;

namespace test {

// Lets the start-up loaders run (C major in chord bank 1 and on the neck, every string tagged
// "preset", every voice toggle 1) and empties the player and chart logs.
void settleStartUp(Rig& rig);

// A started window after settleStartUp, with the parts the neck's tests use.
struct StartedNeck {
    StartedNeck();
    Rig rig;
    MainWindow& w;
    SoundEngine& sound;
    NeckView& neck;
    Fretboard& board;
};

// What string s shows: "x" muted, "o" open, the dot's Left when fretted; "?" when the markers
// contradict each other (none or more than one shown).
std::string shown(NeckView& neck, int s);
// The same for strings 1 to 6.
std::vector<std::string> markers(NeckView& neck);

} // namespace test
} // namespace quorvel
