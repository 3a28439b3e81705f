/*
 * Checks the picture controls that stand over the main window's command buttons: where each sits
 * in twips, whether it is visible, and which picture it shows. It also checks how a press moves a
 * picture down and a release moves it back, while the linked button's clicked signal fires once
 * per press and release. Last, it checks that the chord-chart picture and unknown button names do
 * nothing. Each test builds its own test::Rig, so every window starts from its initial layout.
 */
#include "app/imagebuttons.h"
#include "platform/controls.h"
#include "platform/imagecontrol.h"
#include "support/rig.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Each case gives the picture's left, top, width and height in twips, whether it is visible within
// its parent, and its resource path; the last four start hidden.
TEST(ImageButtons, PlacesPicturesAndVisibility)
{
    test::Rig rig;
    struct Case {
        const char* name;
        int left, top, width, height;
        bool visible;
        const char* picture;
    };
    const std::vector<Case> cases = {
        {"imgStrum", 3360, 5520, 900, 900, true, ":/images/strum.svg"},
        {"imgSave", 4305, 5520, 900, 900, true, ":/images/save.svg"},
        {"imgFromtab", 4665, 4215, 2115, 240, true, ":/images/fromtab.svg"},
        {"imgGetmore", 5205, 7680, 2010, 420, true, ":/images/getmore.svg"},
        {"imgChordchart", 5595, 6360, 1410, 330, true, ":/images/chordchart.svg"},
        {"imgAddtoprog", 1935, 8025, 900, 900, false, ":/images/addtoprog.svg"},
        {"imgProgressions", 4980, 6615, 2010, 300, false, ":/images/progressions.svg"},
        {"imgPlay", 45, 8010, 900, 900, false, ":/images/play.svg"},
        {"imgStop", 975, 8010, 900, 900, false, ":/images/stop.svg"},
    };
    for (const Case& c : cases) {
        ImageControl* img = rig.window().buttons().image(c.name);
        ASSERT_NE(img, nullptr) << c.name;
        EXPECT_EQ(img->left(), c.left) << c.name;
        EXPECT_EQ(img->top(), c.top) << c.name;
        EXPECT_EQ(img->widthTwips(), c.width) << c.name;
        EXPECT_EQ(img->heightTwips(), c.height) << c.name;
        // isVisibleTo(parent) looks at the widget's own visibility flag against its parent, so the
        // check holds even though the rig's window may never be shown on screen.
        EXPECT_EQ(img->isVisibleTo(img->parentWidget()), c.visible) << c.name;
        EXPECT_EQ(img->picture(), c.picture) << c.name;
    }
}

TEST(ImageButtons, TopWhileHeldAndAtThePressWithAnyMouseButton)
{
    struct Case {
        const char* image;
        const char* button;
        int down, up;
        int topAtPress; // where the picture rests while the button's action runs
    };
    // For each case, down is the top while the mouse is held and up is the top after release, 10
    // twips apart. For the last four, up differs from the placement in the first test, because
    // after the first click the picture rests where the button's action put it. Only play and stop
    // see the click while the picture is still down.
    const std::vector<Case> cases = {
        {"imgStrum", "cmdStrum", 5530, 5520, 5520},
        {"imgSave", "cmdSavechord", 5530, 5520, 5520},
        {"imgFromtab", "cmdTab", 4225, 4215, 4215},
        {"imgGetmore", "cmdGetmore", 7690, 7680, 7680},
        {"imgAddtoprog", "cmdAddtoP", 5860, 5850, 5850},
        {"imgProgressions", "cmdProgressions", 7030, 7020, 7020},
        {"imgPlay", "cmdPlay", 7525, 7515, 7525},
        {"imgStop", "cmdStopprog", 7525, 7515, 7525},
    };
    // The press behaviour must not depend on the mouse button. A new rig for each button keeps the
    // positions moved in the left-button pass from leaking into the right-button pass.
    for (Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton}) {
        test::Rig rig;
        MainWindow& w = rig.window();
        if (!w.findChild<QPushButton*>("cmdStrum")) // the sound engine's own button may not exist yet
            hiddenButton(&w, "cmdStrum");
        for (const Case& c : cases) {
            ImageControl* img = w.buttons().image(c.image);
            auto* button = w.findChild<QPushButton*>(c.button);
            ASSERT_NE(button, nullptr) << c.button;
            std::vector<int> topsAtPress;
            // The probe records where the picture stands each time the button's clicked signal
            // fires; two rounds must give exactly two entries, one click per press and release
            // pair.
            auto probe = QObject::connect(button, &QPushButton::clicked, [&] { topsAtPress.push_back(img->top()); });
            for (int round = 0; round < 2; ++round) { // the second press starts from the handlers' place
                QTest::mousePress(img, mouse);
                EXPECT_EQ(img->top(), c.down) << c.image;
                QTest::mouseRelease(img, mouse);
                EXPECT_EQ(img->top(), c.up) << c.image;
            }
            EXPECT_EQ(topsAtPress, (std::vector<int>{c.topAtPress, c.topAtPress})) << c.image;
            // The lambda captures img and topsAtPress by reference, and both go out of scope after
            // this case, so the connection is dropped before a later case can click the same
            // button.
            QObject::disconnect(probe);
        }
    }
}

// The chart picture must neither move nor fire cmdChordchart, and pressing a name with no button
// must return quietly.
TEST(ImageButtons, ChordChartPictureIsInertAndMissingButtonsAreNoPress)
{
    test::Rig rig;
    MainWindow& w = rig.window();
    ImageControl* chart = w.buttons().image("imgChordchart");
    int chordchartPresses = 0;
    QObject::connect(w.findChild<QPushButton*>("cmdChordchart"), &QPushButton::clicked, [&] { ++chordchartPresses; });
    QTest::mouseClick(chart, Qt::LeftButton);
    EXPECT_EQ(chart->top(), 6360);
    EXPECT_EQ(chordchartPresses, 0);
    // No expectation follows; the check is that the call returns without a crash.
    w.buttons().press("cmdNoSuchButton");
}

} // namespace
} // namespace quorvel
