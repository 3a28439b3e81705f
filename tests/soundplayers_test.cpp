/*
 * Tests the sound engine's eighteen note players through a rig whose audio backend logs each
 * player operation and whose clock is advanced by hand. It covers the order players() walks them,
 * how bankPlayer maps a bank and string to a player, how notePath builds a note's path from the
 * program folder and the current set, and what the start-up timer loads and when.
 */
#include "custom/customchords.h"
#include "audio/noteplayer.h"
#include "platform/timers.h"
#include "sound/soundengine.h"
#include "support/soundcheck.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SoundPlayers, EighteenNamedPlayersInWalkingOrder)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    // Six per row: bank 1 strings 1 to 6, bank 2 strings 1 to 6, then the six players the start-up
    // mutes with x.mp3.
    const std::vector<std::string> names{
        "MediaPlayer1",  "MediaPlayer2",  "MediaPlayer3",  "MediaPlayer4",  "MediaPlayer5",  "MediaPlayer6",
        "Mediaplayer10", "MediaPlayer20", "MediaPlayer30", "MediaPlayer40", "MediaPlayer50", "MediaPlayer60",
        "MediaPlayer11", "MediaPlayer12", "MediaPlayer13", "MediaPlayer14", "MediaPlayer15", "MediaPlayer16"};
    std::vector<std::string> walked;
    for (NotePlayer* p : sound.players()) {
        walked.push_back(p->name());
        // Each walked player is the same object the audio rig knows by that name, and none has a
        // file loaded yet.
        EXPECT_EQ(rig.audio.player(p->name()), p);
        EXPECT_EQ(p->loadpath(), "");
    }
    EXPECT_EQ(walked, names);
    for (int s = 1; s <= kStrings; ++s) {
        EXPECT_EQ(sound.bankPlayer(1, s)->name(), names[static_cast<size_t>(s - 1)]);
        // Bank 2 string 1 gives names[6], "Mediaplayer10", and string 6 gives names[11]; banks 0
        // and 3 fall outside and give null.
        EXPECT_EQ(sound.bankPlayer(2, s)->name(), names[static_cast<size_t>(s + 5)]);
        EXPECT_EQ(sound.bankPlayer(0, s), nullptr);
        EXPECT_EQ(sound.bankPlayer(3, s), nullptr);
    }
}

TEST(SoundPlayers, NotePathJoinsProgramFolderSetAndNoteFile)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    for (const std::string set : {"chorus", "my set", "1"}) {
        sound.soundset = set;
        EXPECT_EQ(sound.notePath("2_3.mp3"), (rig.programDir() / "notes_effects" / set / "2_3.mp3").string());
    }
    // A loaded path stays as it was built.
    sound.soundset = "chorus";
    // The set is changed by assignment here, not through selectSoundSet, so the player is not
    // reloaded and keeps the chorus path.
    sound.loadNote(*sound.bankPlayer(2, 4), "4_0.mp3");
    sound.soundset = "clean";
    EXPECT_EQ(sound.bankPlayer(2, 4)->loadpath(), (rig.programDir() / "notes_effects" / "chorus" / "4_0.mp3").string());
}

TEST(SoundPlayers, StartUpPreloadsCMajorIntoBank1AndMutesTheSecondVoices)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    test::readySound(rig, "clean");
    rig.window().custom().tmrLoadC().setEnabled(true);
    // The timer fires at 100 ms: after 99 nothing is logged, and the next millisecond brings the
    // whole load.
    rig.clock.advance(99);
    EXPECT_TRUE(rig.audio.log().empty());
    rig.clock.advance(1);

    auto expected = test::bankLoadOps(sound, 1, test::tabNotefiles("x.3.2.0.1.0"));
    // The muted players are loaded from string 6 down to string 1.
    for (int s = kStrings; s >= 1; --s) {
        const std::string name = "MediaPlayer1" + std::to_string(s);
        expected.push_back({name, "loadpath", sound.notePath("x.mp3")});
        expected.push_back({name, "selfstart", "False"});
    }
    EXPECT_EQ(rig.audio.log(), expected);
    EXPECT_EQ(sound.activebank, 1);
    EXPECT_EQ(sound.nextvoice, PerString<int>(1));
    EXPECT_FALSE(rig.window().custom().tmrLoadC().enabled());
    // The timer turned itself off, so a further second adds nothing to the log.
    rig.clock.advance(1000);
    EXPECT_EQ(rig.audio.log().size(), expected.size());
}

} // namespace
} // namespace quorvel
