/*
 * Tests progression playback, recall and the progression panel through the main window, on the
 * rig's manual clock. cmdPlay shows the second entry, silences the single players and starts
 * tmrPlayprog1, whose interval follows slider1; each tick plays the six players of the next beat.
 * At the end, or on Stop after a beat has played, tmrSetmedias hands the last beat played to bank
 * 1 after 100 ms. SetUp builds a two-entry, six-beat progression, and the helpers read the neck
 * markers, the TAB, and the play and halt ops per millisecond.
 */
#include "app/imagebuttons.h"
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "custom/customrules.h"
#include "fretboard/fretboard.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/twips.h"
#include "support/progressioncheck.h"

#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTest>

#include <algorithm>

namespace quorvel {
namespace {

using test::perString;
using test::values;

// TAB names of the two entries SetUp adds, turned by chordPaths into the files each beat should
// sound.
const std::string kC = "x.3.2.0.1.0";
const std::string kG = "3.2.0.0.0.3";

class ProgressionPlay : public test::ProgressionTest {
protected:
    void SetUp() override
    {
        ProgressionTest::SetUp();
        add("4", "Cmaj"); // the C major of start-up
        lookUp(7);        // G major
        add("2", "Gmaj");
        lookUp(2);        // D major, so bank 1 holds neither entry
        // Clearing the log and the messages here leaves each test with only the ops and messages
        // of its own actions.
        rig.audio.clearLog();
        rig.messages.shown.clear();
    }

    // Each string's visible marker by name, with the dot's place: "eXb", "A@3735", "Gopen".
    std::vector<std::string> neckShows() const
    {
        std::vector<std::string> out;
        NeckView& neck = w.neck();
        for (int s = 1; s <= kStrings; ++s) {
            std::string seen;
            // A string can show more than one marker; their names are joined so that an unexpected
            // extra marker changes the result.
            for (ImageControl* m : {neck.dot(s), neck.openMarker(s), neck.muteMarker(s)})
                if (m->isVisibleTo(w.picture1()))
                    seen += m->objectName().toStdString() + (m == neck.dot(s) ? "@" + std::to_string(m->left()) : "");
            out.push_back(seen);
        }
        return out;
    }

    std::vector<std::string> tabTexts() const
    {
        std::vector<std::string> out;
        for (const std::string& t : w.neck().tabfret)
            out.push_back(custom::withoutBlanks(t));
        return out;
    }

    // Plays and halts of the coming `ms`, each with its time from now: "120 mediaString3(2).play".
    std::vector<std::string> soundsWithin(int64_t ms)
    {
        std::vector<std::string> out;
        const int64_t start = rig.clock.now();
        // Advancing one millisecond at a time stamps each op with the exact millisecond it ran,
        // counted from the call.
        while (rig.clock.now() < start + ms) {
            const size_t before = rig.audio.log().size();
            rig.clock.advance(1);
            for (size_t i = before; i < rig.audio.log().size(); ++i) {
                const FakeAudio::Op& op = rig.audio.log()[i];
                if (op.op == "play" || op.op == "halt")
                    out.push_back(std::to_string(rig.clock.now() - start) + " " + op.player + "." + op.op);
            }
        }
        return out;
    }

    // What one beat does at `at` ms: the six plays, after halting the beat `cut` when given.
    static void beatAt(std::vector<std::string>& out, int64_t at, int beat, int cut = 0)
    {
        // Halts are listed before plays, matching how a cut beat appears in soundsWithin; a cut of
        // 0 adds no halt.
        for (const char* op : {"halt", "play"}) {
            const int b = std::string(op) == "halt" ? cut : beat;
            if (b == 0)
                continue;
            for (int s = 1; s <= kStrings; ++s)
                out.push_back(std::to_string(at) + " mediaString" + std::to_string(s) + "(" + std::to_string(b) + ")." + op);
        }
    }

