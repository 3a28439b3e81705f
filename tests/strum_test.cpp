/*
 * Tests the strum button's timed chain. A press halts and rewinds bank 1, bank 2 and the second
 * voices. String 1 then sounds 200 ms later and each further string 60 ms after the one before.
 * Each string's player is chosen only at its own tick, from notesource, activebank and nextvoice,
 * so changes made mid-strum reach the strings not yet sounded. StrumRig sets up start-up's sound
 * state with a second chord in bank 2. sixStrings builds the expected (ms, player) list that
 * test::playsWithin results are compared against.
 */
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "audio/noteplayer.h"
#include "sound/soundengine.h"
#include "support/customcheck.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/soundcheck.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Plays = std::vector<std::pair<int64_t, std::string>>;

// Start-up's sound state, with a second chord in bank 2 and every tag given.
struct StrumRig {
    // Start-up loading is off; the constructor builds the sound state by hand instead.
    test::Rig rig{test::Rig::Options{.load = false}};
    MainWindow& w = rig.window();
    SoundEngine& sound = w.sound();

    StrumRig()
    {
        test::readySound(rig);
        sound.preloadBank1CMajor();
        sound.preloadSecondVoicesMuted();
        sound.loadBank(2, *chords::slashVoicing("Am/E"));
        w.neck().tabfret = test::perString<std::string>({"x", "3", "2", "0", "1", "0"}); // as start-up shows C major
        // Two root entries beyond the stock chords, giving the retag cases rows past the separator
        // to select.
        for (const char* entry : {"-(custom)-", "my riff"})
            w.lists().appendRoot(entry);
        // Row 0 with the presets origin and every tag preset: a plain press leaves all strings on
        // bank 1.
        test::selectRoot(rig, 0);
        w.lists().chordorigin = kOriginPresets;
        sound.setNotesources(kPreset);
        // The log is cleared so each test's log starts with its own press.
        rig.audio.clearLog();
    }
    void press() { sound.cmdStrum()->click(); }
};

// String s is due at from + 60*(s-1) ms; the default from of 200 gives 200, 260, 320, 380, 440 and
// 500 for strings 1 to 6.
Plays sixStrings(const std::array<std::string, 6>& players, int64_t from = 200)
{
    Plays plays;
    for (int s = 1; s <= kStrings; ++s)
        plays.emplace_back(from + 60 * (s - 1), players[static_cast<size_t>(s - 1)]);
    return plays;
}

const std::array<std::string, 6> kBank1{"MediaPlayer1", "MediaPlayer2", "MediaPlayer3", "MediaPlayer4", "MediaPlayer5", "MediaPlayer6"};
const std::array<std::string, 6> kBank2{"Mediaplayer10", "MediaPlayer20", "MediaPlayer30", "MediaPlayer40", "MediaPlayer50", "MediaPlayer60"};
// Second voices, named as in the string-pair tests: a 1 followed by the string number.
const std::array<std::string, 6> kSecond{"MediaPlayer11", "MediaPlayer12", "MediaPlayer13", "MediaPlayer14", "MediaPlayer15", "MediaPlayer16"};

TEST(Strum, HiddenButtonPlayChord)
{
    test::Rig rig(test::Rig::Options{.load = false});
    auto* button = rig.window().findChild<QPushButton*>("cmdStrum");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Play Chord");
    EXPECT_TRUE(button->isHidden());
}

TEST(Strum, PressHaltsThenRewindsEachGroupAndArmsTheFirstString)
{
    StrumRig r;
    r.press();
    std::vector<FakeAudio::Op> expected;
    // Groups go in the order bank 1, bank 2, second voices; each group has all six halted before
    // any is rewound to position 0.0.
    for (const auto* group : {&kBank1, &kBank2, &kSecond}) {
        for (const auto& name : *group)
            expected.push_back({name, "halt", ""});
        for (const auto& name : *group)
            expected.push_back({name, "playpos", "0.0"});
    }
    EXPECT_EQ(r.rig.audio.log(), expected);
    // Only the first string's timer is armed by the press; each later string's timer is armed by
    // the tick before it.
    EXPECT_EQ(test::soundTimersOn(r.rig), std::vector<std::string>{"tmrPlay1"});
    EXPECT_EQ(r.sound.notesource, PerString<std::string>(kPreset));
}

