#pragma once
#include "support/recordingmessages.h"

#include <string>
#include <vector>

namespace quorvel {
class SoundEngine;
}

namespace quorvel::test {

// What the window says of a set whose notes stay silent: `missing` note files missing or
// unreadable, `refused` there but no note it can play, for the reasons `why` ("not MP3",
// "1 damaged, 2 longer than 30 s").
std::string lacksMessage(const std::string& set, int missing, int refused = 0, const std::string& why = "");

// The texts of the message boxes shown, each checked to carry the window's title.
std::vector<std::string> texts(const RecordingMessageBoxes& messages);

// Runs events until the newest set check asked for is through and reported; false when it never
// was.
[[nodiscard]] bool setCheckReported(SoundEngine& sound);

} // namespace quorvel::test
