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

#include <gtest/gtest.h>

#include <functional>

namespace quorvel {
namespace {

using Ops = std::vector<FakeAudio::Op>;

constexpr int kTypeMinor = 1; // "m" in the type list

// A started window whose loaders have run: C major in bank 1, every string "preset", toggles 1.
struct MuteRig : test::StartedNeck {
    void strum()
    {
        sound.cmdStrum()->click();
        rig.clock.advance(600);
    }
    // A lookup of C minor and its sound load 100 ms later.
    void lookUpCMinor()
    {
        w.lists().selectVar(kTypeMinor);
        rig.clock.advance(200);
    }
    // String 3's toggle at 2 while the string is "preset" again: a silent change, then a lookup.
    void toggle2ThenLookUp()
    {
        board.neckchangeNS("d4");
        lookUpCMinor();
    }
    // Bank 1 sounds while a lookup loads bank 2.
    void lookUpIntoBank2()
    {
        strum();
        lookUpCMinor();
        EXPECT_EQ(sound.activebank, 2);
    }
    // What the next strum plays on string s.
    FakeAudio::Op strummed(int s)
    {
        rig.clock.advance(1000);
        rig.audio.clearLog();
        strum();
        const Ops plays = rig.audio.ops({"play"});
        return plays.size() == kStrings ? plays[static_cast<size_t>(s - 1)] : FakeAudio::Op{};
    }
};

struct StrumCase {
    const char* what;
    std::function<void(MuteRig&)> setup;
    int string;
    std::string player; // the newest voice after the mute, which holds "x.mp3"
};

// Whatever a string held and wherever the strum would have taken it from, after a mute click it
// strums the muted-string file the neck shows. Left as it was, the tag "preset" made the strum
// play the chord bank's note in the second and third cases below.
TEST(MuteClick, NextStrumPlaysTheMutedStringFileTheNeckShows)
{
    const std::vector<StrumCase> cases = {
        {"right after start-up: preset, bank 1, toggle 1", [](MuteRig&) {}, 3, "MediaPlayer3"},
        {"preset, bank 1, toggle 2 at the click", [](MuteRig& r) { r.toggle2ThenLookUp(); }, 3, "MediaPlayer13"},
        {"preset, bank 2", [](MuteRig& r) { r.lookUpIntoBank2(); }, 4, "MediaPlayer4"},
        {"changed on the neck before", [](MuteRig& r) { r.board.neckchange("g2"); }, 4, "MediaPlayer14"},
        {"a saved chord selected",
         [](MuteRig& r) {
             r.w.lists().appendRoot("-(custom)-");
             r.w.lists().appendRoot("riff");
             test::selectRoot(r.rig, 75);
         },
         2, "MediaPlayer2"},
        {"a progression entry on display", [](MuteRig& r) { r.w.lists().chordorigin = kOriginProgressions; }, 5,
         "MediaPlayer5"},
    };
    for (const StrumCase& c : cases) {
        SCOPED_TRACE(c.what);
        MuteRig r;
        c.setup(r);
        r.board.muteclick(c.string);
        EXPECT_EQ(r.sound.notesource[c.string], kCustom);
        EXPECT_EQ(r.strummed(c.string), (FakeAudio::Op{c.player, "play", r.sound.notePath("x.mp3")}));
    }
}

struct CutCase {
    const char* what;
    std::function<void(MuteRig&)> setup;
    int string;
    std::string loaded; // the voice that takes "x.mp3" at the click
    std::string halted; // the voice the tick halts 150 ms later
    std::string ringing; // a player that still sounds after the tick, or ""
};

TEST(MuteClick, OlderVoiceIsHalted150msLater)
{
    const std::vector<CutCase> cases = {
        {"a note set on the neck", [](MuteRig& r) { r.board.neckchange("g2"); }, 4, "MediaPlayer14", "MediaPlayer4", ""},
        {"bank 1 strummed, toggle 1: the load replaces the sounding note",
         [](MuteRig& r) { r.strum(); }, 3, "MediaPlayer3", "MediaPlayer13", ""},
        {"bank 1 strummed, toggle 2",
         [](MuteRig& r) {
             r.toggle2ThenLookUp();
             r.strum();
         },
         3, "MediaPlayer13", "MediaPlayer3", ""},
        {"bank 2 strummed: the mute never reaches it",
         [](MuteRig& r) {
             r.lookUpIntoBank2();
             r.strum();
         },
         4, "MediaPlayer4", "MediaPlayer14", "MediaPlayer40"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        MuteRig r;
        c.setup(r);
        r.rig.audio.clearLog();
        const int64_t clicked = r.rig.clock.now();
        r.board.muteclick(c.string);
        const std::string path = r.sound.notePath("x.mp3");
        EXPECT_EQ(r.rig.audio.log(), (Ops{{c.loaded, "loadpath", path}, {c.loaded, "selfstart", "False"}}));
        EXPECT_EQ(test::soundTimersOn(r.rig), std::vector<std::string>{"tmrStopstring" + std::to_string(c.string)});
        r.rig.clock.advance(149);
        EXPECT_EQ(r.rig.audio.ops({"halt"}), Ops{});
        r.rig.clock.advance(1);
        EXPECT_EQ(r.rig.audio.ops({"halt"}), (Ops{{c.halted, "halt", ""}}));
        // Heard 150 ms after the click, as a tick's note would be.
        EXPECT_EQ(r.rig.audio.halts(),
                  (std::vector<FakeAudio::Halt>{{c.halted, TickNote{ManualClock::at(clicked + 150), ManualClock::at(clicked)}}}));
        if (!c.ringing.empty()) {
            EXPECT_EQ(r.rig.audio.player(c.ringing)->busystate(), NotePlayer::kSounding);
        }
    }
}

TEST(MuteClick, TouchesOnlyItsOwnStringAndNeitherChartNorLastNote)
{
    for (int s = 1; s <= kStrings; ++s) {
        SCOPED_TRACE(s);
        MuteRig r;
        r.w.lists().listchord = true;
        const std::vector<std::string> markers = test::markers(r.neck);
        const auto tabs = r.neck.tabfret;
        const auto lastnotes = r.neck.lastnotefret;
        const auto notefiles = r.w.lists().notefile;

        r.board.muteclick(s);

        std::vector<std::string> mutedMarkers = markers;
        mutedMarkers[s - 1] = "x";
        EXPECT_EQ(test::markers(r.neck), mutedMarkers);
        auto mutedTabs = tabs;
        mutedTabs[s] = "x";
        EXPECT_EQ(r.neck.tabfret, mutedTabs);
        PerString<int> toggles(1);
        toggles[s] = 2;
        EXPECT_EQ(r.sound.nextvoice, toggles);
        PerString<std::string> tags(kPreset);
        tags[s] = kCustom;
        EXPECT_EQ(r.sound.notesource, tags);
        EXPECT_EQ(r.neck.lastnotefret, lastnotes);
        EXPECT_EQ(r.w.lists().notefile, notefiles);
        EXPECT_TRUE(r.w.lists().listchord);
        EXPECT_TRUE(r.rig.chartLog().entries().empty()) << "not even varE 99";
        EXPECT_EQ(r.rig.audio.ops({"play", "halt"}), Ops{});
        EXPECT_EQ(r.rig.audio.ops({"loadpath"}), (Ops{{"MediaPlayer" + std::to_string(s), "loadpath", r.sound.notePath("x.mp3")}}));
    }
}

TEST(MuteClick, TwiceWithinTheDelayFillsBothVoicesWithOneTick)
{
    MuteRig r;
    r.board.muteclick(5);
    r.rig.clock.advance(50);
    r.board.muteclick(5);
    const std::string path = r.sound.notePath("x.mp3");
    EXPECT_EQ(r.rig.audio.player("MediaPlayer5")->loadpath(), path);
    EXPECT_EQ(r.rig.audio.player("MediaPlayer15")->loadpath(), path);
    EXPECT_EQ(r.sound.nextvoice[5], 1);
    // The timer started again at the second click; its one tick halts the voice the toggle names then.
    r.rig.clock.advance(149);
    EXPECT_EQ(r.rig.audio.ops({"halt"}), Ops{});
    r.rig.clock.advance(1000);
    EXPECT_EQ(r.rig.audio.ops({"halt"}), (Ops{{"MediaPlayer5", "halt", ""}}));
    EXPECT_EQ(r.strummed(5), (FakeAudio::Op{"MediaPlayer15", "play", path}));
}

TEST(MuteClick, AlreadyMutedStringLooksTheSame)
{
    MuteRig r; // C major mutes the low E
    const std::vector<std::string> before = test::markers(r.neck);
    ASSERT_EQ(before[0], "x");
    r.board.muteclick(1);
    EXPECT_EQ(test::markers(r.neck), before);
    EXPECT_EQ(r.neck.tabfret[1], "x");
}

} // namespace
} // namespace quorvel
