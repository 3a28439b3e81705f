/*
 * Tests chord lookup in ChordLists on a Rig window. Each handler run is observed as the ordered
 * chart messages recorded in rig.chartLog. The Lookup fixture's choose sets up the root and type
 * selection, clears the log, disables the chord-loading timer, then runs one click handler and
 * returns what it sent. The helpers build expected logs: a lookup opening followed by an optional
 * voicing update, concatenated with +. Other tests check notefile, notesource, the enabled state
 * of the type list, the TAB line, the sounds played, and how real clicks and keys reach the
 * handlers.
 */
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "neckview/neckview.h"
#include "platform/timers.h"
#include "sound/soundengine.h"
#include "support/rig.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Log = std::vector<test::ChartLog::Entry>;

// The chart values of one update: six string codes ("" for a string that sends nothing), then
// lowest and the three fret numbers.
Log update(const std::vector<std::string>& values)
{
    // Values are matched to names by position: six string codes from varE to varE2, then lowest
    // and three fret numbers. An empty value adds no entry, so update({"", "5"}) yields only
    // varA=5.
    static const char* const names[] = {"varE", "varA", "varD", "varG", "varB", "varE2",
                                        "lowest", "fret2num", "fret3num", "fret4num"};
    Log log;
    for (size_t i = 0; i < values.size(); ++i)
        if (!values[i].empty())
            log.emplace_back(names[i], values[i]);
    return log;
}

Log lookupStart(const std::vector<std::string>& chordnames)
{
    // Every lookup opens with highest=1 and lowest=20, then one chordname entry for each name
    // given, in order.
    Log log = {{"highest", "1"}, {"lowest", "20"}};
    for (const std::string& name : chordnames)
        log.emplace_back("chordname", name);
    return log;
}