// The press's halts take effect at its moment, as the strum's notes are placed from their ticks'
// moments: a second press during a strum stops there each string whose tick came before it.
TEST(Strum, APressHaltsEveryPlayerAtItsMoment)
{
    StrumRig r;
    // The press comes at 37 ms, then again at 287 ms during the strum; advancing by the difference
    // from now lands the clock on each press time.
    for (int64_t press : {37, 287}) {
        SCOPED_TRACE(press);
        r.rig.clock.advance(press - r.rig.clock.now());
        r.rig.audio.clearLog();
        r.press();
        std::vector<FakeAudio::Halt> expected;
        for (const auto* group : {&kBank1, &kBank2, &kSecond})
            for (const auto& name : *group)
                expected.push_back({name, TickNote::startsChain(ManualClock::at(press))});
        EXPECT_EQ(r.rig.audio.halts(), expected);
    }
}

struct StrumCase {
    const char* name;
    std::array<std::string, 6> tags;
    int activebank;
    std::array<int, 6> nextvoice;
    Plays plays;
};

TEST(Strum, EachStringSoundsFromItsSourceAtItsMoment)
{
    const std::string P = kPreset, C = kCustom;
    // Preset tags read the active bank. Any other tag, empty or inexact included, reads the newest
    // voice: toggle 1 gives the second voice and toggle 2 the first. Toggles 0 and 3, or a bank
    // that is neither 1 nor 2, skip a string but keep its slot in the chain. For example, with
    // toggles {1,0,1,3,1,1}, strings 2 and 4 at 260 and 380 are missing.
    const std::vector<StrumCase> cases{
        {"preset from bank 1", {P, P, P, P, P, P}, 1, {1, 1, 1, 1, 1, 1}, sixStrings(kBank1)},
        {"preset from bank 2", {P, P, P, P, P, P}, 2, {2, 2, 2, 2, 2, 2}, sixStrings(kBank2)},
        {"custom, toggles 1: second voices", {C, C, C, C, C, C}, 1, {1, 1, 1, 1, 1, 1}, sixStrings(kSecond)},
        {"custom, toggles 2: first voices", {C, C, C, C, C, C}, 2, {2, 2, 2, 2, 2, 2}, sixStrings(kBank1)},
        {"empty tags count as custom", {"", "", "", "", "", ""}, 1, {1, 2, 1, 2, 1, 2},
         sixStrings({"MediaPlayer11", "MediaPlayer2", "MediaPlayer13", "MediaPlayer4", "MediaPlayer15", "MediaPlayer6"})},
        {"tags compared exactly", {"Preset", "preset ", P, P, P, P}, 2, {1, 1, 1, 1, 1, 1},
         sixStrings({"MediaPlayer11", "MediaPlayer12", "MediaPlayer30", "MediaPlayer40", "MediaPlayer50", "MediaPlayer60"})},
        {"one string changed on the neck", {P, P, C, P, P, P}, 2, {1, 1, 2, 1, 1, 1},
         sixStrings({"Mediaplayer10", "MediaPlayer20", "MediaPlayer3", "MediaPlayer40", "MediaPlayer50", "MediaPlayer60"})},
        {"a toggle of neither value leaves its string silent", {C, C, C, C, C, C}, 1, {1, 0, 1, 3, 1, 1},
         {{200, "MediaPlayer11"}, {320, "MediaPlayer13"}, {440, "MediaPlayer15"}, {500, "MediaPlayer16"}}},
        {"a bank of neither value leaves preset strings silent", {P, C, P, P, P, C}, 3, {1, 1, 1, 1, 1, 2},
         {{260, "MediaPlayer12"}, {500, "MediaPlayer6"}}},
    };
    for (const StrumCase& c : cases) {
        SCOPED_TRACE(c.name);
        StrumRig r;
        for (int s = 1; s <= kStrings; ++s) {
            r.sound.notesource[s] = c.tags[static_cast<size_t>(s - 1)];
            r.sound.nextvoice[s] = c.nextvoice[static_cast<size_t>(s - 1)];
        }
        r.sound.activebank = c.activebank;
        r.press();
        EXPECT_EQ(test::playsWithin(r.rig, 1000), c.plays);
        // No timer stays on after string 6, even when some strings were silent.
        EXPECT_TRUE(test::soundTimersOn(r.rig).empty());
    }
}

