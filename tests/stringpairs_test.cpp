/*
 * Tests how SoundEngine gives each string a pair of note players and a toggle between them.
 * nextvoice[s] names the member that takes the next load, voiceFlip alternates it, and newestVoice
 * returns the other member, which holds the latest note. startStopTimer halts the older member 150
 * ms later. soundNote chains these calls in the order one sounding note change uses them. Each
 * test drives a test::Rig on a manual clock and compares the exact ops the fake audio logged.
 */
#include "audio/noteplayer.h"
#include "neckview/neckview.h"
#include "sound/soundengine.h"
#include "support/perstring_values.h"
#include "support/soundcheck.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Name of string s's first voice, which is also bank 1's player for that string; string 3 gives
// "MediaPlayer3".
std::string first(int s) { return "MediaPlayer" + std::to_string(s); }
// Name of string s's second voice: a 1 followed by the string number, so string 3 gives
// "MediaPlayer13".
std::string second(int s) { return "MediaPlayer1" + std::to_string(s); }

TEST(StringPairs, MembersAndNewestVoiceFollowTheToggle)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    for (int s = 1; s <= kStrings; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sound.voicePlayer(s, 1)->name(), first(s));
        EXPECT_EQ(sound.voicePlayer(s, 1), sound.bankPlayer(1, s)); // one player, two roles
        EXPECT_EQ(sound.voicePlayer(s, 2)->name(), second(s));
        // Only member numbers 1 and 2 name a player; 0 and 3 give null.
        EXPECT_EQ(sound.voicePlayer(s, 0), nullptr);
        EXPECT_EQ(sound.voicePlayer(s, 3), nullptr);
        // The newest voice is the member the toggle does not name. Toggle 1 means the first voice
        // takes the next load, so the second holds the latest note. Toggles 0 and 3 give no
        // player.
        const std::vector<std::pair<int, NotePlayer*>> newest{
            {1, sound.voicePlayer(s, 2)}, {2, sound.voicePlayer(s, 1)}, {0, nullptr}, {3, nullptr}};
        for (auto [toggle, player] : newest) {
            sound.nextvoice[s] = toggle;
            EXPECT_EQ(sound.newestVoice(s), player) << "toggle " << toggle;
        }
    }
}

TEST(StringPairs, VoiceFlipAlternates)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    // Any value other than 2 flips to 1, as the case starting from 0 shows.
    for (auto [before, after] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {0, 1}}) {
        // Every toggle is reset to 1 each round, so the check on string 3 shows the flip touches
        // only string 4.
        sound.nextvoice.fill(1);
        sound.nextvoice[4] = before;
        sound.voiceFlip(4);
        EXPECT_EQ(sound.nextvoice[4], after) << before;
        EXPECT_EQ(sound.nextvoice[3], 1);
    }
}

TEST(StringPairs, NextVoiceLoadGoesIntoTheMemberTheToggleNames)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    // Toggles 1 and 2 load into that member. Toggles 0 and 3 load nothing, so the expected log
    // stays empty.
    for (auto [toggle, member] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {0, 0}, {3, 0}}) {
        for (int s = 1; s <= kStrings; ++s) {
            SCOPED_TRACE("string " + std::to_string(s) + " toggle " + std::to_string(toggle));
            test::readySound(rig, "nylon");
            sound.nextvoice[s] = toggle;
            sound.nextVoiceLoad(s, "3_7.mp3");
            std::vector<FakeAudio::Op> expected;
            if (member) {
                const std::string name = member == 1 ? first(s) : second(s);
                // A load logs the note's full path and then selfstart "False": the player is
                // loaded without starting, and play is a separate step.
                expected = {{name, "loadpath", sound.notePath("3_7.mp3")}, {name, "selfstart", "False"}};
            }
            EXPECT_EQ(rig.audio.log(), expected);
            EXPECT_EQ(sound.nextvoice[s], toggle); // the flip is a step of its own
        }
    }
}

// One sounding note change: next-voice load, play, flip, stop timer.
void soundNote(SoundEngine& sound, int s, const std::string& file)
{
    // The member is fetched before the load and flip, because the flip changes nextvoice[s] and
    // the player to start is the one just loaded.
    NotePlayer* member = sound.voicePlayer(s, sound.nextvoice[s]);
    sound.nextVoiceLoad(s, file);
    member->play();
    sound.voiceFlip(s);
    // The stop timer starts after the flip, so its tick halts the member the toggle names by then,
    // which is the older note.
    sound.startStopTimer(s);
}

