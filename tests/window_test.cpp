/*
 * Tests that the main window keeps a fixed frame, and that afterFirstFrame callbacks run after the
 * first paint. The window is taken from test::Rig. The frame is checked directly for caption,
 * size, background and picture placement. Its size is then checked again after resize requests
 * made through both the QWindow and the widget. Two event filters watch paint events from outside
 * without consuming them: one counts paints, the other records the largest size involved in any
 * paint.
 */
#include "platform/firstframe.h"
#include "platform/imagecontrol.h"
#include "platform/twips.h"
#include "support/rig.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>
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
    // Equal minimum and maximum sizes mean the window cannot be resized by the user.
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
    // The expected pixel geometry is each twip value divided by 15, e.g. 12015 / 15 = 801 and 135
    // / 15 = 9.
    EXPECT_EQ(picture->geometry(), QRect(9, 5, 801, 573));
}

// Counts the paints a widget receives.
struct Paints : QObject {
    // The filter is only installed, never removed, so it has to be destroyed before the widget it
    // watches; the test declares it after its widget for that reason.
    explicit Paints(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false lets the paint reach the widget, so counting never changes what is
        // drawn.
        return false;
    }
    int count = 0;
};

std::string text(QSize size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

// The largest size the window, its paint and its backing store had at any paint.
struct PaintSizes : QObject {
    explicit PaintSizes(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // expandedTo takes the maximum of each dimension separately, so 818 x 585 then 30000 x
            // 80 gives 30000 x 585, which still fails the check.
            largest = largest.expandedTo(widget_.size()).expandedTo(static_cast<QPaintEvent*>(event)->rect().size());
            if (const QBackingStore* store = widget_.backingStore())
                largest = largest.expandedTo(store->size());
        }
        return false;
    }
    QSize largest;

private:
    QWidget& widget_;
};

TEST(MainWindowFrame, KeepsItsSizeWhateverTheWindowSystemIsAsked)
{
    test::Rig rig;
    MainWindow& w = rig.window();
    ASSERT_TRUE(rig.show());
    QWindow* window = w.windowHandle();
    ASSERT_NE(window, nullptr);
    // Installed after show, so only paints caused by the requests below are measured.
    PaintSizes paints(w);
    // As another X client does without a window manager, through the window system, and as
    // code of the program might.
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"the window system resizes", [&] { window->resize(30000, 30000); }},
        {"the window system moves and resizes", [&] { window->setGeometry(40, 30, 30000, 30000); }},
        {"the window system shrinks", [&] { window->resize(100, 80); }},
        {"the widget is resized", [&] { w.resize(30000, 30000); }},
        {"the widget's geometry is set", [&] { w.setGeometry(0, 0, 30000, 30000); }},
    };
    for (const auto& [what, request] : requests) {
        SCOPED_TRACE(what);
        request();
        // The window system answers through events; then one frame more is drawn.
        QCoreApplication::processEvents();
        // repaint paints synchronously, so the filter sees a frame at whatever size the window
        // settled on.
        w.repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(text(w.size()), "818 x 585");
        EXPECT_EQ(text(window->size()), "818 x 585");
        ASSERT_NE(w.backingStore(), nullptr);
        EXPECT_EQ(text(w.backingStore()->size()), "818 x 585");
        // largest never shrinks, so an oversized paint in one request also fails every later
        // request in the list.
        EXPECT_EQ(text(paints.largest), "818 x 585") << "the largest size painted at";
    }
}

TEST(FirstFrame, RunsOnceJustAfterTheWindowAndItsChildrenArePainted)
{
    QWidget window;
    window.resize(200, 100);
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 50, 50);
    child->setAutoFillBackground(true);
    Paints windowPaints(window), childPaints(*child);
    // The -1 makes the child-paint check fail if the callback never ran.
    int runs = 0, childPaintsThen = -1;
    std::vector<int> order;
    afterFirstFrame(window, [&] {
        ++runs;
        childPaintsThen = childPaints.count;
        order.push_back(1);
    });
    // Both callbacks are registered before show, so their relative order is the only thing that
    // can decide the sequence 1, 2.
    afterFirstFrame(window, [&] { order.push_back(2); });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing happens before the window is shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Polls for at most 100 × 5 ms, about half a second, and stops as soon as the first callback
    // has run.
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
