/*
 * Checks how the neck view turns note files into per-string markers, fret tokens and TAB texts,
 * and how the TAB line is padded, joined, refreshed and drawn. The `Neck` fixture builds a fresh
 * rig per test and reaches the window and neck through it. Its `show` helper copies a lookup's
 * order: note files, then the chart update, then the neck redraw. The layout tests call the
 * `neck::` helpers directly. The drawing test grabs the TAB label's pixels and checks where each
 * text lands relative to the string letters above it.
 */
#include "chart/chartcodes.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/timers.h"
#include "sound/soundengine.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/rig.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

using test::shown;

// Members are initialised in declaration order, so `rig` must stay above `w` and `neck`, which are
// references taken from it.
class Neck : public ::testing::Test {
protected:
    test::Rig rig;
    MainWindow& w = rig.window();
    NeckView& neck = w.neck();

    // Shows note files the way a lookup does: chart update first, then the neck.
    void show(const std::vector<std::string>& notefiles)
    {
        // The note files must be in place before the chart and neck redraw, because both read
        // them.
        w.lists().notefile = test::perString(notefiles);
        w.chart().showchordchart();
        neck.showwholeneckchord();
    }
    // One marker name per string, string 1 first: "x" for muted, "o" for open, otherwise a
    // position such as "2235", which `neck::fretleft(1)` also gives.
    std::vector<std::string> markers() { return test::markers(neck); }
};

TEST_F(Neck, MarkersTokensAndTabTextsOfAChord)
{
    struct Case {
        std::string what;
        std::vector<std::string> notefiles, markers, tokens, tabs;
    };
    // A fretted marker is its fret's left position. For example, "5_1.mp3" shows "2235" on string
    // 5, and "4_20.mp3" shows "11475", matching `fretleft(20)`.
    const std::vector<Case> cases = {
        {"C major", {"x.mp3", "2_3.mp3", "3_2.mp3", "4_0.mp3", "5_1.mp3", "6_0.mp3"},
         {"x", "3735", "3000", "o", "2235", "o"}, {"x", "a3", "d2", "g0", "b1", "ehigh0"},
         {"x", "3", "2", "0", "1", "0"}},
        {"E dim mutes two strings", {"1_0.mp3", "2_1.mp3", "3_2.mp3", "4_0.mp3", "x.mp3", "x.mp3"},
         {"o", "2235", "3000", "o", "x", "x"}, {"e0", "a1", "d2", "g0", "x", "x"}, {"0", "1", "2", "0", "x", "x"}},
        {"then E major opens them", {"1_0.mp3", "2_2.mp3", "3_2.mp3", "4_1.mp3", "5_0.mp3", "6_0.mp3"},
         {"o", "3000", "3000", "2235", "o", "o"}, {"e0", "a2", "d2", "g1", "b0", "ehigh0"},
         {"0", "2", "2", "1", "0", "0"}},
        // Unknown texts leave their string as the chord before left it.
        {"unknown files keep the string", {"", "1_5.mp3", "2_5.mp3", "4_21.mp3", "5_01.mp3", "6_3.mp3"},
         {"o", "3000", "3000", "2235", "o", "3735"}, {"e0", "a2", "d2", "g1", "b0", "ehigh3"},
         {"x", "x", "x", "x", "x", "3"}},
        {"high frets: the dot shows them, the TAB only up to 14",
         {"1_13.mp3", "2_14.mp3", "3_15.mp3", "4_20.mp3", "5_12.mp3", "6_9.mp3"},
         {"9120", "9510", "9870", "11475", "8715", "7335"}, {"e13", "a14", "d15", "g20", "b12", "ehigh9"},
         {"13", "14", "x", "x", "12", "9"}},
    };
    // There is no reset between cases, so each case starts from the neck the one before left.
    // "unknown files keep the string" relies on the E major case before it: string 1's "" keeps
    // its "o" and its "e0" token while its TAB text becomes "x".
    for (const Case& c : cases) {
        show(c.notefiles);
        EXPECT_EQ(markers(), c.markers) << c.what;
        EXPECT_EQ(test::values(neck.lastnotefret), c.tokens) << c.what;
        EXPECT_EQ(test::values(neck.tabfret), c.tabs) << c.what;
    }
}

TEST_F(Neck, RedrawArmsTheChordLoaderAndFollowsTheChartFrets)
{
    // The loader is switched off first, so the later check proves the redraw itself armed it.
    w.sound().tmrLoadchord().setEnabled(false);
    // Every TAB text then reads "20", showing the TAB follows `chartfret` rather than the note
    // files.
    w.chart().chartfret.fill(20); // as start-up leaves them
    neck.showwholeneckchord();
    EXPECT_TRUE(w.sound().tmrLoadchord().enabled());
    EXPECT_EQ(neck.tabfret, PerString<std::string>("20"));
}

