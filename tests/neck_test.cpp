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

#include <QLabel>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::shown;

class Neck : public ::testing::Test {
protected:
    test::Rig rig;
    MainWindow& w = rig.window();
    NeckView& neck = w.neck();

    // Shows note files the way a lookup does: chart update first, then the neck.
    void show(const std::vector<std::string>& notefiles)
    {
        w.lists().notefile = test::perString(notefiles);
        w.chart().showchordchart();
        neck.showwholeneckchord();
    }
    std::vector<std::string> markers() { return test::shownMarkers(neck); }
};

TEST_F(Neck, MarkersTokensAndTabTextsOfAChord)
{
    struct Case {
        std::string what;
        std::vector<std::string> notefiles, markers, tokens, tabs;
    };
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
    for (const Case& c : cases) {
        show(c.notefiles);
        EXPECT_EQ(markers(), c.markers) << c.what;
        EXPECT_EQ(test::values(neck.lastnotefret), c.tokens) << c.what;
        EXPECT_EQ(test::values(neck.tabfret), c.tabs) << c.what;
    }
}

TEST_F(Neck, RedrawArmsTheChordLoaderAndFollowsTheChartFrets)
{
    w.sound().tmrLoadchord().setEnabled(false);
    w.chart().chartfret.fill(20); // as start-up leaves them
    neck.showwholeneckchord();
    EXPECT_TRUE(w.sound().tmrLoadchord().enabled());
    EXPECT_EQ(neck.tabfret, PerString<std::string>("20"));
}

TEST_F(Neck, MarkerPlacesAndPictures)
{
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
    EXPECT_EQ(neck::fretleft(1), 2235);
    EXPECT_EQ(neck::fretleft(10), 7815);
    EXPECT_EQ(neck::fretleft(15), 9870);
    EXPECT_EQ(neck::fretleft(20), 11475);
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
    EXPECT_EQ(neck::tabLine(test::perString<std::string>({" x", "10", "  9", "10", "10", "  x"})).size(), 19u);
    for (auto [fret, text] : std::vector<std::pair<int, std::string>>{{21, "x"}, {20, "20"}, {14, "14"}, {0, "0"}})
        EXPECT_EQ(neck::tabText(fret), text);
}

TEST_F(Neck, TabTimerPadsAndShowsTheLineEveryTenthOfASecond)
{
    QLabel* line = neck.lblTab();
    EXPECT_EQ(line->text(), " x   3   2   0   1   0");
    EXPECT_EQ(line->parentWidget(), w.picture1());
    show({"x.mp3", "2_10.mp3", "3_9.mp3", "4_10.mp3", "5_10.mp3", "x.mp3"});
    rig.clock.advance(99);
    EXPECT_EQ(line->text(), " x   3   2   0   1   0");
    rig.clock.advance(1);
    EXPECT_EQ(line->text(), " x 10   9 10 10   x");
    EXPECT_EQ(test::values(neck.tabfret), (std::vector<std::string>{" x", "10", "  9", "10", "10", "  x"}));
    neck.tabfret[3] = "7"; // a writer puts in a bare text
    rig.clock.advance(100);
    EXPECT_EQ(line->text(), " x 10   7 10 10   x");
    EXPECT_TRUE(neck.tmrTab().enabled());
}

TEST_F(Neck, HelpersShowOneMarkerPerString)
{
    neck.showFretted(2, 7);
    neck.showMuted(3);
    neck.showOpen(1);
    EXPECT_EQ(shown(neck, 2), "6270");
    EXPECT_EQ(shown(neck, 3), "x");
    EXPECT_EQ(shown(neck, 1), "o");
}

} // namespace
} // namespace quorvel
