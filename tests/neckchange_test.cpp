#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "sound/soundengine.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/soundcheck.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Ops = std::vector<FakeAudio::Op>;
using Sent = std::vector<test::ChartLog::Entry>;

std::string member(int s, int voice) { return "MediaPlayer" + std::string(voice == 2 ? "1" : "") + std::to_string(s); }

// A started window whose loaders have run; every case starts from known texts.
struct NoteRig : test::StartedNeck {
    // Known texts in every string, the toggles at `toggle`, a chord freshly picked in the list.
    void reset(int toggle)
    {
        rig.clock.advance(1000); // any stop timer of the last case has ticked
        neck.tabfret.fill("?");
        neck.lastnotefret.fill("?");
        sound.setNotesources(kPreset);
        sound.nextvoice.fill(toggle);
        w.lists().listchord = true;
        rig.audio.clearLog();
        rig.chartLog().clear();
    }
    void chooseSound(bool on) { (on ? board.optNote() : board.optNosound())->setChecked(true); }
    Sent chartLog() { return rig.chartLog().entries(); }
};

struct TokenCase {
    std::string token;
    int string;       // the string loaded; 0 for a text that is no token
    std::string tab;  // its TAB text
    std::string file; // its note file
    int recorded;     // the string whose last token and tag it takes; 0 for none
};

const std::vector<TokenCase> kTokenCases = {
    {"a5", 2, "5", "2_5.mp3", 2},
    {"e0", 1, "0", "1_0.mp3", 1},
    {"e12", 1, "12", "1_12.mp3", 1},
    {"e15", 1, "15", "2_10.mp3", 1},    // played from string 2, still string 1's note
    {"e18", 1, "18", "3_8.mp3", 1},     // two strings up
    {"a13", 2, "13", "3_8.mp3", 2},
    {"d18", 3, "18", "5_9.mp3", 3},     // D to G 5 semitones, G to B 4
    {"g17", 4, "17", "6_8.mp3", 4},
    {"b20", 5, "20", "6_15.mp3", 5},
    {"ehigh0", 6, "0", "6_0.mp3", 6},
    {"ehigh3", 6, "3", "6_3.mp3", 6},
    {"ehigh20", 6, "20", "6_20.mp3", 6},
    {"e21", 0, "", "", 1},              // no token, still recorded by its first letter
    {"e05", 0, "", "", 1},
    {"eh", 0, "", "", 6},
    {"b", 0, "", "", 5},
    {"E5", 0, "", "", 0},
    {"x", 0, "", "", 0},
    {"", 0, "", "", 0},
    {"high5", 0, "", "", 0},
};

enum class Call { Sounding, SoundingWithNoSound, Silent };

