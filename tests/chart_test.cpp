/*
 * Checks how note files become chart codes and fret numbers, how ChartControl takes variables and
 * draws with or without a backdrop, how the main window's chart panel updates, and how drawing
 * keeps the chord name legible and numbers clear of dots. Each test builds its cases, then drives
 * a chart through setVariable, setMovie, setFingeringReader or showchordchart. It then reads back
 * the messages sent, the layout the control reports, or the pixels of a grab. The drawing tests
 * share small helpers: a contrast measure and two generators that together cover every built-in
 * voicing and many shapes built on the neck.
 */
#include "chart/chartcodes.h"
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chart/chartfingering.h"
#include "chords/chordlists.h"
#include "chords/voicingtable.h"
#include "support/chartlog.h"
#include "support/perstring_values.h"
#include "support/rig.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace quorvel {
namespace {

// Each message becomes "name=value " with a trailing space, so every expected message string in
// the cases ends in a space, and an empty list gives "".
std::string joined(const std::vector<chart::Message>& messages)
{
    std::string out;
    for (const auto& [name, value] : messages)
        out += name + "=" + value + " ";
    return out;
}

// Files are given for strings 1 to 6. As the cases show, each string's code is its fret plus two
// and a muted string's is 1: C major's "2_3.mp3" sends varA=5. lowest is the lowest sounding fret,
// and fret2num to fret4num follow it by 1, 2 and 3. With nothing sounding, lowest is 21, and 21
// also stands as the chart fret of a muted or unknown string.
TEST(ChartUpdate, CodesLowestAndFretNumbers)
{
    struct Case {
        std::string what;
        std::vector<std::string> notefiles;
        std::string messages;
        std::vector<int> chartfrets;
    };
    const std::vector<Case> cases = {
        {"C major", {"x.mp3", "2_3.mp3", "3_2.mp3", "4_0.mp3", "5_1.mp3", "6_0.mp3"},
         "varE=1 varA=5 varD=4 varG=2 varB=3 varE2=2 lowest=0 fret2num=1 fret3num=2 fret4num=3 ",
         {21, 3, 2, 0, 1, 0}},
        {"C minor", {"x.mp3", "2_3.mp3", "3_5.mp3", "4_5.mp3", "5_4.mp3", "6_3.mp3"},
         "varE=1 varA=5 varD=7 varG=7 varB=6 varE2=5 lowest=3 fret2num=4 fret3num=5 fret4num=6 ",
         {21, 3, 5, 5, 4, 3}},
        {"G#/Ab 9", {"x.mp3", "2_11.mp3", "3_10.mp3", "4_11.mp3", "5_11.mp3", "x.mp3"},
         "varE=1 varA=13 varD=12 varG=13 varB=13 varE2=1 lowest=10 fret2num=11 fret3num=12 fret4num=13 ",
         {21, 11, 10, 11, 11, 21}},
        {"all muted", {"x.mp3", "x.mp3", "x.mp3", "x.mp3", "x.mp3", "x.mp3"},
         "varE=1 varA=1 varD=1 varG=1 varB=1 varE2=1 lowest=21 fret2num=22 fret3num=23 fret4num=24 ",
         {21, 21, 21, 21, 21, 21}},
        {"nothing known yet", {"", "", "", "", "", ""}, "lowest=21 fret2num=22 fret3num=23 fret4num=24 ",
         {21, 21, 21, 21, 21, 21}},
        {"fret 1 and fret 14", {"1_1.mp3", "2_14.mp3", "x.mp3", "x.mp3", "x.mp3", "x.mp3"},
         "varE=3 varA=16 varD=1 varG=1 varB=1 varE2=1 lowest=1 fret2num=2 fret3num=3 fret4num=4 ",
         {1, 14, 21, 21, 21, 21}},
        // Frets above 14, another string's file, other letter case and padded names send nothing.
        {"unknown files", {"1_15.mp3", "3_3.mp3", "X.mp3", "4_05.mp3", "5_20.mp3", "6_7.mp3"},
         "varE2=9 lowest=7 fret2num=8 fret3num=9 fret4num=10 ", {21, 21, 21, 21, 21, 7}},
    };
    for (const Case& c : cases) {
        const chart::ChartUpdate u = chart::chartUpdate(test::perString(c.notefiles));
        EXPECT_EQ(joined(u.messages), c.messages) << c.what;
        EXPECT_EQ(test::values(u.chartfret), c.chartfrets) << c.what;
    }
}

// Pairs of (lowest, window start): an open string (0), the first fret and the nothing-sounding 21
// all start the window at 1, and any other lowest fret starts it there.
TEST(ChartUpdate, WindowStartsAtTheNutForOpenFirstFretOrNothing)
{
    for (auto [lowest, start] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {21, 1}, {2, 2}, {10, 10}, {14, 14}})
        EXPECT_EQ(chart::windowStart(lowest), start) << lowest;
}