    // Expected neckShows for the C and G entries: dot names with their left positions, and open or
    // mute marker names as they appear.
    const std::vector<std::string> neckC{"eXb", "A@3735", "D@3000", "Gopen", "B@2235", "eHighopen"};
    const std::vector<std::string> neckG{"E@3735", "A@3000", "Dopen", "Gopen", "Bopen", "ehigh@3735"};
};

TEST_F(ProgressionPlay, BeatsComeAtTheSlidersTempo)
{
    struct Case {
        int tempo; // -1: the slider not moved yet
        int first, step;
    };
    // The intervals fit 1100 - 100 * tempo: 5 gives 600, 9 gives 200 and 0 gives 1100. Before the
    // slider moves, the first beat comes at the timer's start-up 50 ms and the later beats every
    // 1100 ms.
    const std::vector<Case> cases = {{-1, 50, 1100}, {5, 600, 600}, {9, 200, 200}, {0, 1100, 1100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        if (c.tempo >= 0)
            prog.slider1()->setValue(c.tempo);
        press("cmdPlay");
        std::vector<std::string> expected;
        for (int b = 1; b <= 6; ++b)
            beatAt(expected, c.first + (b - 1) * c.step, b);
        // The window runs two steps past the sixth beat, so a seventh beat would show up; SetUp's
        // entries give 4 + 2 = 6 beats.
        EXPECT_EQ(soundsWithin(c.first + 5 * c.step + 2 * c.step), expected);
        EXPECT_FALSE(prog.progplaying);
        EXPECT_FALSE(prog.tmrPlayprog1().enabled());
    }
}

TEST_F(ProgressionPlay, EachBeatIsPlayedForTheTimeItWasDue)
{
    // The beat clock's interval changes at every beat; counted from the due time, the beats
    // stay on their grid. Each beat is a chain of its own: the mixer places it on its own tick.
    prog.slider1()->setValue(7);
    // The 13 ms offset moves the press off any round time. Tempo 7 gives 400 ms, so beat b is due
    // at pressed + 400 * b.
    rig.clock.advance(13);
    const int64_t pressed = rig.clock.now();
    press("cmdPlay");
    rig.clock.advance(8 * 400);
    std::vector<FakeAudio::Start> expected;
    for (int b = 1; b <= 6; ++b)
        for (int s = 1; s <= kStrings; ++s)
            expected.push_back({"mediaString" + std::to_string(s) + "(" + std::to_string(b) + ")",
                                TickNote::startsChain(ManualClock::at(pressed + 400 * b))});
    EXPECT_EQ(rig.audio.starts(), expected);
}

TEST_F(ProgressionPlay, EachBeatStrikesItsEntrysFiles)
{
    press("cmdPlay");
    rig.audio.clearLog();
    rig.clock.advance(50 + 5 * 1100);
    std::vector<std::string> played;
    for (const FakeAudio::Op& op : rig.audio.ops({"play"}))
        played.push_back(op.value);
    std::vector<std::string> expected;
    for (const std::string& tab : {kC, kC, kC, kC, kG, kG})
        for (const std::string& path : chordPaths(tab))
            expected.push_back(path);
    EXPECT_EQ(played, expected);
}

TEST_F(ProgressionPlay, PlayShowsTheSecondEntryAndSilencesTheSinglePlayers)
{
    prog.slider1()->setValue(3); // the tempo is set while idle too
    EXPECT_EQ(prog.tmrPlayprog1().interval(), 800);
    w.chart().lblCustname()->setText("before");
    press("cmdPlay");

    EXPECT_TRUE(prog.progplaying);
    EXPECT_EQ(prog.progbeat, 0);
    EXPECT_TRUE(prog.tmrPlayprog1().enabled());
    // Row 1 is the second entry, Gmaj, so the neck and TAB show G while the chart name is left
    // untouched.
    EXPECT_EQ(prog.lstProgression()->currentRow(), 1);
    EXPECT_EQ(neckShows(), neckG);
    EXPECT_EQ(tabTexts(), (std::vector<std::string>{"3", "2", "0", "0", "0", "3"}));
    EXPECT_EQ(w.chart().lblCustname()->text(), "before");

    std::vector<FakeAudio::Op> silence;
    // Halt, then playpos 0.0, on every string: first bank 1, then bank 2, then each string's
    // second voice, which the {0, 2} group picks through voicePlayer(s, 2).
    for (const auto& group : {std::vector<int>{1, 1}, std::vector<int>{2, 2}, std::vector<int>{0, 2}}) {
        for (const char* op : {"halt", "playpos"})
            for (int s = 1; s <= kStrings; ++s) {
                const NotePlayer* p = group[0] ? sound.bankPlayer(group[0], s) : sound.voicePlayer(s, group[1]);
                silence.push_back({p->name(), op, std::string(op) == "halt" ? "" : "0.0"});
            }
    }
    EXPECT_EQ(rig.audio.ops({"halt", "playpos"}), silence);
}

TEST_F(ProgressionPlay, FastestTempoCutsTheBeatThreeBack)
{
    // Tempo 10 gives 100 ms beats; from beat 4 on, each beat first halts the six players of the
    // beat three before it.
    prog.slider1()->setValue(10);
    press("cmdPlay");
    const int64_t pressed = rig.clock.now();
    std::vector<std::string> expected;
    for (int b = 1; b <= 6; ++b)
        beatAt(expected, b * 100, b, b >= 4 ? b - 3 : 0);
    EXPECT_EQ(soundsWithin(1000), expected);
    // Each cut is heard at its beat's moment, as the beat's own notes are.
    std::vector<FakeAudio::Halt> cuts, heard;
    for (const FakeAudio::Halt& halt : rig.audio.halts())
        if (halt.player.starts_with("mediaString"))
            cuts.push_back(halt);
    for (int b = 4; b <= 6; ++b)
        for (int s = 1; s <= kStrings; ++s)
            heard.push_back({"mediaString" + std::to_string(s) + "(" + std::to_string(b - 3) + ")",
                             TickNote::startsChain(ManualClock::at(pressed + b * 100))});
    EXPECT_EQ(cuts, heard);
}

TEST_F(ProgressionPlay, SliderMovedDuringPlayback)
{
    press("cmdPlay");
    std::vector<std::string> sounds = soundsWithin(1500); // beats 1 and 2 at the slowest tempo
    // The new tempo takes effect from the move: beat 3 comes 100 ms after it, and cutting three
    // beats back starts with beat 4.
    prog.slider1()->setValue(10);
    for (const std::string& s : soundsWithin(1000))
        sounds.push_back("+" + s);
    std::vector<std::string> expected, later;
    beatAt(expected, 50, 1);
    beatAt(expected, 1150, 2);
    beatAt(later, 100, 3);
    beatAt(later, 200, 4, 1);
    beatAt(later, 300, 5, 2);
    beatAt(later, 400, 6, 3);
    for (const std::string& s : later)
        expected.push_back("+" + s);
    EXPECT_EQ(sounds, expected);
}

TEST_F(ProgressionPlay, TheEndHandsTheLastBeatToBank1)
{
    const std::vector<std::string> bankBefore = bank1Paths();
    // SetUp's last lookUp leaves D major in bank 1, so neither entry is there before playback.
    ASSERT_EQ(bankBefore, chordPaths("x.x.0.2.3.2"));
    press("cmdPlay");
    // 50 + 5 * 1100 ms reaches the sixth and last beat, which ends playback.
    rig.clock.advance(50 + 5 * 1100);
    EXPECT_FALSE(prog.progplaying);
    EXPECT_FALSE(prog.tmrPlayprog1().enabled());
    EXPECT_TRUE(prog.tmrSetmedias().enabled());
    // Bank 1 is reloaded only when tmrSetmedias fires at 100 ms. At 99 ms it is unchanged; one
    // more millisecond loads G without selfstart, with bank 1 active and the strings back on
    // preset.
    rig.clock.advance(99);
    EXPECT_EQ(bank1Paths(), bankBefore);
    rig.audio.clearLog();
    rig.clock.advance(1);
    EXPECT_EQ(bank1Paths(), chordPaths(kG));
    EXPECT_TRUE(rig.audio.ops({"selfstart"}).empty());
    EXPECT_EQ(sound.activebank, 1);
    EXPECT_EQ(values(sound.notesource), std::vector<std::string>(6, kPreset));
    EXPECT_EQ(w.lists().chordorigin, kOriginChordsPlayed);
    EXPECT_FALSE(prog.tmrSetmedias().enabled());

    // "Play Chord" now strums the last chord played.
    rig.audio.clearLog();
    press("cmdStrum");
    rig.clock.advance(1000);
    std::vector<std::string> strummed;
    for (const FakeAudio::Op& op : rig.audio.ops({"play"}))
        strummed.push_back(op.player + " " + op.value);
    std::vector<std::string> expected;
    for (int s = 1; s <= kStrings; ++s)
        expected.push_back("MediaPlayer" + std::to_string(s) + " " + chordPaths(kG)[static_cast<size_t>(s - 1)]);
    EXPECT_EQ(strummed, expected);
}

TEST_F(ProgressionPlay, StopDuringBeat3)
{
    press("cmdPlay");
    // 50 + 2 * 1100 ms is beat 3's time, and 10 ms more is still within beat 3, which belongs to
    // the 4-beat Cmaj entry.
    rig.clock.advance(50 + 2 * 1100 + 10);
    ASSERT_EQ(prog.progbeat, 3);
    rig.audio.clearLog();
    press("cmdStopprog");
    EXPECT_FALSE(prog.progplaying);
    EXPECT_FALSE(prog.tmrPlayprog1().enabled());
    EXPECT_TRUE(prog.tmrSetmedias().enabled());
    rig.clock.advance(100);
    // The hand-over loads C, the entry of the beat that was stopped on.
    EXPECT_EQ(bank1Paths(), chordPaths(kC));
    EXPECT_EQ(w.lists().chordorigin, kOriginChordsPlayed);
    EXPECT_TRUE(soundsWithin(5000).empty()); // no further beat, and nothing is cut
}

TEST_F(ProgressionPlay, StopWhileIdleOnlyClearsTheFlag)
{
    const std::vector<std::string> bankBefore = bank1Paths();
    // Setting the flag without starting the timer shows that Stop schedules no hand-over when no
    // beat has played.
    prog.progplaying = true;
    press("cmdStopprog");
    EXPECT_FALSE(prog.progplaying);
    EXPECT_FALSE(prog.tmrSetmedias().enabled());
    rig.clock.advance(500);
    EXPECT_EQ(bank1Paths(), bankBefore);
    EXPECT_EQ(w.lists().chordorigin, kOriginPresets);
}

TEST_F(ProgressionPlay, StopBeforeTheFirstBeatLeavesBank1Alone)
{
    const std::vector<std::string> bankBefore = bank1Paths();
    press("cmdPlay");
    // Stopping before the 50 ms first tick means no beat has played, so bank 1 is kept. The neck
    // still holds the entry Play showed, marked custom.
    rig.clock.advance(10);
    press("cmdStopprog");
    rig.clock.advance(500);
    EXPECT_EQ(bank1Paths(), bankBefore);
    EXPECT_EQ(w.lists().chordorigin, kOriginProgressions); // the entry play put on the neck
    EXPECT_EQ(values(sound.notesource), std::vector<std::string>(6, kCustom));
    EXPECT_FALSE(prog.tmrSetmedias().enabled());
}

TEST_F(ProgressionPlay, PlayWhileTheHandOverIsPendingCancelsIt)
{
    const std::vector<std::string> bankBefore = bank1Paths();
    prog.slider1()->setValue(9);
    press("cmdPlay");
    // Tempo 9 gives 200 ms beats; 6 * 200 + 50 ms is 50 ms past the sixth beat, inside the 100 ms
    // before the hand-over.
    rig.clock.advance(6 * 200 + 50);
    ASSERT_TRUE(prog.tmrSetmedias().enabled());
    press("cmdPlay");
    EXPECT_FALSE(prog.tmrSetmedias().enabled());
    rig.clock.advance(100);
    EXPECT_EQ(bank1Paths(), bankBefore);
    EXPECT_TRUE(prog.progplaying);
    EXPECT_EQ(prog.progbeat, 0); // started again from the first beat
    rig.clock.advance(6 * 200 + 100);
    EXPECT_EQ(bank1Paths(), chordPaths(kG));
}

TEST_F(ProgressionPlay, AnAddDuringPlaybackIsReached)
{
    press("cmdPlay");
    rig.clock.advance(60);
    add("1", "Tail"); // takes beat 7
    EXPECT_EQ(prog.nextbeat, 8);
    rig.audio.clearLog();
    // Six more intervals cover beats 2 to 7, and the last play comes from beat 7's players, so the
    // added entry is played before playback ends.
    rig.clock.advance(6 * 1100);
    const std::vector<FakeAudio::Op> plays = rig.audio.ops({"play"});
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back().player, "mediaString6(7)");
    EXPECT_FALSE(prog.progplaying);
}

TEST_F(ProgressionPlay, RecallPutsTheEntryOnTheNeckAndIntoBothVoices)
{
    // Saving nextvoice shows that recall loads both voices without moving the toggles.
    const PerString<int> toggles = sound.nextvoice;
    rig.chartLog().clear();
    prog.selectProgression(0);

    EXPECT_EQ(w.lists().varText(), "maj");
    EXPECT_FALSE(w.lists().lstVar()->isEnabled());
    EXPECT_EQ(neckShows(), neckC);
    EXPECT_EQ(tabTexts(), (std::vector<std::string>{"x", "3", "2", "0", "1", "0"}));
    EXPECT_EQ(w.chart().lblCustname()->text(), "Cmaj");
    EXPECT_TRUE(w.chart().lblCustname()->isVisibleTo(&w));
    for (int s = 1; s <= kStrings; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sound.voicePlayer(s, 1)->loadpath(), chordPaths(kC)[static_cast<size_t>(s - 1)]);
        EXPECT_EQ(sound.voicePlayer(s, 2)->loadpath(), chordPaths(kC)[static_cast<size_t>(s - 1)]);
    }
    EXPECT_EQ(sound.nextvoice, toggles);
    EXPECT_TRUE(prog.frmNamechord().optCust()->isChecked());
    EXPECT_EQ(w.lists().chordorigin, kOriginProgressions);
    EXPECT_FALSE(w.lists().listchord);
    EXPECT_EQ(values(sound.notesource), std::vector<std::string>(6, kCustom));
    // The five fretted and open strings go through the silent note change on each of the two runs.
    int nineties = 0;
    for (const auto& [name, value] : rig.chartLog().entries())
        nineties += name == "varE" && value == "99";
    // Five fretted or open strings times two runs give ten.
    EXPECT_EQ(nineties, 10);