TEST(StopTimers, TickHaltsTheOlderVoice150msLater)
{
    // A fresh rig for each string starts with every toggle at 1 and no timer on.
    for (int s = 1; s <= kStrings; ++s) {
        SCOPED_TRACE(s);
        test::Rig rig(test::Rig::Options{.load = false});
        SoundEngine& sound = rig.window().sound();
        test::readySound(rig);

        soundNote(sound, s, "1_1.mp3"); // into the first voice; the second is now the older
        rig.audio.clearLog();
        // Silence at 149 ms and a halt at 150 ms pin the delay to exactly 150 ms.
        rig.clock.advance(149);
        EXPECT_TRUE(rig.audio.log().empty());
        rig.clock.advance(1);
        EXPECT_EQ(rig.audio.log(), (std::vector<FakeAudio::Op>{{second(s), "halt", ""}}));
        // The timer is one-shot: once it has ticked, no sound timer is left on.
        EXPECT_TRUE(test::soundTimersOn(rig).empty());

        rig.clock.advance(1000);
        soundNote(sound, s, "1_2.mp3"); // into the second voice; the first rings on 150 ms
        rig.audio.clearLog();
        rig.clock.advance(150);
        EXPECT_EQ(rig.audio.log(), (std::vector<FakeAudio::Op>{{first(s), "halt", ""}}));
        // Only the older member is halted; the voice just played goes on sounding.
        EXPECT_EQ(rig.audio.player(second(s))->busystate(), NotePlayer::kSounding);
        EXPECT_EQ(sound.nextvoice[s], 1); // the tick leaves the toggle alone
    }
}

TEST(StopTimers, RestartsWithinTheDelayGiveOneTickOnTheOlderVoiceOfThatMoment)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    test::readySound(rig);
    // After two notes the toggle names the first voice again. The single tick, 150 ms after the
    // second note, halts MediaPlayer2, the first voice that holds C.
    soundNote(sound, 2, "2_3.mp3");  // C into the first voice
    rig.clock.advance(50);
    soundNote(sound, 2, "2_5.mp3");  // D into the second voice, 50 ms later
    rig.audio.clearLog();
    rig.clock.advance(149);
    EXPECT_TRUE(rig.audio.log().empty());
    rig.clock.advance(1);
    EXPECT_EQ(rig.audio.log(), (std::vector<FakeAudio::Op>{{"MediaPlayer2", "halt", ""}}));
    rig.clock.advance(1000);
    // Still one op after another second: restarting the timer replaced the first note's tick
    // rather than adding a second one.
    EXPECT_EQ(rig.audio.log().size(), 1u);
}

TEST(StopTimers, ToggleOfNeitherValueHaltsNothingAndTheTimerStillStops)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    test::readySound(rig);
    // Toggle 0 names no member, so the tick finds nothing to halt but still disables
    // tmrStopstring.
    sound.nextvoice[5] = 0;
    sound.startStopTimer(5);
    rig.clock.advance(150);
    EXPECT_TRUE(rig.audio.log().empty());
    EXPECT_FALSE(sound.tmrStopstring(5).enabled());
}

TEST(StringPairs, FirstVoiceLoadReplacesBank1sNoteForTheStrum)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    test::readySound(rig);
    sound.preloadBank1CMajor();
    rig.window().neck().tabfret = test::perString<std::string>({"x", "3", "2", "4", "1", "0"});
    // Preset tags make the strum read string 3 from bank 1, which shares the first voice's player.
    sound.setNotesources(kPreset);
    sound.nextVoiceLoad(3, "3_4.mp3"); // toggle 1: the first voice, also bank 1's string 3
    sound.voiceFlip(3);
    rig.audio.clearLog();
    sound.cmdStrum()->click();
    // 1000 ms covers the whole chain, whose string 1 sounds 200 ms after the press and each later
    // string 60 ms after the one before.
    rig.clock.advance(1000);
    // Plays come in string order, so index 2 is string 3: the first-voice load replaced bank 1's
    // preloaded note there.
    EXPECT_EQ(rig.audio.ops({"play"})[2], (FakeAudio::Op{"MediaPlayer3", "play", sound.notePath("3_4.mp3")}));
}

} // namespace
} // namespace quorvel