TEST(Strum, AfterStartUpPlaysCMajorFromBank1)
{
    StrumRig r;
    r.press();
    r.rig.clock.advance(1000);
    std::vector<FakeAudio::Op> expected;
    // Bank 1's preloaded C major: string 1's "x" plays x.mp3, and each other string plays
    // string_fret from the tab.
    const char* files[] = {"x.mp3", "2_3.mp3", "3_2.mp3", "4_0.mp3", "5_1.mp3", "6_0.mp3"};
    for (int s = 1; s <= kStrings; ++s)
        expected.push_back({kBank1[static_cast<size_t>(s - 1)], "play", r.sound.notePath(files[s - 1])});
    EXPECT_EQ(r.rig.audio.ops({"play"}), expected);
}

struct RetagCase {
    const char* name;
    int rootRow;
    std::string origin;
    bool custom;
};

TEST(Strum, FirstStringRetagsSavedChordsAndProgressionEntries)
{
    // Row 75 counts as a saved chord and row 74 as the separator; -1 selects nothing. Only the
    // exact presets or progressions origins retag, and with the progressions origin even row 0
    // does. A retag makes all six strings custom, so with toggles at 1 they sound from the second
    // voices.
    const std::vector<RetagCase> cases{
        {"saved chord", 75, kOriginPresets, true},
        {"separator", 74, kOriginPresets, false},
        {"nothing selected", -1, kOriginPresets, false},
        {"recalled progression entry", 0, kOriginProgressions, true},
        {"saved chord from a progression", 75, kOriginProgressions, true},
        {"origin compared exactly", 0, "Progressions", false},
        {"chords played", 0, kOriginChordsPlayed, false},
        {"no origin", 0, "", false},
    };
    for (const RetagCase& c : cases) {
        SCOPED_TRACE(c.name);
        StrumRig r;
        test::selectRoot(r.rig, c.rootRow);
        r.w.lists().chordorigin = c.origin;
        r.press();
        // The retag happens at string 1's tick, before it sounds, so every string of that strum
        // follows it.
        EXPECT_EQ(test::playsWithin(r.rig, 1000), sixStrings(c.custom ? kSecond : kBank1));
        EXPECT_EQ(r.sound.notesource, PerString<std::string>(c.custom ? kCustom : kPreset));
    }
}

TEST(Strum, StringsNotYetReachedFollowChangesDuringTheStrum)
{
    StrumRig r;
    r.press();
    // By 270 ms strings 1 and 2 have sounded from bank 1. Later times are offset by 270 because
    // playsWithin counts from the clock at its call.
    Plays plays = test::playsWithin(r.rig, 270);
    // A chord load into bank 2 and a neck change of string 4 between two strum ticks.
    r.sound.activebank = 2;
    r.sound.nextVoiceLoad(4, "4_5.mp3");
    r.sound.voiceFlip(4);
    r.sound.notesource[4] = kCustom;
    for (auto [at, name] : test::playsWithin(r.rig, 1000))
        plays.emplace_back(at + 270, name);
    EXPECT_EQ(plays, sixStrings({"MediaPlayer1", "MediaPlayer2", "MediaPlayer30", "MediaPlayer4", "MediaPlayer50", "MediaPlayer60"}));
}

