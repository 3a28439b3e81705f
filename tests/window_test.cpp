#include "platform/imagecontrol.h"
#include "platform/twips.h"
#include "support/rig.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(MainWindowFrame, CaptionSizeBackgroundAndPicture)
{
    test::Rig rig;
    MainWindow& w = rig.window();
    EXPECT_EQ(w.objectName(), "Form1");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Quorvel\u00a9 Guitar Chord Dictionary :: by Brannix"));
    EXPECT_EQ(w.size(), QSize(818, 585));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(64, 0, 0));

    auto* picture = w.findChild<ImageControl*>("picture1");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->left(), 135);
    EXPECT_EQ(picture->top(), 75);
    EXPECT_EQ(picture->widthTwips(), 12015);
    EXPECT_EQ(picture->heightTwips(), 8595);
    EXPECT_EQ(picture->geometry(), QRect(9, 5, 801, 573));
}

} // namespace
} // namespace quorvel