    // The chord loader leaves the entry alone, and "Play Chord" strums it from the pairs.
    rig.clock.advance(500);
    rig.audio.clearLog();
    press("cmdStrum");
    rig.clock.advance(1000);
    std::vector<std::string> strummed;
    for (const FakeAudio::Op& op : rig.audio.ops({"play"}))
        strummed.push_back(op.value);
    EXPECT_EQ(strummed, chordPaths(kC));
}

// What the user does in the list: each choice recalls once.
TEST_F(ProgressionPlay, ClicksAndKeysRecallOncePerChoice)
{
    w.show();
    QListWidget* list = prog.lstProgression();
    ASSERT_TRUE(list->isVisible());
    // A recall is counted by the chart log entry "highest" set to "1".
    auto recalls = [&] {
        const std::vector<test::ChartLog::Entry>& sent = rig.chartLog().entries();
        return std::count(sent.begin(), sent.end(), test::ChartLog::Entry{"highest", "1"});
    };
    auto click = [&](int row) {
        rig.chartLog().clear();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        return recalls();
    };
    EXPECT_EQ(click(1), 1) << "a click that changes the row";
    EXPECT_EQ(w.chart().lblCustname()->text(), "Gmaj");
    EXPECT_EQ(click(1), 1) << "a click on the entry already selected";
    rig.chartLog().clear();
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(recalls(), 1) << "a key that moves the selection";
    EXPECT_EQ(w.chart().lblCustname()->text(), "Cmaj");
    rig.chartLog().clear();
    // With only two entries, row 5 does not exist, so nothing is recalled.
    prog.selectProgression(5);
    EXPECT_EQ(recalls(), 0) << "no such entry";
}

TEST_F(ProgressionPlay, RecallDuringPlaybackShowsTheEntrysMarkersAndTab)
{
    w.chart().lblCustname()->setText("before");
    press("cmdPlay");
    rig.clock.advance(60);
    rig.audio.clearLog();
    prog.selectProgression(0);
    EXPECT_EQ(neckShows(), neckC);
    EXPECT_EQ(tabTexts(), (std::vector<std::string>{"x", "3", "2", "0", "1", "0"}));
    EXPECT_EQ(w.chart().lblCustname()->text(), "before");
    // Only the muted string is loaded, once per run; the fretted strings keep their voices.
    std::vector<std::string> loaded;
    for (const FakeAudio::Op& op : rig.audio.ops({"loadpath"}))
        loaded.push_back(op.player);
    EXPECT_EQ(loaded, (std::vector<std::string>{"MediaPlayer1", "MediaPlayer11"}));
    EXPECT_TRUE(prog.progplaying);
    // The recall does not disturb playback: five more intervals still reach beat 6.
    rig.clock.advance(5 * 1100);
    EXPECT_EQ(prog.progbeat, 6);
}

class ShowProgChord : public test::ProgressionTest {
protected:
    // Writes row 0 directly, with first beat and beat count both "1", so showprogchord can be
    // called without the dialog.
    void putRow(std::vector<std::string> cells, const std::string& name = "Row")
    {
        prog.progdata[0] = {name, perString(cells), "1", "1"};
    }
};

TEST_F(ShowProgChord, AllMutedLoadsTheMutedFileAndLeavesTheDialogAndChartAlone)
{
    putRow({"x", "x", "x", "x", "x", "x"});
    // Alternating toggles show that each muted string loads into the voice its toggle names and
    // that the toggle then flips.
    sound.nextvoice = perString<int>({1, 2, 1, 2, 1, 2});
    prog.frmNamechord().text1()->setText("keep");
    rig.chartLog().clear();
    prog.showprogchord(0);
    for (int s = 1; s <= kStrings; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sound.voicePlayer(s, s % 2 ? 1 : 2)->loadpath(), sound.notePath("x.mp3"));
        EXPECT_TRUE(w.neck().muteMarker(s)->isVisibleTo(w.picture1()));
        EXPECT_TRUE(sound.tmrStopstring(s).enabled());
    }
    EXPECT_EQ(values(sound.nextvoice), (std::vector<int>{2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(values(w.neck().tabfret), std::vector<std::string>(6, "x"));
    // A row of only muted strings leaves the name box as it was and sends nothing to the chart.
    EXPECT_EQ(prog.frmNamechord().text1()->text(), "keep");
    EXPECT_TRUE(rig.chartLog().entries().empty());
}

TEST_F(ShowProgChord, HighFretIsShownWhereItIsAndSoundsFromTheNextString)
{
    // Fret 15 is drawn at fretleft(15) and recorded as 1_15.mp3 in notefile, while the file loaded
    // into the voice is 2_10.mp3.
    putRow({"15", "x", "x", "x", "x", "x"});
    prog.showprogchord(0);
    EXPECT_EQ(w.lists().notefile[1], "1_15.mp3");
    EXPECT_TRUE(w.neck().dot(1)->isVisibleTo(w.picture1()));
    EXPECT_EQ(w.neck().dot(1)->left(), neck::fretleft(15));
    EXPECT_EQ(sound.voicePlayer(1, 1)->loadpath(), sound.notePath("2_10.mp3"));
    EXPECT_EQ(w.neck().tabfret[1], "15");
}

TEST_F(ShowProgChord, CellsThatNameNoFret)
{
    const PerString<std::string> filesBefore = w.lists().notefile;
    // "" and "21" name no fret, so notefile keeps its entries for strings 1 and 2 and their
    // players load nothing, while the TAB shows every cell as given.
    putRow({"", "21", "x", "0", "3", "20"});
    rig.chartLog().clear();
    rig.audio.clearLog();
    prog.showprogchord(0);
    EXPECT_EQ(w.lists().notefile[1], filesBefore[1]);
    EXPECT_EQ(w.lists().notefile[2], filesBefore[2]);
    EXPECT_EQ(values(w.neck().tabfret), (std::vector<std::string>{"", "21", "x", "0", "3", "20"}));
    for (const FakeAudio::Op& op : rig.audio.ops({"loadpath"}))
        EXPECT_TRUE(op.player != "MediaPlayer1" && op.player != "MediaPlayer11" && op.player != "MediaPlayer2"
                    && op.player != "MediaPlayer12")
            << op.player;
    // Every numeric cell becomes a note change, each sending the chart one "99": "21" as well,
    // though it names no fret and loads nothing.
    EXPECT_EQ(rig.chartLog().entries().size(), 4u);
}

TEST_F(ShowProgChord, WhilePlayingOnlyMarkersTabAndMutedStrings)
{
    putRow({"x", "3", "2", "0", "1", "0"}, "Cmaj");
    lookUp(7); // the chart shows G major
    w.chart().lblCustname()->setText("before");
    rig.audio.clearLog();
    // With progplaying set, only the markers, the TAB and the muted string change: the note source
    // stays preset, the chart name stays, and only string 1's player is loaded.
    prog.progplaying = true;
    prog.showprogchord(0);
    EXPECT_EQ(w.neck().lastnotefret[2], "a3");
    EXPECT_EQ(values(w.neck().tabfret), (std::vector<std::string>{"x", "3", "2", "0", "1", "0"}));
    EXPECT_EQ(w.chart().lblCustname()->text(), "before");
    EXPECT_EQ(values(sound.notesource), std::vector<std::string>(6, kPreset));
    std::vector<std::string> loaded;
    for (const FakeAudio::Op& op : rig.audio.ops({"loadpath"}))
        loaded.push_back(op.player);
    EXPECT_EQ(loaded, std::vector<std::string>{"MediaPlayer1"});
}

using ProgressionPlayLimits = test::ProgressionTest;

TEST_F(ProgressionPlayLimits, WithoutBeatsPlayDoesNothing)
{
    // Two zero-beat entries leave no beat to play, so Play starts nothing, selects no row and logs
    // no op.
    add("0", "Rest");
    add("0", "Pause");
    rig.audio.clearLog();
    press("cmdPlay");
    EXPECT_FALSE(prog.progplaying);
    EXPECT_FALSE(prog.tmrPlayprog1().enabled());
    EXPECT_EQ(prog.lstProgression()->currentRow(), -1);
    EXPECT_TRUE(rig.audio.log().empty());

    add("2", "Chord"); // the beats may all sit in one entry after empty ones
    press("cmdPlay");
    EXPECT_TRUE(prog.progplaying);
    // 50 + 1100 ms reaches beat 2, the last beat, which ends playback.
    rig.clock.advance(50 + 1100);
    EXPECT_EQ(prog.progbeat, 2);
    EXPECT_FALSE(prog.progplaying);
}

TEST_F(ProgressionPlayLimits, OneEntryPlaysWithoutSelectingAnother)
{
    add("4", "Only");
    press("cmdPlay");
    EXPECT_EQ(prog.lstProgression()->currentRow(), -1); // there is no second entry to show
    EXPECT_TRUE(prog.progplaying);
    rig.clock.advance(50 + 3 * 1100);
    EXPECT_EQ(prog.progbeat, 4);
    EXPECT_FALSE(prog.progplaying);
}

class ProgressionPanel : public test::ProgressionTest {
protected:
    // These controls are shown and hidden together, and expectPanel also checks that the chart's
    // flash is visible exactly when they are hidden.
    std::vector<QWidget*> panel() const
    {
        return {prog.lstProgression(), prog.imgRed(), w.buttons().image("imgPlay"), w.buttons().image("imgStop"),
                prog.slider1()};
    }
    void expectPanel(bool shown) const
    {
        for (QWidget* c : panel())
            EXPECT_EQ(c->isVisibleTo(&w), shown) << c->objectName().toStdString();
        EXPECT_EQ(w.chart().flash()->isVisibleTo(&w), !shown);
    }
};

TEST_F(ProgressionPanel, ControlsAsLaidOut)
{
    struct Case {
        QWidget* control;
        int left, top, width, height;
    };
    // Positions are in twips inside picture1. tmrPlayprog1 starts at 50 ms, the first-beat delay
    // before the slider moves, and tmrSetmedias at 100 ms, the hand-over delay.
    const std::vector<Case> cases = {
        {prog.lstProgression(), 9600, 6000, 1095, 1815},
        {prog.slider1(), 9600, 7950, 1110, 270},
        {prog.imgRed(), 7680, 4935, 3465, 3555},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.control->parentWidget(), w.picture1());
        EXPECT_EQ(c.control->geometry(), twipsRect(c.left, c.top, c.width, c.height));
    }
    EXPECT_EQ(prog.imgRed()->picture(), ":/images/red.svg");
    EXPECT_EQ(prog.slider1()->minimum(), 0);
    EXPECT_EQ(prog.slider1()->maximum(), 10);
    EXPECT_EQ(prog.tmrPlayprog1().interval(), 50);
    EXPECT_EQ(prog.tmrSetmedias().interval(), 100);
}

TEST_F(ProgressionPanel, SwitchesBetweenChartAndPanel)
{
    expectPanel(false);
    // cmdProgressions shows the panel and hides the chart name; pressing it again keeps the panel
    // shown.
    press("cmdProgressions");
    expectPanel(true);
    EXPECT_FALSE(w.chart().lblCustname()->isVisibleTo(&w));
    press("cmdProgressions");
    expectPanel(true);
    lookUp(4); // a chart update hides the name but leaves the panel in front
    expectPanel(true);
    press("cmdChordchart");
    expectPanel(false);
    EXPECT_TRUE(w.chart().lblCustname()->isVisibleTo(&w));
    // Back on the chart, the custom name label is shown again, holding customchord.
    EXPECT_EQ(w.chart().lblCustname()->text(), "customchord");
}

TEST_F(ProgressionPanel, PanelPictureOpensIt)
{
    ImageControl* img = w.buttons().image("imgProgressions");
    QTest::mousePress(img, Qt::LeftButton);
    QTest::mouseRelease(img, Qt::LeftButton);
    expectPanel(true);
}

TEST_F(ProgressionPanel, StaysHiddenAfterStartUpAndOrdinaryUse)
{
    lookUp(7, 3);
    lookUp(20);
    press("cmdStrum");
    rig.clock.advance(1000);
    w.fretboard().neckchange("a5");
    w.fretboard().neckchangeNS("d2");
    w.fretboard().optNosound()->setChecked(true);
    w.fretboard().neckchange("g4");
    sound.selectSoundSet(2);
    for (const char* name : {"imgStrum", "imgFromtab", "imgGetmore", "imgChordchart"}) {
        ImageControl* img = w.buttons().image(name);
        QTest::mousePress(img, Qt::LeftButton);
        QTest::mouseRelease(img, Qt::LeftButton);
    }
    rig.clock.advance(5000);
    expectPanel(false);
    for (const char* name : {"imgAddtoprog", "imgProgressions"})
        EXPECT_FALSE(w.buttons().image(name)->isVisibleTo(&w)) << name;
}

} // namespace
} // namespace quorvel
