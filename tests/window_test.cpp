#include "platform/firstframe.h"
#include "platform/imagecontrol.h"
#include "platform/twips.h"
#include "support/rig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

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

// Counts the paints a widget receives.
struct Paints : QObject {
    explicit Paints(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;
};

TEST(FirstFrame, RunsOnceJustAfterTheWindowAndItsChildrenArePainted)
{
    QWidget window;
    window.resize(200, 100);
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 50, 50);
    child->setAutoFillBackground(true);
    Paints windowPaints(window), childPaints(*child);
    int runs = 0, childPaintsThen = -1;
    std::vector<int> order;
    afterFirstFrame(window, [&] {
        ++runs;
        childPaintsThen = childPaints.count;
        order.push_back(1);
    });
    afterFirstFrame(window, [&] { order.push_back(2); });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing happens before the window is shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 100 && runs == 0; ++i)
        QTest::qWait(5);
    EXPECT_EQ(runs, 1);
    EXPECT_GE(windowPaints.count, 1);
    EXPECT_GE(childPaintsThen, 1) << "the children were painted before it ran";
    EXPECT_EQ(order, (std::vector<int>{1, 2})) << "in the order they were asked for";

    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "later frames do not run it again";
    // One asked for after the first frame waits for the next.
    afterFirstFrame(window, [&] { order.push_back(3); });
    window.repaint();
    for (int i = 0; i < 100 && order.size() < 3; ++i)
        QTest::qWait(5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace quorvel