TEST_F(Neck, MarkerPlacesAndPictures)
{
    // Each tuple holds the control name, left, top, size in twips (width and height alike) and the
    // picture resource.
    const std::vector<std::tuple<std::string, int, int, int, QString>> places = {
        {"E", 960, 2265, 270, ":/images/dot.svg"},      {"ehigh", 945, 1260, 270, ":/images/dot.svg"},
        {"Eopen", 1575, 2265, 300, ":/images/open.svg"}, {"eHighopen", 1575, 1245, 300, ":/images/open.svg"},
        {"bXb", 1275, 1440, 300, ":/images/mute.svg"},   {"ehighXb", 1275, 1245, 300, ":/images/mute.svg"}};
    for (const auto& [name, left, top, size, picture] : places) {
        auto* img = w.picture1()->findChild<ImageControl*>(QString::fromStdString(name));
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(img->top(), top) << name;
        EXPECT_EQ(img->widthTwips(), size) << name;
        EXPECT_EQ(img->heightTwips(), size) << name;
        EXPECT_EQ(img->picture(), picture) << name;
        EXPECT_EQ(img->left(), left) << name; // C major leaves these where they were laid out
    }
}

TEST(NeckLayout, FretLeftAndTokens)
{
    // The fret spacing narrows up the neck: frets 1 to 10 span 5580, but frets 15 to 20 only 1605.
    EXPECT_EQ(neck::fretleft(1), 2235);
    EXPECT_EQ(neck::fretleft(10), 7815);
    EXPECT_EQ(neck::fretleft(15), 9870);
    EXPECT_EQ(neck::fretleft(20), 11475);
    // A token is the string's letter (e, a, d, g, b or ehigh) followed by the fret number.
    EXPECT_EQ(neck::notefret(6, 9), "ehigh9");
    EXPECT_EQ(neck::notefret(1, 12), "e12");
    EXPECT_EQ(neck::notefret(4, 0), "g0");
}

TEST(TabLine, PaddingAndJoining)
{
    struct Case {
        std::vector<std::string> texts, padded;
        std::string line;
    };
    // String 1 is padded to two characters and the others to three. Texts of two or more
    // characters and empty texts stay as they are. The line joins the six texts with single
    // spaces, so six empty texts give five spaces.
    const std::vector<Case> cases = {
        {{"x", "3", "2", "0", "1", "0"}, {" x", "  3", "  2", "  0", "  1", "  0"}, " x   3   2   0   1   0"},
        // Two-digit frets are not padded, so the rest of the line moves left.
        {{"x", "10", "9", "10", "10", "x"}, {" x", "10", "  9", "10", "10", "  x"}, " x 10   9 10 10   x"},
        {{"12", "x", "", "0", "", "5"}, {"12", "  x", "", "  0", "", "  5"}, "12   x    0    5"},
        // Texts padded on an earlier tick stay as they are.
        {{" x", "  3", "  2", "  0", "  1", "  0"}, {" x", "  3", "  2", "  0", "  1", "  0"},
         " x   3   2   0   1   0"},
        {{"", "", "", "", "", ""}, {"", "", "", "", "", ""}, "     "},
    };
    for (const Case& c : cases) {
        PerString<std::string> tab = test::perString(c.texts);
        neck::padTabfrets(tab);
        EXPECT_EQ(test::values(tab), c.padded) << c.line;
        EXPECT_EQ(neck::tabLine(tab), c.line);
    }
    // The length is 2+2+3+2+2+3 characters plus five separators, which makes 19.
    EXPECT_EQ(neck::tabLine(test::perString<std::string>({" x", "10", "  9", "10", "10", "  x"})).size(), 19u);
    // Frets from 0 to 20 read as their digits, and 21 reads as "x".
    for (auto [fret, text] : std::vector<std::pair<int, std::string>>{{21, "x"}, {20, "20"}, {14, "14"}, {0, "0"}})
        EXPECT_EQ(neck::tabText(fret), text);
}

TEST_F(Neck, TabTimerPadsAndShowsTheLineEveryTenthOfASecond)
{
    // Before any change, the label shows start-up's C major line.
    QLabel* line = neck.lblTab();
    EXPECT_EQ(line->text(), " x   3   2   0   1   0");
    EXPECT_EQ(line->parentWidget(), w.picture1());
    show({"x.mp3", "2_10.mp3", "3_9.mp3", "4_10.mp3", "5_10.mp3", "x.mp3"});
    // Nothing changes until the timer's first tick at 100 ms. That tick pads `tabfret` in place
    // and rewrites the caption.
    rig.clock.advance(99);
    EXPECT_EQ(line->text(), " x   3   2   0   1   0");
    rig.clock.advance(1);
    EXPECT_EQ(line->text(), " x 10   9 10 10   x");
    EXPECT_EQ(test::values(neck.tabfret), (std::vector<std::string>{" x", "10", "  9", "10", "10", "  x"}));
    // The next tick pads the bare text to "  7", so the caption keeps its layout.
    neck.tabfret[3] = "7"; // a writer puts in a bare text
    rig.clock.advance(100);
    EXPECT_EQ(line->text(), " x 10   7 10 10   x");
    EXPECT_TRUE(neck.tmrTab().enabled());
}