// Five calls leave five log entries, so a repeated name and a value that is no chart code are
// still sent. String 1 keeps code 1 after varE=99, and string 3, never set, reads 0.
TEST(ChartControl, TakesEveryVariableAtAnyTimeAndKeepsStringCodes)
{
    QWidget parent;
    ChartControl chart(&parent);
    test::ChartLog sent(chart);
    chart.setVariable("varA", "5");
    chart.setVariable("chordname", "Cmaj");
    chart.setVariable("varE", "1");
    chart.setVariable("varE", "99"); // the neck's note change: no chart code
    chart.setVariable("chordname", "D/F#");
    EXPECT_EQ(chart.getVariable("_root.chordname"), "D/F#");
    EXPECT_EQ(chart.stringCode(1), 1);
    EXPECT_EQ(chart.stringCode(2), 5);
    EXPECT_EQ(chart.stringCode(3), 0);
    EXPECT_EQ(sent.entries().size(), 5u);
    EXPECT_EQ(sent.entries()[3], (test::ChartLog::Entry{"varE", "99"}));
}

// The test backdrop is 175 by 276 and filled #ffeecc. Pixel (2, 270) near the lower left tells it
// apart from the plain white drawn when the file is missing.
TEST(ChartControl, DrawsWithAndWithoutItsBackdrop)
{
    QTemporaryDir dir;
    const QString backdrop = dir.filePath("chart.svg");
    std::ofstream(backdrop.toStdString())
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="175" height="276"><rect width="175" height="276" fill="#ffeecc"/></svg>)";

    QWidget parent;
    ChartControl chart(&parent);
    test::ChartLog sent(chart);
    chart.resize(ChartPanel::kWidth, ChartPanel::kHeight);
    for (auto [name, value] : std::vector<test::ChartLog::Entry>{
             {"chordname", "Cmaj"}, {"varE", "1"}, {"varA", "5"}, {"varD", "4"}, {"varG", "2"}, {"varB", "3"},
             {"varE2", "2"}, {"lowest", "0"}, {"fret2num", "1"}})
        chart.setVariable(name, value);

    // A path to no file leaves the chart without a backdrop rather than failing.
    chart.setMovie(dir.filePath("missing.svg"));
    EXPECT_FALSE(chart.hasBackdrop());
    const QImage plain = chart.grab().toImage();
    EXPECT_EQ(plain.pixelColor(2, 270), QColor(Qt::white));

    chart.setMovie(backdrop);
    EXPECT_TRUE(chart.hasBackdrop());
    EXPECT_EQ(chart.grab().toImage().pixelColor(2, 270), QColor(0xff, 0xee, 0xcc));
    EXPECT_EQ(sent.entries().back(), (test::ChartLog::Entry{test::ChartLog::kMovie, backdrop.toStdString()}));

    // The backdrop drawn before goes with its file.
    chart.setMovie(dir.filePath("missing.svg"));
    // Going back to a missing file must give exactly the first plain image, so nothing of the
    // earlier backdrop is kept.
    EXPECT_EQ(chart.grab().toImage(), plain);

    // At another size the backdrop is drawn afresh, at its own size, never stretched: a larger
    // chart shows more of a larger backdrop.
    const QString wide = dir.filePath("wide.svg");
    // A 400 by 400 backdrop, #ccddee, with the 175 by 276 #ffeecc block in its top left. At the
    // panel's size only the block shows. After growing the chart by 25 and 24 pixels, pixels past
    // kWidth and kHeight show #ccddee, proving it is drawn unscaled from the top left.
    std::ofstream(wide.toStdString())
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400"><rect width="400" height="400" fill="#ccddee"/><rect width="175" height="276" fill="#ffeecc"/></svg>)";
    chart.setMovie(wide);
    EXPECT_EQ(chart.grab().toImage().pixelColor(2, 270), QColor(0xff, 0xee, 0xcc));
    chart.resize(ChartPanel::kWidth + 25, ChartPanel::kHeight + 24);
    const QImage larger = chart.grab().toImage();
    EXPECT_EQ(larger.pixelColor(2, 270), QColor(0xff, 0xee, 0xcc));
    EXPECT_EQ(larger.pixelColor(ChartPanel::kWidth + 10, 10), QColor(0xcc, 0xdd, 0xee));
    EXPECT_EQ(larger.pixelColor(2, ChartPanel::kHeight + 10), QColor(0xcc, 0xdd, 0xee));
}