// a is taken by value, so the result is a new log with b appended and neither argument is changed.
Log operator+(Log a, const Log& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int rowOf(QListWidget* list, const std::string& text)
{
    const auto items = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
    // Returns -1 when no entry matches exactly.
    return items.isEmpty() ? -1 : list->row(items.front());
}

// The members are initialised in the order they are declared, so rig must come before w and w
// before lists, since each is reached through the one before it.
class Lookup : public ::testing::Test {
protected:
    test::Rig rig;
    MainWindow& w = rig.window();
    ChordLists& lists = w.lists();

    // Selects the type first (as the user would have), then the entry whose click is observed.
    Log choose(const std::string& root, const std::string& var, bool clickRoot)
    {
        // The selection is made before the log is cleared, so only the messages of the click below
        // are returned.
        lists.selectRoot(rowOf(lists.lstRoot(), root));
        if (!var.empty())
            lists.selectVar(rowOf(lists.lstVar(), var));
        rig.chartLog().clear();
        // Disabled here so that a later enabled() shows whether the click re-armed the loader.
        w.sound().tmrLoadchord().setEnabled(false);
        if (clickRoot)
            lists.lstRootClick();
        else
            lists.lstVarClick();
        return rig.chartLog().entries();
    }
};

TEST_F(Lookup, ChartMessagesOfAClickInTheirOrder)
{
    struct Case {
        std::string root, var;
        bool clickRoot;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"C", "maj", true, lookupStart({"Cmaj"}) + update({"1", "5", "4", "2", "3", "2", "0", "1", "2", "3"})},
        {"C", "m", false, lookupStart({"Cm"}) + update({"1", "5", "7", "7", "6", "5", "3", "4", "5", "6"})},
        {"G#/Ab", "9", false,
         lookupStart({"G#9 / Ab9"}) + update({"1", "13", "12", "13", "13", "1", "10", "11", "12", "13"})},
        {"C#/Db", "m7", true,
         lookupStart({"C#m7 / Dbm7"}) + update({"1", "6", "4", "6", "4", "6", "2", "3", "4", "5"})},
        // A slash chord picked in the root list names the chart twice, the label alone last.
        {"D/F#", "maj", true,
         lookupStart({"D/F#maj", "D/F#"}) + update({"4", "2", "2", "4", "5", "4", "0", "1", "2", "3"})},
        {"Am/C", "m7", true,
         lookupStart({"Am/Cm7", "Am/C"}) + update({"1", "5", "4", "4", "3", "2", "0", "1", "2", "3"})},
        {"F/C", "maj", true,
         lookupStart({"F/Cmaj", "F/C"}) + update({"10", "10", "12", "12", "12", "10", "8", "9", "10", "11"})},
        // A type click over a slash chord names it with the type and shows the same voicing.
        {"D/F#", "7", false,
         lookupStart({"D/F#7"}) + update({"4", "2", "2", "4", "5", "4", "0", "1", "2", "3"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose(c.root, c.var, c.clickRoot), c.expected) << c.root << " " << c.var;
        // Every case must leave the loader timer armed again.
        EXPECT_TRUE(w.sound().tmrLoadchord().enabled()) << c.root << ": the neck redraw arms the loader";
    }
}

TEST_F(Lookup, RootClickEnablesTypesForRootsAndDisablesThemForSlashChords)
{
    // The type list stays enabled only for entries that chords::rootIndex recognises as plain
    // roots. Each root click also sets listchord and marks the origin as presets.
    for (const std::string root : {"D/A#", "E", "Em/C#", "G/D#", "A#/Bb", "A/E"}) {
        choose(root, "maj", true);
        EXPECT_EQ(lists.lstVar()->isEnabled(), chords::rootIndex(root).has_value()) << root;
        EXPECT_TRUE(lists.listchord);
        EXPECT_EQ(lists.chordorigin, kOriginPresets);
    }
}

TEST_F(Lookup, NoteFilesOfRootAndSlashChordsStringSixFirst)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"D/F#", {"1_2.mp3", "2_0.mp3", "3_0.mp3", "4_2.mp3", "5_3.mp3", "6_2.mp3"}},
        {"D/A#", {"x.mp3", "2_1.mp3", "3_0.mp3", "4_2.mp3", "5_3.mp3", "6_2.mp3"}},
        {"Em/D", {"x.mp3", "x.mp3", "3_0.mp3", "4_0.mp3", "5_0.mp3", "6_0.mp3"}},
        {"F/C", {"1_8.mp3", "2_8.mp3", "3_10.mp3", "4_10.mp3", "5_10.mp3", "6_8.mp3"}},
        {"A/C", {"x.mp3", "2_3.mp3", "3_2.mp3", "4_2.mp3", "5_2.mp3", "6_0.mp3"}},
        {"Am/C", {"x.mp3", "2_3.mp3", "3_2.mp3", "4_2.mp3", "5_1.mp3", "6_0.mp3"}},
    };
    // notefile is indexed from 1 to 6. In every listed case a file's prefix equals its string
    // number, and x.mp3 stands for a silent string.
    for (const auto& [root, files] : cases) {
        choose(root, "maj", true);
        for (int s = 1; s <= 6; ++s)
            EXPECT_EQ(lists.notefile[s], files[static_cast<size_t>(s - 1)]) << root << " string " << s;
    }
    // A type click fills notefile the same way as a root click.
    choose("G#/Ab", "maj9", false);
    EXPECT_EQ(lists.notefile[1], "x.mp3");
    EXPECT_EQ(lists.notefile[2], "2_11.mp3");
    EXPECT_EQ(lists.notefile[4], "4_12.mp3");
    EXPECT_EQ(lists.notefile[6], "x.mp3");
}

TEST_F(Lookup, RootRoutineMatchesOnlyItsOwnLabelAndAlwaysUpdatesTheChart)
{
    // cMajor is the notefile held before any call, and cMajorUpdate is the C major update from the
    // first case.
    const PerString<std::string> cMajor = lists.notefile;
    const Log cMajorUpdate = update({"1", "5", "4", "2", "3", "2", "0", "1", "2", "3"});
    struct Case {
        int own;
        std::string root, var;
    };
    // Every call here, including near-misses in case, trailing space or half a name, leaves
    // notefile as it was and still sends the C major update. Only the call below, with own 2 and
    // "D", sends a different voicing.
    for (const Case& c : std::vector<Case>{{0, "D", "maj"}, {0, "C", "Maj"}, {0, "C", "maj "}, {1, "C#", "maj"},
                                           {1, "Db", "maj"}, {0, "c", "maj"}, {2, "C", "maj"}}) {
        rig.chartLog().clear();
        lists.showrootchord(c.own, c.root, c.var);
        EXPECT_EQ(lists.notefile, cMajor) << c.root << "|" << c.var;
        EXPECT_EQ(rig.chartLog().entries(), cMajorUpdate) << c.root << "|" << c.var;
    }
    rig.chartLog().clear();
    lists.showrootchord(2, "D", "maj");
    EXPECT_EQ(rig.chartLog().entries(), update({"1", "1", "2", "4", "5", "4", "0", "1", "2", "3"}));
}

