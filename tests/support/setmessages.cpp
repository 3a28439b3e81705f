/*
 * Builds the expected text of the window's warning for a silent sound set, collects the texts of
 * recorded boxes, and waits for the sound engine's set check to finish.
 */
#include "support/setmessages.h"

#include "sound/setchecker.h"
#include "sound/soundengine.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {

std::string lacksMessage(const std::string& set, int missing, int refused, const std::string& why)
{
    std::string text = "The sound set \"" + set + "\" ";
    // For missing 2, refused 1, why "not MP3": lacks 2 of its 87 note files (missing or
    // unreadable) and cannot play 1 (not MP3); those notes stay silent.
    if (missing > 0)
        text += "lacks " + std::to_string(missing) + " of its 87 note files (missing or unreadable)";
    if (missing > 0 && refused > 0)
        text += " and ";
    if (refused > 0)
        text += "cannot play " + std::to_string(refused) + (missing > 0 ? "" : " of its 87 note files")
                + " (" + why + ")";
    return text + "; those notes stay silent.";
}

std::vector<std::string> texts(const RecordingMessageBoxes& messages)
{
    std::vector<std::string> out;
    for (const auto& shown : messages.shown) {
        // A wrong title fails the test but the text is still collected.
        EXPECT_EQ(shown.title, "Quorvel Guitar Chord Dictionary");
        out.push_back(shown.text.toStdString());
    }
    return out;
}

bool setCheckReported(SoundEngine& sound)
{
    // The bound only ends a test that failed; a check of a test's set takes milliseconds.
    return QTest::qWaitFor([&] { return !sound.setChecker().busy(); }, 60000);
}

} // namespace quorvel::test
