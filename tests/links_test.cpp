/*
 * Tests the web link labels and the picture button that opens a page. Each test builds a test::Rig
 * whose window sends addresses to rig.shell, which records them and returns the result code the
 * test sets; any dialog is recorded in rig.messages. The tests check which page each control opens
 * and in what order, the label colours before and after a click, the dialog for each result code,
 * and the spaced captions together with the width they need.
 */
#include "app/imagebuttons.h"
#include "app/weblinks.h"
#include "platform/imagecontrol.h"
#include "support/rig.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Link colour is read from the palette's WindowText role, which is what these tests compare
// against black and E0E0E0.
QColor textColour(QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// In these cases, 33 and 42 show nothing, 31 gets the file-association message naming the address,
// and 0, 2 and 32 get the general message with the code appended. The texts are compared exactly,
// spacing included.
TEST(WebLinks, ResultCodesAndTheirMessages)
{
    const QString title = "Quorvel Guitar Chord Dictionary";
    const std::string address = WebLinks::kHomePage;
    const std::vector<std::pair<int, QString>> cases = {
        {42, ""},
        {33, ""},
        {31, title + " could not find a file association for " + QString::fromStdString(address)
                 + " on your system. You should check that your browseris correctly installed and associated with"
                   " this type of file."},
        {2, title + " had a problem running your web browser.You should check that your browser is correctly"
                    " installed.(Error2)"},
        {32, title + " had a problem running your web browser.You should check that your browser is correctly"
                     " installed.(Error32)"},
        {0, title + " had a problem running your web browser.You should check that your browser is correctly"
                    " installed.(Error0)"},
    };
    for (const auto& [code, text] : cases) {
        // A fresh Rig for each code, so the list of opened addresses and the shown dialogs start
        // empty.
        test::Rig rig;
        rig.shell.result = code;
        auto* site = rig.window().links().lblLinktosite();
        QTest::mouseClick(site, Qt::LeftButton);
        EXPECT_EQ(rig.shell.opened, std::vector<std::string>{address}) << code;
        EXPECT_EQ(textColour(site), QColor(Qt::black)) << "black whether or not the page opened";
        if (text.isEmpty()) {
            EXPECT_TRUE(rig.messages.shown.empty()) << code;
            continue;
        }
        ASSERT_EQ(rig.messages.shown.size(), 1u) << code;
        EXPECT_EQ(rig.messages.shown[0].title, "Browser Unavailable");
        EXPECT_EQ(rig.messages.shown[0].text, text);
        EXPECT_EQ(rig.messages.shown[0].icon, MessageBoxes::Icon::Exclamation);
    }
}

TEST(WebLinks, EachLinkOpensItsPage)
{
    test::Rig rig;
    WebLinks& links = rig.window().links();
    // Before any click, both labels are E0E0E0; a click turns only the clicked label black.
    EXPECT_EQ(textColour(links.lblQuorvel()), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(textColour(links.lblLinktosite()), QColor(0xE0, 0xE0, 0xE0));

    QTest::mouseClick(links.lblQuorvel(), Qt::LeftButton);
    EXPECT_EQ(textColour(links.lblQuorvel()), QColor(Qt::black));
    EXPECT_EQ(textColour(links.lblLinktosite()), QColor(0xE0, 0xE0, 0xE0));

    // The picture button presses the hidden button after it is back in place; no colour changes.
    ImageControl* getmore = rig.window().buttons().image("imgGetmore");
    int topAtOpen = 0;
    // Records the picture's top at the moment the hidden button's click fires, to show the order
    // of the two steps.
    QObject::connect(links.cmdGetmore(), &QPushButton::clicked, [&] { topAtOpen = getmore->top(); });
    QTest::mouseClick(getmore, Qt::LeftButton);
    EXPECT_EQ(topAtOpen, 7680);
    EXPECT_EQ(textColour(links.lblLinktosite()), QColor(0xE0, 0xE0, 0xE0));
    QTest::mouseClick(links.lblQuorvel(), Qt::LeftButton);

    // Order matters: product page, effects page, then product page again from the second label
    // click.
    EXPECT_EQ(rig.shell.opened, (std::vector<std::string>{WebLinks::kProductPage, WebLinks::kEffectsPage,
                                                          WebLinks::kProductPage}));
    EXPECT_EQ(links.cmdGetmore()->objectName(), "cmdGetmore");
    EXPECT_TRUE(links.cmdGetmore()->isHidden());
}

TEST(WebLinks, Captions)
{
    // Every character is followed by a space, and the word gaps keep the widths shown here. The
    // host form drops the scheme and the trailing slash, then puts a space before each character,
    // so "www" becomes " w w w".
    EXPECT_EQ(WebLinks::spacedTitle("Quorvel Guitar Chord Dictionary"),
              "Q u o r v e l   G u i t a r  C h o r d  D i c t i o n a r y");
    EXPECT_EQ(WebLinks::spacedHost("https://www.brannix.example/"), " w w w . b r a n n i x . e x a m p l e");
    test::Rig rig;
    EXPECT_EQ(rig.window().links().lblQuorvel()->text(),
              "Q u o r v e l   G u i t a r  C h o r d  D i c t i o n a r y");
    QLabel* site = rig.window().links().lblLinktosite();
    EXPECT_EQ(site->text(), WebLinks::spacedHost(WebLinks::kHomePage));
    // The label must be at least as wide as its size hint, and no narrower than 139.
    EXPECT_GE(site->width(), site->sizeHint().width()) << "the host name is never cut";
    EXPECT_GE(site->width(), 139);
}

} // namespace
} // namespace quorvel