// Every step of one note change: players, toggles, stop timers, texts, tags, chart, listchord,
// and what the stop timer halts 150 ms later.
TEST(NoteChange, EveryStepForTokensMovedFretsAndOtherTexts)
{
    NoteRig r;
    for (Call call : {Call::Sounding, Call::SoundingWithNoSound, Call::Silent}) {
        for (int toggle : {1, 2}) {
            for (const TokenCase& c : kTokenCases) {
                SCOPED_TRACE("\"" + c.token + "\" call " + std::to_string(int(call)) + " toggle " + std::to_string(toggle));
                r.reset(toggle);
                r.chooseSound(call == Call::Sounding);
                if (call == Call::Silent)
                    r.board.neckchangeNS(c.token);
                else
                    r.board.neckchange(c.token);
                const bool sounds = call == Call::Sounding && c.string;

                Ops ops;
                PerString<int> toggles(toggle);
                PerString<std::string> tabs("?"), tokens("?"), tags(kPreset);
                std::vector<std::string> timers;
                if (c.string) {
                    const std::string m = member(c.string, toggle);
                    const std::string path = r.sound.notePath(c.file);
                    ops = {{m, "loadpath", path}, {m, "selfstart", "False"}};
                    if (sounds) {
                        ops.push_back({m, "play", path});
                        timers = {"tmrStopstring" + std::to_string(c.string)};
                    }
                    toggles[c.string] = 3 - toggle;
                    tabs[c.string] = c.tab;
                }
                if (c.recorded) {
                    tokens[c.recorded] = c.token;
                    tags[c.recorded] = kCustom;
                }
                EXPECT_EQ(r.rig.audio.log(), ops);
                EXPECT_EQ(r.sound.nextvoice, toggles);
                EXPECT_EQ(test::soundTimersOn(r.rig), timers);
                EXPECT_EQ(test::values(r.neck.tabfret), test::values(tabs));
                EXPECT_EQ(test::values(r.neck.lastnotefret), test::values(tokens));
                EXPECT_EQ(test::values(r.sound.notesource), test::values(tags));
                // "99" once, and once more when neckchange handed over to the silent change.
                EXPECT_EQ(r.chartLog(), Sent(call == Call::SoundingWithNoSound ? 2 : 1, {"varE", "99"}));
                EXPECT_EQ(r.w.lists().listchord, call == Call::Silent);

                r.rig.audio.clearLog();
                r.rig.clock.advance(149);
                EXPECT_TRUE(r.rig.audio.log().empty());
                r.rig.clock.advance(1);
                const Ops halts = sounds ? Ops{{member(c.string, 3 - toggle), "halt", ""}} : Ops{};
                EXPECT_EQ(r.rig.audio.log(), halts);
            }
        }
    }
}

TEST(NoteChange, OptionsAsLaidOut)
{
    NoteRig r;
    EXPECT_TRUE(r.board.optNote()->isChecked());
    EXPECT_FALSE(r.board.optNosound()->isChecked());
    r.board.optNosound()->click();
    EXPECT_FALSE(r.board.optNote()->isChecked()); // one group: exactly one is chosen
    r.board.optNote()->click();
    EXPECT_FALSE(r.board.optNosound()->isChecked());
}