TEST_F(Lookup, SeparatorChangesOnlyListchordAndOrigin)
{
    lists.appendRoot(std::string(chords::kSeparator));
    lists.selectVar(rowOf(lists.lstVar(), "m7"));
    // Cleared first, so the assertions below show that selecting the separator itself sets them.
    lists.listchord = false;
    lists.chordorigin.clear();
    const auto files = lists.notefile;
    rig.chartLog().clear();
    w.sound().tmrLoadchord().setEnabled(false);

    // Selecting the separator sends no chart message, keeps the type and the notes, and leaves the
    // loader disarmed.
    lists.selectRoot(chords::kSeparatorIndex);
    EXPECT_TRUE(rig.chartLog().entries().empty());
    EXPECT_TRUE(lists.listchord);
    EXPECT_EQ(lists.chordorigin, kOriginPresets);
    EXPECT_TRUE(lists.lstVar()->isEnabled());
    EXPECT_EQ(lists.varText(), "m7");
    EXPECT_EQ(lists.notefile, files);
    EXPECT_FALSE(w.sound().tmrLoadchord().enabled()) << "no neck redraw, no sound loading";

    // A type click while the separator is selected names the chart and redraws the same chord.
    lists.selectVar(0);
    // The type click sends only a lookup opening named from the separator entry plus "maj", with
    // no voicing update, yet it re-arms the loader.
    EXPECT_EQ(rig.chartLog().entries(), lookupStart({"-(custom)-maj"}));
    EXPECT_EQ(lists.notefile, files);
    EXPECT_TRUE(w.sound().tmrLoadchord().enabled());
}

TEST_F(Lookup, SavedChordRunsTheTypeClickThenTakesCustomSources)
{
    lists.appendRoot(std::string(chords::kSeparator));
    lists.appendRoot("My chord");
    lists.appendRoot("C");
    const Log cMajor = update({"1", "5", "4", "2", "3", "2", "0", "1", "2", "3"});

    // A saved chord runs two lookups and no voicing update: first with the selected m7, then with
    // the type reset to maj. The type list ends disabled and every string's source becomes custom.
    EXPECT_EQ(choose("My chord", "m7", true), lookupStart({"My chordm7"}) + lookupStart({"My chordmaj"}));
    EXPECT_EQ(lists.varText(), "maj");
    EXPECT_FALSE(lists.lstVar()->isEnabled());
    EXPECT_EQ(w.sound().notesource, PerString<std::string>("custom"));
    EXPECT_TRUE(lists.listchord);
    EXPECT_EQ(lists.chordorigin, kOriginPresets);

    // A saved chord named like a root is looked up as that root, then with "maj".
    lists.selectRoot(0);
    // Resetting the sources to preset makes the switch back to custom visible below.
    w.sound().notesource.fill("preset");
    lists.selectVar(rowOf(lists.lstVar(), "m7"));
    rig.chartLog().clear();
    // Row 76 is looked up as C: a full m7 lookup first, then a full maj lookup, before the custom
    // sources are taken.
    lists.selectRoot(76);
    EXPECT_EQ(rig.chartLog().entries(), lookupStart({"Cm7"}) + update({"1", "5", "7", "5", "6", "5", "3", "4", "5", "6"})
                               + lookupStart({"Cmaj"}) + cMajor);
    EXPECT_FALSE(lists.lstVar()->isEnabled());
    EXPECT_EQ(w.sound().notesource, PerString<std::string>("custom"));
}