TEST(Strum, SecondPressRestartsFromItsOwnMomentWhileTheFirstRunsOn)
{
    StrumRig r;
    r.press();
    Plays plays = test::playsWithin(r.rig, 300);
    const size_t logBefore = r.rig.audio.log().size();
    r.press();
    // Each press logs 18 halts and 18 rewinds: 36 halts over both presses, and 36 new ops from the
    // second press alone.
    EXPECT_EQ(r.rig.audio.ops({"halt"}).size(), 36u);
    EXPECT_EQ(r.rig.audio.log().size(), logBefore + 36);
    for (auto [at, name] : test::playsWithin(r.rig, 1000))
        plays.emplace_back(at + 300, name);
    // The first chain runs on through string 6 at 500. The second press at 300 sounds its own
    // string 1 at 500, and its strings 2 to 6 follow from 560.
    Plays expected{{200, "MediaPlayer1"}, {260, "MediaPlayer2"}, {320, "MediaPlayer3"}, {380, "MediaPlayer4"},
                   {440, "MediaPlayer5"}, {500, "MediaPlayer1"}, {500, "MediaPlayer6"}};
    for (const auto& play : sixStrings(kBank1, 500))
        if (play.second != "MediaPlayer1")
            expected.push_back(play);
    EXPECT_EQ(plays, expected);
}

TEST(Strum, PressWithinTheFirstDelayPlaysEachStringOnce)
{
    StrumRig r;
    r.press();
    r.rig.clock.advance(100);
    // The second press comes before string 1's tick and restarts that timer, so only one strum
    // sounds, timed from the second press.
    r.press();
    // The second press restarts the count: one strum, from the second press on.
    EXPECT_EQ(test::playsWithin(r.rig, 1000), sixStrings(kBank1));
}