TEST(NoteChange, NewNoteSoundsWhileThePreviousRingsFor150ms)
{
    NoteRig r;
    r.reset(1);
    r.board.neckchange("d7"); // into MediaPlayer3
    r.rig.clock.advance(1000);
    r.rig.audio.clearLog();
    const int64_t clicked = r.rig.clock.now();
    r.board.neckchange("d9"); // into MediaPlayer13; d7 rings on
    EXPECT_EQ(r.rig.audio.player("MediaPlayer3")->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(r.rig.audio.player("MediaPlayer13")->busystate(), NotePlayer::kSounding);
    // The new note sounds at once, as the click's; the halt of the older is heard 150 ms after it.
    EXPECT_EQ(r.rig.audio.starts(),
              (std::vector<FakeAudio::Start>{{"MediaPlayer13", TickNote::startsChain(ManualClock::at(clicked)), true}}));
    r.rig.audio.clearLog();
    r.rig.clock.advance(149);
    EXPECT_EQ(r.rig.audio.player("MediaPlayer3")->busystate(), NotePlayer::kSounding);
    r.rig.clock.advance(1);
    EXPECT_EQ(r.rig.audio.ops({"halt"}), (Ops{{"MediaPlayer3", "halt", ""}}));
    EXPECT_EQ(r.rig.audio.halts(),
              (std::vector<FakeAudio::Halt>{{"MediaPlayer3", TickNote{ManualClock::at(clicked + 150), ManualClock::at(clicked)}}}));
    EXPECT_EQ(r.rig.audio.player("MediaPlayer13")->busystate(), NotePlayer::kSounding);
}

TEST(NoteChange, SeveralChangesWithinTheDelayGiveOneTickOnTheOlderVoiceOfThatMoment)
{
    NoteRig r;
    r.reset(1);
    r.board.neckchange("g2");   // MediaPlayer4 sounds
    r.rig.clock.advance(50);
    r.board.neckchangeNS("g4"); // MediaPlayer14 waits; the timer keeps running
    r.rig.clock.advance(99);
    EXPECT_EQ(r.rig.audio.ops({"halt"}), Ops{});
    r.rig.clock.advance(1);
    // The tick halts the sounded note; the silent one waits for the strum.
    EXPECT_EQ(r.rig.audio.ops({"halt"}), (Ops{{"MediaPlayer4", "halt", ""}}));

    r.rig.audio.clearLog();
    r.board.neckchange("g5");   // MediaPlayer4 again
    r.rig.clock.advance(100);
    r.board.neckchange("g7");   // MediaPlayer14, restarting the timer
    r.rig.clock.advance(149);
    EXPECT_EQ(r.rig.audio.ops({"halt"}), Ops{});
    r.rig.clock.advance(1);
    EXPECT_EQ(r.rig.audio.ops({"halt"}), (Ops{{"MediaPlayer4", "halt", ""}}));
    r.rig.clock.advance(1000);
    EXPECT_EQ(r.rig.audio.ops({"halt"}).size(), 1u);
}

TEST(NoteChange, TwoSilentChangesFillBothVoicesAndTurnTheToggleBack)
{
    NoteRig r;
    r.reset(1);
    r.board.neckchangeNS("b3");
    r.board.neckchangeNS("b3");
    const std::string path = r.sound.notePath("5_3.mp3");
    EXPECT_EQ(r.rig.audio.player("MediaPlayer5")->loadpath(), path);
    EXPECT_EQ(r.rig.audio.player("MediaPlayer15")->loadpath(), path);
    EXPECT_EQ(r.sound.nextvoice[5], 1);
    EXPECT_EQ(r.rig.audio.ops({"play", "halt"}), Ops{});
}

// The neck's notes and the looked-up chord meet in the strum: an edited string plays its newest
// voice, the others the chord bank.
TEST(NoteChange, StrumPlaysTheEditedStringFromItsVoicesAndTheRestFromTheBank)
{
    struct Case {
        const char* what;
        bool sound;
        int bank;
        std::vector<std::string> players;
    };
    const std::vector<Case> cases = {
        {"bank 1, played", true, 1, {"MediaPlayer1", "MediaPlayer2", "MediaPlayer3", "MediaPlayer4", "MediaPlayer5", "MediaPlayer6"}},
        {"bank 1, silent", false, 1, {"MediaPlayer1", "MediaPlayer2", "MediaPlayer3", "MediaPlayer4", "MediaPlayer5", "MediaPlayer6"}},
        {"bank 2, played", true, 2, {"Mediaplayer10", "MediaPlayer20", "MediaPlayer3", "MediaPlayer40", "MediaPlayer50", "MediaPlayer60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoteRig r;
        r.sound.activebank = c.bank;
        r.chooseSound(c.sound);
        r.board.neckchange("d4"); // the first voice, also bank 1's string 3
        r.rig.clock.advance(1000);
        r.rig.audio.clearLog();
        r.sound.cmdStrum()->click();
        r.rig.clock.advance(1000);
        const Ops plays = r.rig.audio.ops({"play"});
        ASSERT_EQ(plays.size(), 6u);
        for (int s = 1; s <= kStrings; ++s)
            EXPECT_EQ(plays[s - 1].player, c.players[s - 1]) << s;
        EXPECT_EQ(plays[2].value, r.sound.notePath("3_4.mp3"));
    }
}

TEST(NoteChange, SoundSetOfTheMomentMakesThePath)
{
    NoteRig r;
    r.reset(1);
    r.sound.soundset = "nylon";
    r.board.neckchange("e15");
    EXPECT_EQ(r.rig.audio.player("MediaPlayer1")->loadpath(),
              (r.rig.programDir() / "notes_effects" / "nylon" / "2_10.mp3").string());
}

} // namespace
} // namespace quorvel