TEST_F(Lookup, CorrectedChordsShowAndSoundTheirOwnNotes)
{
    struct Case {
        std::string root, var;
        Log chart;
        std::string tabLine;
        std::vector<std::string> played;
    };
    const std::vector<Case> cases = {
        // C F G C, not C minor's E flat.
        {"C", "sus", update({"1", "5", "5", "2", "3", "1", "0", "1", "2", "3"}), " x   3   3   0   1   x",
         {"x.mp3", "2_3.mp3", "3_3.mp3", "4_0.mp3", "5_1.mp3", "x.mp3"}},
        // No open high E over the minor third.
        {"C", "m6", update({"1", "5", "3", "4", "6", "1", "1", "2", "3", "4"}), " x   3   1   2   4   x",
         {"x.mp3", "2_3.mp3", "3_1.mp3", "4_2.mp3", "5_4.mp3", "x.mp3"}},
        // G sharp, C, E only.
        {"G#/Ab", "aug", update({"6", "5", "4", "3", "3", "1", "1", "2", "3", "4"}), " 4   3   2   1   1   x",
         {"1_4.mp3", "2_3.mp3", "3_2.mp3", "4_1.mp3", "5_1.mp3", "x.mp3"}},
    };
    SoundEngine& sound = w.sound();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + " " + c.var);
        // These voicings are checked against the chart update, the TAB line and the files played,
        // so that all three agree.
        EXPECT_EQ(choose(c.root, c.var, false), lookupStart({chords::chordname(c.root, c.var)}) + c.chart);
        rig.clock.advance(100); // the TAB line's tick and the chord's sound loading
        EXPECT_EQ(w.neck().lblTab()->text().toStdString(), c.tabLine);

        rig.audio.clearLog();
        sound.cmdStrum()->click();
        rig.clock.advance(600);
        std::vector<FakeAudio::Op> expected;
        // One play is expected per string, in string order, on the active bank's player for that
        // string, with the path of that string's expected file.
        for (int s = 1; s <= kStrings; ++s)
            expected.push_back({sound.bankPlayer(sound.activebank, s)->name(), "play",
                                sound.notePath(c.played[static_cast<size_t>(s - 1)])});
        EXPECT_EQ(rig.audio.ops({"play"}), expected);
    }
}

// What the user does in the real lists: each choice runs its handler once.
TEST_F(Lookup, ClicksAndKeysRunTheHandlerOncePerChoice)
{
    // The window is shown so that the list has real geometry for the mouse clicks below.
    w.show();
    QListWidget* list = lists.lstVar();
    auto runs = [&] {
        const std::vector<test::ChartLog::Entry>& sent = rig.chartLog().entries();
        // Every handler run opens with highest=1, so counting that entry counts the runs.
        return std::count(sent.begin(), sent.end(), test::ChartLog::Entry{"highest", "1"});
    };
    auto click = [&](int row) {
        rig.chartLog().clear();
        // The click lands at the centre of the item's rectangle in the viewport, as a user's click
        // would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        return runs();
    };
    EXPECT_EQ(click(3), 1) << "a click that changes the row";
    EXPECT_EQ(lists.varText(), "aug");
    // Clicking the row already selected still runs the handler once.
    EXPECT_EQ(click(3), 1) << "a click on the entry already selected";
    rig.chartLog().clear();
    // Down moves the selection from row 3 to row 4, sus, which is one run.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(runs(), 1) << "a key that moves the selection";
    EXPECT_EQ(lists.varText(), "sus");
    rig.chartLog().clear();
    lists.selectVar(4);
    EXPECT_EQ(runs(), 1) << "a code selection of the entry already selected";
    rig.chartLog().clear();
    lists.selectVar(6);
    EXPECT_EQ(runs(), 1) << "a code selection of another entry";
    rig.chartLog().clear();
    // Row 20 does not exist, so nothing runs and row 6, 7, stays selected.
    lists.selectVar(20);
    EXPECT_EQ(runs(), 0) << "no such entry";
    EXPECT_EQ(lists.varText(), "7");
}

} // namespace
} // namespace quorvel
