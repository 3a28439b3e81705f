// What the chart draws after lookups and after changes made on the neck: what the TAB line shows
// and the strum plays.
#include "chart/chartcodes.h"
#include "chart/chartcontrol.h"
#include "chart/chartfingering.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "custom/cdatacodec.h"
#include "custom/customchords.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "progression/namechorddialog.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "support/customcheck.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/rig.h"
#include "support/soundcheck.h"

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace quorvel {
namespace {

// What a chart that received only this name and this chord's update draws.
QImage drawnChart(const ChartControl& like, const std::string& name, const std::string& tab)
{
    QWidget parent;
    ChartControl chart(&parent);
    chart.resize(like.size());
    chart.setMovie(like.movie());
    chart.setVariable("chordname", name);
    for (const auto& [variable, value] : chart::chartUpdate(test::tabNotefiles(tab)).messages)
        chart.setVariable(variable, value);
    return chart.grab().toImage();
}

// Saved rows with a cell that names no fret, as a hand-edited file holds them, and what the chart
// draws of each ("-": no mark on that string).
struct NoFretRow {
    std::string name;
    std::vector<std::string> cells;
    std::string drawn;
};
const std::vector<NoFretRow> kNoFretRows = {
    {"Odd21", {"x", "x", "x", "x", "x", "21"}, "x.x.x.x.x.-"},
    {"Odd05", {"x", "05", "2", "2", "1", "0"}, "x.-.2.2.1.0"},
    {"OddMinus", {"x", "0", "-1", "2", "1", "0"}, "x.0.-.2.1.0"},
    {"OddPoint", {"x", "0", "2", "3.5", "1", "0"}, "x.0.2.-.1.0"},
    {"OddEmpty", {"x", "0", "", "2", "1", "0"}, "x.0.-.2.1.0"},
};

// A started window whose root list holds the saved chords "Riff" and "MyAm", a chord saved under
// a root's name, and the rows of kNoFretRows.
struct Started {
    Started()
    {
        std::vector<std::string> lines = {test::cdataLine("Riff", "x.0.2.2.1.0"), test::cdataLine("MyAm", "x.0.2.2.1.0"),
                                          test::cdataLine("C", "x.3.2.0.1.3")};
        for (const NoFretRow& row : kNoFretRows)
            lines.push_back(custom::formatRow({row.name, test::perString(row.cells)}));
        test::writeCdata(rig, test::cdataBytes(lines));
        test::startUp(rig);
    }
    void lookUp(int root, int var)
    {
        lists.selectRoot(root);
        lists.selectVar(var);
    }
    QImage shown() { return chart.grab().toImage(); }

    test::Rig rig{test::Rig::Options{.load = false}};
    MainWindow& w = rig.window();
    ChordLists& lists = w.lists();
    ChartControl& chart = *w.chart().flash();
};

constexpr int kC = 0, kD = 2, kE = 4, kG = 7, kMaj = 0, kMinor = 1;
constexpr int kRiff = chords::kSeparatorIndex + 1, kMyAm = chords::kSeparatorIndex + 2;
constexpr int kSavedC = chords::kSeparatorIndex + 3; // a saved chord named like a built-in root
constexpr int kFirstNoFretRow = chords::kSeparatorIndex + 4;

// The chart below its title, where the fingering is drawn.
QImage belowTitle(const QImage& chart)
{
    constexpr int kTitleBottom = 40;
    return chart.copy(0, kTitleBottom, chart.width(), chart.height() - kTitleBottom);
}

void enterTab(Started& f, const std::vector<std::string>& boxes)
{
    f.rig.dialogs.queue([&](QDialog& d) {
        int i = 0;
        for (const char* box : {"txtE", "txtA", "txtD", "txtG", "txtB", "txtEhigh"})
            d.findChild<QLineEdit*>(box)->setText(QString::fromStdString(boxes[static_cast<size_t>(i++)]));
        d.findChild<QPushButton*>("cmdMakechord")->click();
    });
    f.w.custom().cmdTab()->click();
}

// A progression of the major chords of these roots, each added as it is looked up; then D major
// is looked up, so that the lists show another chord than the entries.
void addEntries(Started& f, const std::vector<int>& roots)
{
    for (int root : roots) {
        f.lookUp(root, kMaj);
        f.rig.dialogs.queue([&f](QDialog&) {
            NameChordDialog& d = f.w.progressions().frmNamechord();
            d.txtBeats()->setText("1");
            d.optCust()->setChecked(true);
            d.text1()->setText("Entry");
            d.cmdSave()->click();
        });
        f.w.findChild<QPushButton*>("cmdAddtoP")->click();
    }
    f.lookUp(kD, kMaj);
}

// Every way a chord comes onto the TAB line without a chart update: the chart draws the TAB line's
// fingering, named only where it is the named chord's, reads back the chord name exactly as last
// set, and a lookup after it draws its chord as it always has.
TEST(ChartOnTheTabLine, DrawsWhatTheTabLineShows)
{
    struct Case {
        std::string what;
        std::function<void(Started&)> change;
        std::string title;     // drawn: none once the chart shows another chord
        std::string chordname; // read back
        std::string tab;       // the TAB line's fingering, drawn as a lookup of it would be
        int window;
    };
    const std::vector<Case> cases = {
        // The caption shows the G string open on the neck alone: the TAB line and the strum keep
        // its fret, and so does the chart.
        {"sound-set caption clicked on D major",
         [](Started& f) {
             f.lookUp(kD, kMaj);
             f.w.fretboard().image1Click();
         },
         "Dmaj", "Dmaj", "x.x.0.2.3.2", 1},
        {"sound-set caption clicked after the G string was set at fret 5",
         [](Started& f) {
             f.lookUp(kC, kMinor);
             f.w.fretboard().fretClick(4, 5);
             f.w.fretboard().fretClick(4, 6);
             f.w.fretboard().image1Click();
         },
         "", "Cm", "x.3.5.6.4.3", 3},
        {"saved chord picked after D major",
         [](Started& f) {
             f.lookUp(kD, kMaj);
             f.lists.selectRoot(kMyAm);
         },
         "MyAm", "MyAmmaj", "x.0.2.2.1.0", 1},
        {"low E clicked at fret 3 on C major",
         [](Started& f) {
             f.lookUp(kC, kMaj);
             f.w.fretboard().fretClick(1, 3);
         },
         "", "Cmaj", "3.3.2.0.1.0", 1},
        {"TAB entered on C major: the window leaves the nut",
         [](Started& f) {
             f.lookUp(kC, kMaj);
             enterTab(f, {"5", "7", "7", "6", "5", "5"});
         },
         "", "Cmaj", "5.7.7.6.5.5", 5},
        {"string muted after a change on the neck",
         [](Started& f) {
             f.lookUp(kC, kMinor);
             f.w.fretboard().fretClick(1, 3);
             f.w.fretboard().muteclick(2);
         },
         "", "Cm", "3.x.5.5.4.3", 3},
        {"string muted after a lookup",
         [](Started& f) {
             f.lookUp(kC, kMaj);
             f.w.fretboard().muteclick(2); // sends the chart nothing
         },
         "", "Cmaj", "x.x.2.0.1.0", 1},
        {"progression played: the entry it shows first",
         [](Started& f) {
             addEntries(f, {kE, kG}); // playing starts on the second entry
             f.w.findChild<QPushButton*>("cmdPlay")->click();
         },
         "", "Dmaj", "3.2.0.0.0.3", 1},
        {"progression entry recalled",
         [](Started& f) {
             addEntries(f, {kG});
             f.w.progressions().selectProgression(0);
         },
         "", "Dmaj", "3.2.0.0.0.3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        c.change(f);
        EXPECT_EQ(f.shown(), drawnChart(f.chart, c.title, c.tab));
        EXPECT_EQ(f.chart.shownTitle(), c.title);
        EXPECT_EQ(f.chart.windowStart(), c.window);
        EXPECT_EQ(f.chart.getVariable("_root.chordname"), c.chordname);

        f.lookUp(kD, kMaj);
        EXPECT_EQ(f.shown(), drawnChart(f.chart, "Dmaj", "x.x.0.2.3.2"));
        EXPECT_EQ(f.chart.windowStart(), 1);
    }
}

// What the chart hears of a pick is as before; what it draws follows the TAB line.
TEST(ChartOnTheTabLine, APickWithoutAChartUpdate)
{
    using Log = std::vector<test::ChartLog::Entry>;
    const Log announce = {{"highest", "1"}, {"lowest", "20"}};
    struct Case {
        std::string what;
        std::function<void(ChordLists&)> pick;
        Log log; // exactly what the chart hears of the pick
        std::string title;
        std::string tab; // what the chart draws
        int window;
    };
    const std::vector<Case> cases = {
        {"saved chord picked", [](ChordLists& l) { l.selectRoot(kRiff); },
         Log{announce[0], announce[1], {"chordname", "Riffm"}, announce[0], announce[1], {"chordname", "Riffmaj"},
             {"varE", "99"}, {"varE", "99"}, {"varE", "99"}, {"varE", "99"}, {"varE", "99"}},
         "Riff", "x.0.2.2.1.0", 1},
        // Nothing comes onto the TAB line: the previous fingering and window stay, and the name,
        // which names no chord, is not drawn over them.
        {"type clicked under the separator",
         [](ChordLists& l) {
             l.selectRoot(chords::kSeparatorIndex);
             l.selectVar(6); // "7"
         },
         Log{announce[0], announce[1], {"chordname", "-(custom)-7"}}, "", "x.3.5.5.4.3", 3},
        // "21" names no fret: the neck keeps C minor's dot on that string, the chart no mark.
        {"saved chord with a cell that names no fret", [](ChordLists& l) { l.selectRoot(kFirstNoFretRow); },
         Log{announce[0], announce[1], {"chordname", "Odd21m"}, announce[0], announce[1], {"chordname", "Odd21maj"},
             {"varE", "99"}},
         "", "x.x.x.x.x.-", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        // C minor starts its window on fret 3, so a window moved to the nut or to 20 shows.
        f.lookUp(kC, kMinor);
        ASSERT_EQ(f.shown(), drawnChart(f.chart, "Cm", "x.3.5.5.4.3"));
        ASSERT_EQ(f.chart.windowStart(), 3);

        f.rig.chartLog().clear();
        c.pick(f.lists);
        EXPECT_EQ(f.rig.chartLog().entries(), c.log);
        EXPECT_EQ(f.chart.windowStart(), c.window);
        const QImage shown = f.shown();
        EXPECT_EQ(shown, drawnChart(f.chart, c.title, c.tab));
        EXPECT_NE(shown, drawnChart(f.chart, c.title, "")) << "not an empty grid";
    }
}

// The window follows the dots: an open chord fretted up the neck shows its rings above the dots'
// own window, not above the nut where no dot would be seen.
TEST(ChartOnTheTabLine, OpenStringsWithDotsUpTheNeck)
{
    Started f;
    f.lookUp(kC, kMaj);
    enterTab(f, {"0", "0", "7", "6", "5", "0"});
    EXPECT_EQ(f.chart.windowStart(), 5);
    const QImage shown = f.shown();
    // Above the grid the marks of the open strings; from the grid down the dots in frets 5 to 8.
    const QImage marks = drawnChart(f.chart, "", "0.0.-.-.-.0"); // "-": no mark on strings 3 to 5
    const QImage dots = drawnChart(f.chart, "", "x.x.7.6.5.x");
    constexpr int kMarksBottom = 64; // the marks lie above, the nut's bar and the frets below
    EXPECT_EQ(shown.copy(0, 0, shown.width(), kMarksBottom), marks.copy(0, 0, shown.width(), kMarksBottom));
    EXPECT_EQ(shown.copy(0, kMarksBottom, shown.width(), shown.height() - kMarksBottom),
              dots.copy(0, kMarksBottom, shown.width(), shown.height() - kMarksBottom));
}

// A fingering wider than the chart's four frets leaves no string blank that the neck marks: a dot
// beyond the window is written as its fret, so a different fret draws a different chart.
TEST(ChartOnTheTabLine, AFingeringWiderThanTheWindowLeavesNoStringBlank)
{
    struct Case {
        std::string what;
        std::function<void(Started&)> change;
        std::string tab;      // on the neck
        std::string unmarked; // the same with the string beyond the window left blank ("-")
    };
    const auto aStringAt = [](int fret) {
        return [fret](Started& f) {
            f.lookUp(kC, kMaj);
            f.w.fretboard().fretClick(2, fret);
        };
    };
    const std::vector<Case> cases = {
        {"C major with A at fret 5", aStringAt(5), "x.5.2.0.1.0", "x.-.2.0.1.0"},
        {"C major with A at fret 7", aStringAt(7), "x.7.2.0.1.0", "x.-.2.0.1.0"},
        {"TAB 1 1 1 1 1 5", [](Started& f) { enterTab(f, {"1", "1", "1", "1", "1", "5"}); }, "1.1.1.1.1.5",
         "1.1.1.1.1.-"},
        {"TAB 3 x x x x 12", [](Started& f) { enterTab(f, {"3", "x", "x", "x", "x", "12"}); }, "3.x.x.x.x.12",
         "3.x.x.x.x.-"},
    };
    std::vector<QImage> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        c.change(f);
        shown.push_back(f.shown());
        EXPECT_EQ(shown.back(), drawnChart(f.chart, "", c.tab));
        EXPECT_NE(belowTitle(shown.back()), belowTitle(drawnChart(f.chart, "", c.unmarked)));
    }
    EXPECT_NE(shown[0], shown[1]) << "the A string at fret 5 and at fret 7";
}

// The chart names the chord only while it shows the chord's whole fingering: once a change on the
// neck makes another chord it names none, and it names the chord again when it shows it again. A
// saved chord with a cell that names no fret cannot be drawn whole, and is not named over what the
// chart draws in its place; its label above the chart still names it. The chord name the chart
// hands back, the saved chord's label and what the chart hears stay as before.
TEST(ChartOnTheTabLine, TheTitleNamesOnlyTheChordTheChartShows)
{
    struct Case {
        std::string what;
        std::function<void(Started&)> pick;   // names a chord
        std::function<void(Started&)> change; // then on the neck
        std::string title;
        std::string chordname; // handed back
        std::string custname;  // lblCustname, when shown
    };
    const auto cMajor = [](Started& f) { f.lookUp(kC, kMaj); };
    const auto myAm = [](Started& f) { f.lists.selectRoot(kMyAm); };
    const std::vector<Case> cases = {
        {"TAB 5 7 7 6 5 5 on C major", cMajor, [](Started& f) { enterTab(f, {"5", "7", "7", "6", "5", "5"}); }, "",
         "Cmaj", ""},
        {"x 12 14 14 13 x clicked on MyAm", myAm,
         [](Started& f) {
             Fretboard& neck = f.w.fretboard();
             neck.fretClick(2, 12);
             neck.fretClick(3, 14);
             neck.fretClick(4, 14);
             neck.fretClick(5, 13);
             neck.muteclick(6);
         },
         "", "MyAmmaj", "MyAm"},
        {"A to fret 5 and back to 3 on C major", cMajor,
         [](Started& f) {
             f.w.fretboard().fretClick(2, 5);
             f.w.fretboard().fretClick(2, 3);
         },
         "Cmaj", "Cmaj", ""},
        {"MyAm's muted string muted again", myAm, [](Started& f) { f.w.fretboard().muteclick(1); }, "MyAm",
         "MyAmmaj", "MyAm"},
        {"a saved chord named like a root, which also updates the chart", [](Started& f) { f.lists.selectRoot(kSavedC); },
         [](Started&) {}, "C", "Cmaj", "C"},
        {"the saved chord named like a root, changed", [](Started& f) { f.lists.selectRoot(kSavedC); },
         [](Started& f) { f.w.fretboard().fretClick(6, 5); }, "", "Cmaj", "C"},
        {"D major, then the sound-set caption", [](Started& f) { f.lookUp(kD, kMaj); },
         [](Started& f) { f.w.fretboard().image1Click(); }, "Dmaj", "Dmaj", ""},
        {"MyAm, then the sound-set caption", myAm, [](Started& f) { f.w.fretboard().image1Click(); }, "MyAm",
         "MyAmmaj", "MyAm"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        c.pick(f);
        f.rig.chartLog().clear();
        c.change(f);
        EXPECT_EQ(f.chart.shownTitle(), c.title);
        EXPECT_EQ(f.chart.getVariable("_root.chordname"), c.chordname);
        const QLabel* custname = f.w.chart().lblCustname();
        EXPECT_EQ(custname->isHidden() ? "" : custname->text().toStdString(), c.custname);
        for (const test::ChartLog::Entry& heard : f.rig.chartLog().entries())
            EXPECT_EQ(heard, (test::ChartLog::Entry{"varE", "99"})) << "a neck change tells the chart nothing else";
    }
}

// A saved chord with a cell that names no fret: the TAB line shows every cell, the chart marks the
// strings whose cells name a fret and leaves that one blank, not holding the previous chord's
// mark, and names nothing over it; the label above the chart names the saved chord.
TEST(ChartOnTheTabLine, ASavedChordWithACellThatNamesNoFret)
{
    for (size_t i = 0; i < kNoFretRows.size(); ++i) {
        const NoFretRow& row = kNoFretRows[i];
        SCOPED_TRACE(row.name);
        Started f;
        f.lookUp(kG, kMaj); // a mark on every string: 3 2 0 0 0 3
        f.lists.selectRoot(kFirstNoFretRow + static_cast<int>(i));
        f.rig.clock.advance(100); // the TAB line's tick pads what it shows
        std::vector<std::string> tab = test::values(f.w.neck().tabfret);
        for (std::string& text : tab)
            std::erase(text, ' ');
        EXPECT_EQ(tab, row.cells);
        EXPECT_EQ(f.shown(), drawnChart(f.chart, "", row.drawn));
        EXPECT_EQ(f.chart.shownTitle(), "");
        EXPECT_EQ(f.w.chart().lblCustname()->text().toStdString(), row.name);
        EXPECT_FALSE(f.w.chart().lblCustname()->isHidden());
        EXPECT_EQ(f.chart.getVariable("_root.chordname"), row.name + "maj");
    }
}

// The sound-set caption shows the G string open on the neck alone. The chart goes with the TAB line
// and the strum, which keep the G string's fret.
TEST(ChartOnTheTabLine, TheSoundSetCaptionLeavesTheChartWithTheTabLineAndTheStrum)
{
    Started f;
    f.lookUp(kD, kMaj);
    f.rig.clock.advance(1000); // the chord is in its bank
    f.w.fretboard().image1Click();
    ASSERT_EQ(test::shown(f.w.neck(), 4), "o");

    EXPECT_EQ(f.shown(), drawnChart(f.chart, "Dmaj", "x.x.0.2.3.2"));
    f.rig.clock.advance(100);
    EXPECT_EQ(f.w.neck().lblTab()->text().toStdString(), " x   x   0   2   3   2");
    f.rig.audio.clearLog();
    f.w.sound().cmdStrum()->click();
    f.rig.clock.advance(1000);
    const std::vector<FakeAudio::Op> plays = f.rig.audio.ops({"play"});
    ASSERT_EQ(plays.size(), size_t(kStrings));
    EXPECT_EQ(plays[3].value, f.w.sound().notePath("4_2.mp3"));
}

// On screen the chart is drawn again at once when the neck's markers change, and by the TAB line's
// next tick when only a TAB text does.
TEST(ChartOnTheTabLine, TheChartIsDrawnAgainWhenTheTabLineChanges)
{
    Started f;
    ASSERT_TRUE(f.rig.show());
    f.lookUp(kC, kMaj);
    QCoreApplication::processEvents();

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    f.chart.installEventFilter(&count);
    f.rig.chartLog().clear();
    f.w.fretboard().muteclick(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.rig.chartLog().entries().empty());
    EXPECT_GT(count.paints, 0);

    f.rig.clock.advance(100);
    QCoreApplication::processEvents();
    count.paints = 0;
    f.w.neck().tabfret[3] = "4";
    f.rig.clock.advance(100);
    QCoreApplication::processEvents();
    EXPECT_GT(count.paints, 0);
    EXPECT_EQ(f.shown(), drawnChart(f.chart, "", "x.x.4.0.1.0"));
}

// Strings 1 to 6 of a TAB text such as "x.3.2.0.1.0".
PerString<std::string> tabTexts(const std::string& tab)
{
    PerString<std::string> texts;
    std::istringstream cut(tab);
    for (int s = 1; s <= kStrings; ++s)
        std::getline(cut, texts[s], '.');
    return texts;
}

TEST(ChartFingering, FromTheTabTexts)
{
    using M = chart::StringMarks;
    struct Case {
        std::string text;
        M marks;
    };
    const std::vector<Case> cases = {
        {"x", {.muted = true}}, {" x", {.muted = true}}, {"0", {.open = true}}, {"  0", {.open = true}},
        {"3", {.fret = 3}},     {"  3", {.fret = 3}},    {"14", {.fret = 14}},  {"20", {.fret = 20}},
        // No fret: no mark.
        {"21", {}}, {"05", {}}, {"-1", {}}, {"3.5", {}}, {"", {}}, {"X", {}}, {"1e1", {}},
    };
    for (const Case& c : cases) {
        PerString<std::string> tab(std::string("0"));
        tab[2] = c.text;
        const chart::Fingering f = chart::tabFingering(tab);
        EXPECT_EQ(f[2], c.marks) << '"' << c.text << '"';
        EXPECT_EQ(f[1], (M{.open = true}));
        EXPECT_EQ(chart::complete(f), c.marks != M{}) << '"' << c.text << '"';
    }
}

TEST(ChartFingering, WindowOfAFingering)
{
    for (auto [tab, start] : std::vector<std::pair<std::string, int>>{
             {"x.3.2.0.1.0", 1},  // open: the nut, as a chart update
             {"x.x.2.2.2.x", 2},  // as a chart update
             {"x.3.5.5.4.3", 3},  // as a chart update
             {"x.x.x.x.x.x", 1},  // nothing fretted
             {"0.0.0.0.0.0", 1},
             {"1.x.x.x.x.9", 1},  // too wide for any window: from the lowest dot
             {"x.0.7.6.5.0", 5},  // open strings and dots up the neck
             {"0.x.x.x.x.4", 1},  // the nut still holds the dot
             {"x.x.x.x.x.14", 14},
             {"0.x.x.x.x.17", 17}, // beyond the frets a chart update knows
             {"x.x.x.x.x.21", 1}}) { // no fret
        EXPECT_EQ(chart::fingeringWindowStart(chart::tabFingering(tabTexts(tab))), start) << tab;
    }
}

} // namespace
} // namespace quorvel
