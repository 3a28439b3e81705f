// What the chart draws after lookups and after changes made on the neck.
#include "chart/chartcodes.h"
#include "chart/chartcontrol.h"
#include "chart/chartfingering.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "custom/customchords.h"
#include "fretboard/fretboard.h"
#include "neckview/necklayout.h"
#include "progression/namechorddialog.h"
#include "progression/progressions.h"
#include "support/customcheck.h"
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

// A started window whose root list holds the saved chords "Riff" and "MyAm".
struct Started {
    Started()
    {
        test::writeCdata(rig, test::cdataBytes({test::cdataLine("Riff", "x.0.2.2.1.0"),
                                                test::cdataLine("MyAm", "x.0.2.2.1.0"),
                                                test::cdataLine("C", "x.3.2.0.1.3")}));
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

// Every way a chord comes onto the neck without a chart update: the chart draws the neck's
// fingering, named only where the neck shows the named chord, reads back the chord name exactly as
// last set, and a lookup after it draws its chord as it always has.
TEST(ChartOnTheNeck, DrawsTheFingeringTheNeckShows)
{
    struct Case {
        std::string what;
        std::function<void(Started&)> change;
        std::string title;     // drawn: none once the neck shows another chord
        std::string chordname; // read back
        std::string tab;       // the fingering on the neck, drawn as a lookup of it would be
        int window;
    };
    const std::vector<Case> cases = {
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

// What the chart hears of a pick is as before; what it draws follows the neck.
TEST(ChartOnTheNeck, APickWithoutAChartUpdate)
{
    using Log = std::vector<ChartControl::Entry>;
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
        // Nothing comes onto the neck: the name stands over the previous fingering and window.
        {"type clicked under the separator",
         [](ChordLists& l) {
             l.selectRoot(chords::kSeparatorIndex);
             l.selectVar(6); // "7"
         },
         Log{announce[0], announce[1], {"chordname", "-(custom)-7"}}, "-(custom)-7", "x.3.5.5.4.3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        // C minor starts its window on fret 3, so a window moved to the nut or to 20 shows.
        f.lookUp(kC, kMinor);
        ASSERT_EQ(f.shown(), drawnChart(f.chart, "Cm", "x.3.5.5.4.3"));
        ASSERT_EQ(f.chart.windowStart(), 3);

        f.chart.clearLog();
        c.pick(f.lists);
        EXPECT_EQ(f.chart.log(), c.log);
        EXPECT_EQ(f.chart.windowStart(), c.window);
        const QImage shown = f.shown();
        EXPECT_EQ(shown, drawnChart(f.chart, c.title, c.tab));
        EXPECT_NE(shown, drawnChart(f.chart, c.title, "")) << "not an empty grid";
    }
}

// The window follows the dots: an open chord fretted up the neck shows its rings above the dots'
// own window, not above the nut where no dot would be seen.
TEST(ChartOnTheNeck, OpenStringsWithDotsUpTheNeck)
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
TEST(ChartOnTheNeck, AFingeringWiderThanTheWindowLeavesNoStringBlank)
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

// The chart names the chord the neck shows: once a change on the neck makes another chord it names
// none, and it names the chord again when the neck shows it again. The chord name it hands back,
// the saved chord's label and what the chart hears stay as before.
TEST(ChartOnTheNeck, TheTitleNamesOnlyTheChordTheNeckShows)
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        c.pick(f);
        f.chart.clearLog();
        c.change(f);
        EXPECT_EQ(f.chart.shownTitle(), c.title);
        EXPECT_EQ(f.chart.getVariable("_root.chordname"), c.chordname);
        const QLabel* custname = f.w.chart().lblCustname();
        EXPECT_EQ(custname->isHidden() ? "" : custname->text().toStdString(), c.custname);
        for (const ChartControl::Entry& heard : f.chart.log())
            EXPECT_EQ(heard, (ChartControl::Entry{"varE", "99"})) << "a neck change tells the chart nothing else";
    }
}

// On screen the chart is drawn again when the neck changes without telling it.
TEST(ChartOnTheNeck, AMarkerChangeRedrawsTheChart)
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
    f.chart.clearLog();
    f.w.fretboard().muteclick(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.chart.log().empty());
    EXPECT_GT(count.paints, 0);
}

TEST(ChartFingering, FromTheNeckMarkers)
{
    fretboard::NeckMarkers markers; // as laid out: every string open
    markers[1] = {.dot = true, .dotLeft = neck::fretleft(3), .open = false, .mute = false};
    markers[2] = {.dot = false, .dotLeft = neck::fretleft(3), .open = false, .mute = true}; // a hidden dot
    markers[3] = {.dot = true, .dotLeft = neck::fretleft(20), .open = false, .mute = false};
    markers[4] = {.dot = true, .dotLeft = 945, .open = false, .mute = false}; // the dot's place as laid out
    markers[5] = {.dot = false, .dotLeft = 0, .open = true, .mute = true};
    const chart::Fingering f = chart::neckFingering(markers);
    using M = chart::StringMarks;
    EXPECT_EQ(f[1], (M{.fret = 3}));
    EXPECT_EQ(f[2], (M{.muted = true}));
    EXPECT_EQ(f[3], (M{.fret = 20}));
    EXPECT_EQ(f[4], M{}) << "no fret stands there";
    EXPECT_EQ(f[5], (M{.muted = true, .open = true}));
    EXPECT_EQ(f[6], (M{.open = true}));
}

TEST(ChartFingering, WindowOfTheNeck)
{
    // A TAB text, string 1 first, as the neck's marks: "x" muted, "0" open, else a dot.
    const auto fingering = [](const std::string& tab) {
        const PerString<std::string> files = test::tabNotefiles(tab);
        chart::Fingering marks;
        for (int s = 1; s <= kStrings; ++s) {
            const int fret = chords::notefileFret(s, files[s], chords::kHighestFret).value();
            marks[s] = fret == chords::kMuted ? chart::StringMarks{.muted = true}
                                              : chart::StringMarks{.open = fret == 0, .fret = fret};
        }
        return marks;
    };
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
             {"0.x.x.x.x.17", 17}}) { // beyond the frets a chart update knows
        EXPECT_EQ(chart::neckWindowStart(fingering(tab)), start) << tab;
    }
}

} // namespace
} // namespace quorvel