TEST(Strum, EachStringIsPlayedForTheTimeItsTickWasDueInItsStrumsChain)
{
    // The players hear when each string is due and when its strum's string 1 was, so the mixer
    // can place it as far after the strum's string before as its tick was due, however late the
    // event loop runs the tick. A press during a strum begins a chain of its own while the strings
    // of the strum before run on in theirs.
    struct Case {
        const char* what;
        std::vector<int64_t> presses;
        std::vector<FakeAudio::Start> starts;
    };
    // Pairs a tick's due moment with its chain's string-1 moment. A press at 37 starts a chain at
    // 237. A second press at 287 starts another at 487, while the first chain's strings 2 to 6
    // keep chain 237.
    const auto tick = [](int64_t due, int64_t chain) { return TickNote{ManualClock::at(due), ManualClock::at(chain)}; };
    std::vector<Case> cases{{"one press", {37}, {}}, {"a second press before string 6", {37, 287}, {}}};
    for (const auto& [at, player] : sixStrings(kBank1, 237))
        cases[0].starts.push_back({player, tick(at, 237)});
    cases[1].starts = {{"MediaPlayer1", tick(237, 237)}, {"MediaPlayer2", tick(297, 237)}, {"MediaPlayer3", tick(357, 237)},
                       {"MediaPlayer4", tick(417, 237)}, {"MediaPlayer5", tick(477, 237)}, {"MediaPlayer1", tick(487, 487)},
                       {"MediaPlayer6", tick(537, 237)}};
    for (const auto& [at, player] : sixStrings(kBank1, 487))
        if (player != "MediaPlayer1")
            cases[1].starts.push_back({player, tick(at, 487)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrumRig r;
        for (int64_t press : c.presses) {
            r.rig.clock.advance(press - r.rig.clock.now());
            r.press();
        }
        r.rig.clock.advance(1000);
        EXPECT_EQ(r.rig.audio.starts(), c.starts);
    }
}

TEST(Strum, ThePictureStrumsWhatTheListsShowInTheChosenSet)
{
    test::Rig rig; // the real start-up: "clean" is the set and C major is on display
    MainWindow& w = rig.window();
    SoundEngine& sound = w.sound();
    rig.clock.advance(200); // the start-up preload and the first chord load have run
    auto* img = w.findChild<ImageControl*>("imgStrum");
    ASSERT_NE(img, nullptr);
    // Clicks the picture, waits 600 ms (past string 6 at 500) and returns the played paths in
    // string order.
    auto strum = [&] {
        rig.audio.clearLog();
        QTest::mousePress(img, Qt::LeftButton);
        QTest::mouseRelease(img, Qt::LeftButton);
        rig.clock.advance(600);
        std::vector<std::string> played;
        for (const auto& op : rig.audio.ops({"play"}))
            played.push_back(op.value);
        return played;
    };
    // Maps a tab to each string's note path in the currently chosen set.
    auto notes = [&](const std::string& tab) {
        std::vector<std::string> paths;
        for (const std::string& file : test::tabNotefiles(tab))
            paths.push_back(sound.notePath(file));
        return paths;
    };

    EXPECT_EQ(sound.soundset, "clean");
    EXPECT_EQ(strum(), notes("x.3.2.0.1.0"));

    // A slash chord while C major still rings: it goes into bank 2 and sounds from there.
    QListWidget* roots = w.lists().lstRoot();
    // A slash chord picked while C major rings goes to bank 2, and the strum then reads from bank
    // 2.
    roots->setCurrentItem(roots->findItems("D/F#", Qt::MatchExactly).front());
    rig.clock.advance(100);
    EXPECT_EQ(sound.activebank, 2);
    EXPECT_EQ(strum(), notes(test::bookTab("D/F#")));

    roots->setCurrentItem(roots->findItems("E", Qt::MatchExactly).front());
    w.lists().lstVar()->setCurrentItem(w.lists().lstVar()->findItems("m7", Qt::MatchExactly).front());
    rig.clock.advance(100);
    EXPECT_EQ(strum(), notes(test::bookTab("E", "m7")));

    // Another set: the same chord, every string from the new set's folder.
    QComboBox* sets = sound.cmbNotes();
    sets->setFocus();
    // Down moves the set list to "nylon", and notePath then resolves into that set's folder.
    QTest::keyClick(sets, Qt::Key_Down);
    EXPECT_EQ(sound.soundset, "nylon");
    EXPECT_EQ(strum(), notes(test::bookTab("E", "m7")));
}

TEST(Strum, AfterATypeClickUnderTheSeparatorPlaysWhatTheNeckShows)
{
    test::Rig rig(test::Rig::Options{.load = false});
    // A saved chord is written to the chord data before start-up.
    test::writeCdata(rig, test::cdataBytes({test::cdataLine("Riff", "x.0.2.2.1.0")}));
    test::startUp(rig);
    MainWindow& w = rig.window();
    SoundEngine& sound = w.sound();
    ChordLists& lists = w.lists();
    rig.clock.advance(200);
    auto strum = [&] {
        rig.audio.clearLog();
        sound.cmdStrum()->click();
        rig.clock.advance(600);
        return rig.audio.ops({"play"});
    };

    strum(); // C major rings from bank 1
    lists.selectRoot(2); // D major goes to bank 2
    rig.clock.advance(100);
    ASSERT_EQ(sound.activebank, 2);
    // A fret click on string 2 loads a note there and tags that string custom.
    w.fretboard().fretClick(2, 5);
    ASSERT_EQ(sound.notesource[2], kCustom);

    // Selecting the separator and then variation "m" shows x x 0 2 3 2 on the neck and resets
    // every tag to preset. The strum therefore plays bank 2's players, not string 2's clicked 2_5
    // note.
    lists.selectRoot(chords::kSeparatorIndex);
    lists.selectVar(1); // "m"
    rig.clock.advance(100);
    EXPECT_EQ(w.neck().lblTab()->text().toStdString(), " x   x   0   2   3   2");
    EXPECT_EQ(test::markers(w.neck()), (std::vector<std::string>{"x", "x", "o", "3000", "3735", "3000"}));
    EXPECT_EQ(sound.notesource, PerString<std::string>(kPreset));

    std::vector<FakeAudio::Op> expected;
    const auto files = test::tabNotefiles("x.x.0.2.3.2");
    for (int s = 1; s <= kStrings; ++s)
        expected.push_back({sound.bankPlayer(2, s)->name(), "play", sound.notePath(files[s])});
    EXPECT_EQ(strum(), expected) << "not the neck click's 2_5 on string 2";
}

} // namespace
} // namespace quorvel