// The first and last columns of a picture that hold anything but white, or nothing.
std::optional<std::pair<int, int>> inkColumns(const QImage& image)
{
    // For each column, the first non-white pixel sets `second` to that column, and `first` once.
    // The break then moves on to the next column. An all-white picture leaves `ink` empty.
    std::optional<std::pair<int, int>> ink;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                ink = std::pair(ink ? ink->first : x, x);
                break;
            }
    return ink;
}

// Each TAB text stands under its string's letter, whatever its length: around the letter's middle
// and nearer it than the neighbouring letters, and a text of other than one character moves no
// other. The caption stays the joined texts.
TEST_F(Neck, EveryTabTextStandsUnderItsLetter)
{
    TabLineLabel* line = neck.lblTab();
    // The letter for string s is Label(s+2). Each middle is taken relative to the TAB label's left
    // edge, so it is in the label's own pixel coordinates.
    PerString<double> middle; // of each letter, in the TAB line's pixels
    for (int s = 1; s <= kStrings; ++s) {
        const QLabel* letter = w.findChild<QLabel*>(QStringLiteral("Label%1").arg(s + 2));
        ASSERT_NE(letter, nullptr);
        middle[s] = letter->x() + letter->width() / 2.0 - line->x();
    }
    // Setting `tabfret` and advancing 100 ms lets the TAB timer repaint before the label is
    // grabbed.
    const auto shownWith = [&](const std::vector<std::string>& texts) {
        neck.tabfret = test::perString(texts);
        rig.clock.advance(100);
        return line->grab().toImage();
    };

    for (int s = 1; s <= kStrings; ++s) {
        // A string's column runs between the midpoints to its neighbours' letters. String 1's
        // column starts at the label's left edge, and the last string's column ends at its right
        // edge.
        const double from = s == 1 ? 0 : (middle[s - 1] + middle[s]) / 2;
        const double to = s == kStrings ? line->width() : (middle[s] + middle[s + 1]) / 2;
        // The texts include ones `tabText` never produces, such as signs, decimals and a 14-letter
        // string.
        for (const std::string text : {"x", "0", "7", "10", "20", "05", "21", "-1", "3.5", "+12", "abcdefghijklmn"}) {
            SCOPED_TRACE("string " + std::to_string(s) + ": " + text);
            // Every other string is left empty, so all the ink belongs to string s.
            std::vector<std::string> texts(kStrings);
            texts[static_cast<size_t>(s - 1)] = text;
            const auto ink = inkColumns(shownWith(texts));
            ASSERT_TRUE(ink.has_value());
            EXPECT_GE(ink->first, from);
            // `second` is the last inked column, inclusive, so adding 1 gives the exclusive end
            // that is compared with the column bound.
            EXPECT_LT(ink->second + 1, to);
            // The inked span must be centred within 2 pixels of the letter's middle.
            EXPECT_NEAR((ink->first + ink->second + 1) / 2.0, middle[s], 2.0);
        }
    }

    // Beside a text of another length, the others stand where they stand beside a one-character one.
    const QImage single = shownWith({"x", "5", "2", "0", "1", "3"});
    // Only the strip around string 2's column may differ. The +1 covers the pixel lost when the
    // right midpoint is truncated.
    const int leftOfTwo = static_cast<int>((middle[1] + middle[2]) / 2);
    const int rightOfTwo = static_cast<int>((middle[2] + middle[3]) / 2) + 1;
    for (const std::string text : {"10", "05", "21", "-1", "3.5", ""}) {
        SCOPED_TRACE(text);
        const QImage other = shownWith({"x", text, "2", "0", "1", "3"});
        EXPECT_EQ(other.copy(0, 0, leftOfTwo, other.height()), single.copy(0, 0, leftOfTwo, single.height()));
        EXPECT_EQ(other.copy(rightOfTwo, 0, other.width() - rightOfTwo, other.height()),
                  single.copy(rightOfTwo, 0, single.width() - rightOfTwo, single.height()));
        // The caption keeps the raw joined texts. Texts of other lengths are not padded, so ""
        // gives one more space before "2".
        EXPECT_EQ(line->text().toStdString(), " x " + text + "   2   0   1   3");
    }

    // A text too long for its column is cut short there; the tooltip says the whole line.
    shownWith({"x", "abcdefghijklmn", "2", "0", "1", "3"});
    // The tooltip carries the whole line only while some text is cut short; otherwise it is empty.
    EXPECT_EQ(line->toolTip(), " x abcdefghijklmn   2   0   1   3");
    shownWith({"x", "21", "2", "0", "1", "3"});
    EXPECT_EQ(line->toolTip(), "");
}

TEST_F(Neck, HelpersShowOneMarkerPerString)
{
    // Each helper sets only its own string's marker: a position for a fretted string, "x" for
    // muted, "o" for open.
    neck.showFretted(2, 7);
    neck.showMuted(3);
    neck.showOpen(1);
    EXPECT_EQ(shown(neck, 2), "6270");
    EXPECT_EQ(shown(neck, 3), "x");
    EXPECT_EQ(shown(neck, 1), "o");
}

} // namespace
} // namespace quorvel