// The name label starts as "customchord" on picture1, and the flash sits on the window at (521,
// 301). After showchordchart the label is hidden, and the unknown "1_15.mp3" gives string 1 the
// chart fret 21.
TEST(ChartPanel, UpdateSetsChartFretsAndHidesTheCustomName)
{
    test::Rig rig;
    MainWindow& w = rig.window();
    QLabel* name = w.chart().lblCustname();
    EXPECT_EQ(name->text(), "customchord");
    EXPECT_EQ(name->parentWidget(), w.picture1());
    EXPECT_EQ(w.chart().flash()->parentWidget(), &w);
    EXPECT_EQ(w.chart().flash()->pos(), QPoint(521, 301));

    name->show();
    w.lists().notefile = test::perString<std::string>({"1_15.mp3", "2_3.mp3", "3_2.mp3", "4_0.mp3", "5_1.mp3", "6_0.mp3"});
    w.chart().showchordchart();
    EXPECT_TRUE(name->isHidden());
    EXPECT_EQ(test::values(w.chart().chartfret), (std::vector<int>{21, 3, 2, 0, 1, 0}));
}

// Relative luminance and the contrast of two colours, as accessibility guidelines define them.
double luminance(QRgb c)
{
    // Turns one 0 to 255 channel into linear light: small values are divided by 12.92 and the rest
    // raised to 2.4, so 255 gives 1.0 and 0 gives 0.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    // The lighter luminance over the darker, each plus 0.05, ranges from 1 for equal colours to 21
    // for white on black: 1.05 / 0.05.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The chord's name reads clearly on what it is drawn over, with the backdrop and without.
TEST(ChartDrawing, TheNameStandsOutFromWhatItIsDrawnOn)
{
    // An empty QString stands for no backdrop, and the ASSERT makes sure the asset really loaded
    // so both cases are tested.
    for (const QString& backdrop : {QStringLiteral(QUORVEL_TEST_ASSETS "/chart.svg"), QString()}) {
        SCOPED_TRACE(backdrop.toStdString());
        QWidget parent;
        ChartControl chart(&parent);
        chart.resize(ChartPanel::kWidth, ChartPanel::kHeight);
        chart.setMovie(backdrop);
        ASSERT_EQ(chart.hasBackdrop(), !backdrop.isEmpty());
        // Comparing a grab with an empty name against one with "Gmaj7" finds exactly the pixels
        // the name touched.
        chart.setVariable("chordname", "");
        const QImage bare = chart.grab().toImage();
        chart.setVariable("chordname", "Gmaj7");
        const QImage named = chart.grab().toImage();
        // The sharpest contrast of any pixel the name changed is that of the letters' cores.
        double best = 0;
        // The maximum over changed pixels is taken because antialiased edges blend into the
        // background and would fail on their own.
        for (int y = 0; y < named.height(); ++y)
            for (int x = 0; x < named.width(); ++x)
                if (named.pixel(x, y) != bare.pixel(x, y))
                    best = std::max(best, contrast(named.pixel(x, y), bare.pixel(x, y)));
        // 4.5 to 1 is the guidelines' usual minimum for ordinary text.
        EXPECT_GE(best, 4.5);
    }
}

// The chart of a chord: by its chart update, as a lookup draws it, or by its TAB texts, as the chart
// draws a chord built on the neck.
struct DrawnChord {
    // Used as the SCOPED_TRACE label, so a failure names the chord's TAB.
    std::string what;
    std::function<void(ChartControl&)> draw;
};

// Joins strings 1 to kStrings with dots, for example {"3","x","x","x","x","0"} gives
// "3.x.x.x.x.0".
std::string tabText(const PerString<std::string>& texts)
{
    std::string tab;
    for (int s = 1; s <= kStrings; ++s)
        tab += (s > 1 ? "." : "") + texts[s];
    return tab;
}

std::vector<DrawnChord> everyBuiltInChord()
{
    // Slash voicings come first, then every row of the root voicing table, flattened into one
    // list.
    std::vector<chords::Voicing> voicings(chords::kSlashVoicings.begin(), chords::kSlashVoicings.end());
    for (const auto& row : chords::kRootVoicings)
        voicings.insert(voicings.end(), row.begin(), row.end());
    std::vector<DrawnChord> drawn;
    for (const chords::Voicing& v : voicings) {
        PerString<std::string> files, texts;
        for (int s = 1; s <= kStrings; ++s) {
            files[s] = chords::notefile(s, v.fret(s));
            // A muted string reads "x" in the label. Other strings show their fret number.
            texts[s] = v.fret(s) == chords::kMuted ? "x" : std::to_string(v.fret(s));
        }
        // files is captured by value because the lambda runs after this loop iteration's locals
        // are gone. It sends every message of the chart update, as a lookup does.
        drawn.push_back({"built in " + tabText(texts), [files](ChartControl& chart) {
                             for (const auto& [name, value] : chart::chartUpdate(files).messages)
                                 chart.setVariable(name, value);
                         }});
    }
    return drawn;
}

// Shapes built on the neck at every fret up to 20: one string, a barre, a stretch, with open and
// muted strings, and dots on both sides of the window.
std::vector<DrawnChord> neckBuiltChords()
{
    std::vector<DrawnChord> drawn;
    for (int f = 1; f <= chords::kHighestFret; ++f) {
        // Clamps to kHighestFret, so near the top the stretches collapse onto f itself; at f =
        // kHighestFret every at() returns f.
        const auto at = [f](int above) { return std::to_string(std::min(f + above, chords::kHighestFret)); };
        const std::string fret = std::to_string(f);
        for (const std::vector<std::string>& shape : std::vector<std::vector<std::string>>{
                 {fret, "x", "x", "x", "x", "x"},
                 {fret, fret, fret, fret, fret, fret},
                 {fret, at(2), at(2), at(1), fret, fret},
                 {fret, at(1), at(2), at(3), "x", "0"},
                 {"0", "0", fret, at(1), at(2), "0"},
                 {fret, "x", "x", "x", "x", at(7)},
                 {"1", "x", "x", "x", "x", fret},
                 {fret, fret, "x", "x", "20", "20"},
             }) {
            const PerString<std::string> texts = test::perString(shape);
            drawn.push_back({"on the neck " + tabText(texts), [texts](ChartControl& chart) {
                                 // A fingering reader is set instead of messages, so the chart
                                 // draws the shape the way it draws a chord built on the neck.
                                 chart.setFingeringReader([texts] { return chart::tabFingering(texts); });
                             }});
        }
    }
    return drawn;
}

// Every number the chart writes stands clear of every dot and mark and of the other numbers, inside
// the chart's frame: the window's first fret beside the first row, at any fret, and the frets of
// dots beyond the window under the grid.
TEST(ChartDrawing, NumbersStandClearOfDotsAndMarks)
{
    std::vector<DrawnChord> chords = everyBuiltInChord();
    for (DrawnChord& c : neckBuiltChords())
        chords.push_back(std::move(c));
    int numbered = 0, twoDigits = 0, underTheGrid = 0;
    for (const DrawnChord& c : chords) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        ChartControl chart(&parent);
        chart.resize(ChartPanel::kWidth, ChartPanel::kHeight);
        c.draw(chart);
        const ChartLayout l = chart.layout();

        // Strokes and the edges of letters reach a pixel past their shapes.
        const auto around = [](const QRectF& r) { return r.adjusted(-1, -1, 1, 1); };
        std::vector<std::pair<std::string, QRectF>> shapes;
        for (const QRectF& r : l.dots)
            shapes.emplace_back("a dot", around(r));
        for (const QRectF& r : l.rings)
            shapes.emplace_back("a ring", around(r));
        for (const QRectF& r : l.crosses)
            shapes.emplace_back("an X", around(r));
        std::vector<std::pair<std::string, QRectF>> numbers;
        if (l.startNumber)
            numbers.emplace_back("the first fret " + l.startNumber->text.toStdString(), around(l.startNumber->ink));
        for (const ChartText& t : l.fretNumbers)
            numbers.emplace_back("the fret " + t.text.toStdString() + " under the grid", around(t.ink));
        // Five pixels in from the left, right and bottom, and 47 from the top. Its bottom is 47 +
        // kHeight - 52 = kHeight - 5.
        const QRectF frame(5, 47, ChartPanel::kWidth - 10, ChartPanel::kHeight - 52); // inside the backdrop's
        // Each number is checked against the frame and every shape. It is checked only against the
        // numbers after it, so each pair is tested once.
        for (size_t i = 0; i < numbers.size(); ++i) {
            const auto& [number, box] = numbers[i];
            EXPECT_TRUE(frame.contains(box)) << number;
            for (const auto& [shape, other] : shapes)
                EXPECT_FALSE(box.intersects(other)) << number << " and " << shape;
            for (size_t j = i + 1; j < numbers.size(); ++j)
                EXPECT_FALSE(box.intersects(numbers[j].second)) << number << " and " << numbers[j].first;
        }
        // These counts show the cases actually produce first-fret numbers, two-digit ones and
        // numbers under the grid.
        numbered += l.startNumber.has_value();
        twoDigits += l.startNumber && l.startNumber->text.size() == 2;
        underTheGrid += !l.fretNumbers.empty();

        // What is drawn is where the layout says: white between the first fret's number and the
        // grid, on the number's rows.
        if (l.startNumber) {
            EXPECT_GE(l.startNumber->ink.height(), 7) << "legible";
            const QImage image = chart.grab().toImage();
            // The strip runs from one pixel right of the number's ink to one left of the grid, on
            // the ink's rows. It is aligned to whole pixels, then moved in one more pixel on the
            // left to skip the ink's own edge.
            const QRect gap = QRectF(QPointF(l.startNumber->ink.right() + 1, l.startNumber->ink.top()),
                                     QPointF(l.grid.left() - 1, l.startNumber->ink.bottom()))
                                  .toAlignedRect()
                                  .adjusted(1, 0, 0, 0);
            int inked = 0;
            for (int y = gap.top(); y <= gap.bottom(); ++y)
                for (int x = gap.left(); x <= gap.right(); ++x) {
                    // Pixels under a dot's padded box are not counted, since a dot may
                    // legitimately sit in that strip.
                    const bool dotThere = std::any_of(l.dots.begin(), l.dots.end(), [&](const QRectF& d) {
                        return around(d).contains(QPointF(x + 0.5, y + 0.5));
                    });
                    inked += !dotThere && image.pixelColor(x, y) != QColor(Qt::white);
                }
            EXPECT_EQ(inked, 0);
        }
    }
    // The cases reach what they are meant to.
    EXPECT_GT(numbered, 100);
    EXPECT_GT(twoDigits, 20);
    EXPECT_GT(underTheGrid, 20);
}

} // namespace
} // namespace quorvel
