#pragma once
#include "platform/fakeaudio.h"
#include "support/rig.h"

#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class SoundEngine;

namespace test {

// A line of "Cdata.dat" for a chord given by its name and TAB name ("x.3.2.0.1.0"), without line end.
std::string cdataLine(const std::string& name, const std::string& tab);
// The separator line, then the given lines, each ended by CR LF.
std::string cdataBytes(const std::vector<std::string>& lines);
void writeCdata(const Rig& rig, const std::string& bytes);
std::string readCdata(const Rig& rig);

// The window's load handler and then the start-up loader's tick (and everything else due by then).
void startUp(Rig& rig);
// The root list's entries from index `from` on.
std::vector<std::string> rootEntries(Rig& rig, int from);

// The log of notes loaded into players, each loadpath followed by selfstart False.
std::vector<FakeAudio::Op> loadOps(const SoundEngine& sound, const std::vector<std::pair<std::string, std::string>>& loads);

} // namespace test
} // namespace quorvel
