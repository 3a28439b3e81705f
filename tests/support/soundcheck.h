#pragma once
#include "platform/perstring.h"
#include "support/fakeaudio.h"
#include "support/rig.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class SoundEngine;

// Readable failures for the player log.
void PrintTo(const FakeAudio::Op& op, std::ostream* os);

namespace test {

// One chord of the chord book fixture: a root label with its type, or a slash label alone.
struct BookChord {
    std::string label;
    std::string var; // "" for a slash chord
    std::string tab; // frets of strings 1 to 6 joined by ".", "x" when muted
};
std::vector<BookChord> chordBook();
// The TAB name of one chord of the book; "" when it has none.
std::string bookTab(const std::string& label, const std::string& var = "");

// The note file of each string of a TAB name.
PerString<std::string> tabNotefiles(const std::string& tab);

// The sound state start-up leaves, without running the load handler: a set chosen, every voice
// toggle 1, bank 1 active, an empty log.
void readySound(Rig& rig, const std::string& set = "clean");

// The log a chord load into a bank writes: string 6 first, each loadpath followed by selfstart.
std::vector<FakeAudio::Op> bankLoadOps(const SoundEngine& sound, int bank, const PerString<std::string>& files);

// Moves the list selections without running the lists' own handlers, so a test sets up exactly
// the state it needs. -1 clears the selection.
void selectRoot(Rig& rig, int row);
void selectVar(Rig& rig, int row);

// The sound engine's timers that are on: the strum chain, the stop timers and the chord loader.
std::vector<std::string> soundTimersOn(const Rig& rig);

// Advances the clock in 1 ms steps and returns each play with its time since the call.
std::vector<std::pair<int64_t, std::string>> playsWithin(Rig& rig, int64_t ms);

} // namespace test
} // namespace quorvel
