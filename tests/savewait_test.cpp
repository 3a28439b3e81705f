#include "custom/custommessages.h"
#include "custom/customchords.h"
#include "support/customcheck.h"
#include "support/inplacewriter.h"
#include "support/windowprocess.h"
#include "support/xclientmessage.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace quorvel {
namespace {

using V = std::vector<std::string>;
constexpr int kWaitMs = CustomChords::kSaveWaitMs;
constexpr int kRetryMs = CustomChords::kSaveRetryMs;

// A started window over a folder whose Cdata.dat holds "Mine", while another process holds the
// folder's lock as another window's save would.
struct Busy {
    explicit Busy(bool realTimers = false) : rig(test::Rig::Options{.load = false, .realTimers = realTimers})
    {
        test::writeCdata(rig, mine);
        rig.window().load();
        if (realTimers)
            EXPECT_TRUE(QTest::qWaitFor([this] { return custom.cdatacount() > 0; }, 20000));
        else
            rig.clock.advance(custom.tmrLoadC().interval());
    }
    // Opens the dialog, shown and active as the user has it, and runs `script` in it.
    void open(const std::function<void(QDialog&)>& script)
    {
        rig.dialogs.queue([this, script](QDialog& d) {
            dialog = &d;
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            script(d);
        });
        custom.cmdSavechord()->click();
        ASSERT_NE(dialog, nullptr);
    }
    // "Save Chord" with `name` typed; the dialog as it stood right after the press.
    void pressSave(const char* name)
    {
        open([name](QDialog& d) {
            d.findChild<QRadioButton*>("optCust")->setChecked(true);
            d.findChild<QLineEdit*>("Text1")->setText(name);
            d.findChild<QPushButton*>("cmdSave")->click();
        });
    }
    // A key pressed where the focus stands, as the user presses it.
    void key(Qt::Key k) const
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog, k);
    }
    // What the dialog shows: whether "Save Chord" may be pressed and whether the waiting line shows.
    std::pair<bool, bool> dialogState() const
    {
        return {dialog->findChild<QPushButton*>("cmdSave")->isEnabled(),
                dialog->findChild<QLabel*>("lblWaiting")->isVisible()};
    }
    std::vector<std::string> said() const
    {
        std::vector<std::string> out;
        for (const auto& shown : rig.messages.shown)
            out.push_back(shown.text.toStdString());
        return out;
    }

    const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
    test::Rig rig;
    CustomChords& custom = rig.window().custom();
    test::FolderLockHolder holder{rig.programDir()};
    QDialog* dialog = nullptr;
};

TEST(SaveWait, ASaveWaitsOnTheWindowsTimersAndEndsAsAsked)
{
    const std::string withNew = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0"), test::cdataLine("New", "x.3.2.0.1.0")});
    const std::string busyText = std::string(custom::kNotSavedText) + "\n\nAnother window is still saving to ";
    struct Case {
        const char* what;
        int waitedMs;     // on the window's clock, before the other save ends or the user acts
        bool letGo;       // the other save ends then
        bool cancel;      // or the user presses Cancel then
        V said;           // the start of each message
        bool shownAfter;  // the dialog is still open
        bool saved;
    };
    const std::vector<Case> cases = {
        {"the other save ends at once", kRetryMs, true, false, {std::string(custom::kSavedText)}, false, true},
        {"the other save ends after 4.99 s", kWaitMs - kRetryMs, true, false, {std::string(custom::kSavedText)}, false, true},
        {"the other save outlasts 5 s", kWaitMs, false, false, {busyText}, true, false},
        {"Cancel while waiting", 2000, false, true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Busy f;
        ASSERT_TRUE(f.holder.holds());
        ASSERT_NO_FATAL_FAILURE(f.pressSave("New"));
        EXPECT_TRUE(f.custom.saveWaiting());
        EXPECT_EQ(f.dialogState(), std::make_pair(false, true)) << "the dialog says it waits";
        EXPECT_FALSE(f.dialog->findChild<QLabel*>("Label1")->isVisible());
        EXPECT_EQ(f.dialog->findChild<QLabel*>("lblWaiting")->text(), "Waiting for another window to finish saving…");
        EXPECT_TRUE(f.said().empty());
        f.rig.clock.advance(c.waitedMs - kRetryMs);
        EXPECT_TRUE(f.said().empty());
        EXPECT_EQ(test::readCdata(f.rig), f.mine);
        if (c.letGo)
            f.holder.letGo();
        if (c.cancel)
            f.dialog->findChild<QPushButton*>("Command1")->click();
        f.rig.clock.advance(kRetryMs);

        ASSERT_EQ(f.said().size(), c.said.size()) << testing::PrintToString(f.said());
        for (std::size_t i = 0; i < c.said.size(); ++i)
            EXPECT_TRUE(f.said()[i].starts_with(c.said[i])) << f.said()[i];
        EXPECT_FALSE(f.custom.saveWaiting());
        EXPECT_EQ(f.dialog->isVisible(), c.shownAfter);
        EXPECT_EQ(f.dialogState(), std::make_pair(true, false));
        EXPECT_EQ(test::readCdata(f.rig), c.saved ? withNew : f.mine);
        EXPECT_EQ(test::rootEntries(f.rig, 74), (c.saved ? V{"-(custom)-", "Mine", "New"} : V{"-(custom)-", "Mine"}));
        const V enabled = f.rig.clock.enabledTimers();
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "tmrSavewait"), 0) << "nothing waits any more";

        // Once the other save has ended nothing stands in the way.
        f.holder.letGo();
        f.rig.messages.shown.clear();
        test::saveAs(f.rig, "Later");
        EXPECT_EQ(f.said(), V{std::string(custom::kSavedText)});
    }
}

// Another program rewriting Cdata.dat in place holds it open until it is done. The save looks
// again at each retry and goes through once the other program is done; still writing after 50 ms,
// the file kept changing: the save says so, writes nothing, and the file is as that program leaves
// it. The dialog stays as it is meanwhile: the wait is too short to tell.
TEST(SaveWait, ASaveLooksAgainWhileAnotherProgramWritesTheFile)
{
    constexpr int kChangingMs = CustomChords::kChangingWaitMs;
    const std::string changing = "Cdata.dat kept changing while it was read: another program is writing it, so the file "
                                 "is not rewritten. Your custom chord was not saved.";
    struct Case {
        const char* what;
        int doneMs;  // on the window's clock after the press, when the other program is done; -1: later
        bool cancel; // the user presses Cancel then instead
        V said;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"done by the first retry", kRetryMs, false, {std::string(custom::kSavedText)}, true},
        {"done by the last retry", kChangingMs - kRetryMs, false, {std::string(custom::kSavedText)}, true},
        {"still writing after 50 ms", -1, false, {changing}, false},
        {"Cancel while it writes", 2 * kRetryMs, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Busy f;
        f.holder.letGo();
        const std::string theirs = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0"), test::cdataLine("Theirs", "3.2.0.0.0.3")});
        const std::filesystem::path path = f.rig.programDir() / "Cdata.dat";
        test::InPlaceWriter other(path, theirs, theirs.size() / 2);
        ASSERT_TRUE(other.waitUntilOpenOrHeld());
        ASSERT_NO_FATAL_FAILURE(f.pressSave("New"));
        EXPECT_TRUE(f.custom.saveWaiting());
        EXPECT_EQ(f.dialogState(), std::make_pair(true, false));
        const int until = c.doneMs < 0 ? kChangingMs : c.doneMs;
        f.rig.clock.advance(until - kRetryMs);
        EXPECT_TRUE(f.said().empty());
        EXPECT_EQ(test::readCdata(f.rig), theirs.substr(0, theirs.size() / 2));
        if (c.doneMs >= 0 && !c.cancel)
            other.finish();
        if (c.cancel)
            f.dialog->findChild<QPushButton*>("Command1")->click();
        f.rig.clock.advance(kRetryMs);

        ASSERT_EQ(f.said().size(), c.said.size()) << testing::PrintToString(f.said());
        for (std::size_t i = 0; i < c.said.size(); ++i)
            EXPECT_EQ(f.said()[i], c.said[i]);
        if (!c.said.empty()) {
            EXPECT_EQ(f.rig.messages.shown[0].icon, c.saved ? MessageBoxes::Icon::None : MessageBoxes::Icon::Exclamation);
        }
        EXPECT_FALSE(f.custom.saveWaiting());
        EXPECT_EQ(f.dialog->isVisible(), !c.saved && !c.cancel);
        const V enabled = f.rig.clock.enabledTimers();
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "tmrSavewait"), 0) << "nothing waits any more";
        other.finish();
        EXPECT_TRUE(other.landed());
        const std::string withNew = theirs + test::cdataLine("New", "x.3.2.0.1.0") + "\r\n";
        EXPECT_EQ(test::readCdata(f.rig), c.saved ? withNew : theirs) << "as the other program left it";
        EXPECT_EQ(test::rootEntries(f.rig, 74), (c.saved ? V{"-(custom)-", "Mine", "Theirs", "New"} : V{"-(custom)-", "Mine"}));

        // The other program done, nothing stands in the way.
        f.rig.messages.shown.clear();
        test::saveAs(f.rig, "Later");
        EXPECT_EQ(f.said(), V{std::string(custom::kSavedText)});
    }
}

// The keyboard and the mouse during a wait held by another process: Return keeps waiting,
// wherever the focus stands and however "Save Chord" was pressed, and the save goes through once
// the other ends; Escape and the close box end the wait as Cancel does.
TEST(SaveWait, ReturnKeepsWaitingAndOnlyCancellingEndsTheWait)
{
    enum class Press { MouseOnSave, ReturnInNameBox, SpaceOnSave };
    struct Case {
        const char* what;
        Press press;
        std::function<void(Busy&)> during;
        bool cancelled;
    };
    const auto keys = [](std::vector<Qt::Key> ks) {
        return [ks](Busy& f) {
            for (Qt::Key k : ks)
                f.key(k);
        };
    };
    const std::vector<Case> cases = {
        {"Return after a click on Save Chord", Press::MouseOnSave, keys({Qt::Key_Return}), false},
        {"Return after Return in the name box", Press::ReturnInNameBox, keys({Qt::Key_Return}), false},
        {"Return after Tab to Save Chord and Space", Press::SpaceOnSave, keys({Qt::Key_Return}), false},
        {"Enter, Tab, Return, Backtab and Return", Press::MouseOnSave,
         keys({Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Backtab, Qt::Key_Return}), false},
        {"Escape", Press::MouseOnSave, keys({Qt::Key_Escape}), true},
        {"the close box", Press::ReturnInNameBox, [](Busy& f) { f.dialog->close(); }, true},
        {"Cancel clicked", Press::MouseOnSave,
         [](Busy& f) { QTest::mouseClick(f.dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Busy f;
        ASSERT_TRUE(f.holder.holds());
        ASSERT_NO_FATAL_FAILURE(f.open([&](QDialog& d) {
            auto* name = d.findChild<QLineEdit*>("Text1");
            QTest::mouseClick(name, Qt::LeftButton); // chooses "Custom:"
            QTest::keyClicks(name, "New");
            auto* save = d.findChild<QPushButton*>("cmdSave");
            switch (c.press) {
            case Press::MouseOnSave:
                QTest::mouseClick(save, Qt::LeftButton);
                break;
            case Press::ReturnInNameBox:
                QTest::keyClick(name, Qt::Key_Return);
                break;
            case Press::SpaceOnSave:
                QTest::keyClick(name, Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), save);
                QTest::keyClick(save, Qt::Key_Space);
                break;
            }
        }));
        ASSERT_TRUE(f.custom.saveWaiting());
        c.during(f);
        f.rig.clock.advance(kWaitMs / 2);
        EXPECT_EQ(f.custom.saveWaiting(), !c.cancelled);
        EXPECT_EQ(f.dialog->isVisible(), !c.cancelled);
        EXPECT_TRUE(f.said().empty());

        f.holder.letGo();
        f.rig.clock.advance(kRetryMs);
        EXPECT_EQ(f.said(), c.cancelled ? V{} : V{std::string(custom::kSavedText)});
        EXPECT_FALSE(f.dialog->isVisible());
        EXPECT_EQ(test::rootEntries(f.rig, 74), (c.cancelled ? V{"-(custom)-", "Mine"} : V{"-(custom)-", "Mine", "New"}));
    }
}

// A wait refused at 5 s leaves the focus where it stood at the press, so Return presses "Save
// Chord" again rather than Cancel.
TEST(SaveWait, AfterARefusedWaitReturnSavesAgain)
{
    for (const char* pressed : {"cmdSave", "Text1"}) {
        SCOPED_TRACE(pressed);
        Busy f;
        ASSERT_TRUE(f.holder.holds());
        QWidget* focus = nullptr;
        ASSERT_NO_FATAL_FAILURE(f.open([&](QDialog& d) {
            auto* name = d.findChild<QLineEdit*>("Text1");
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClicks(name, "New");
            focus = d.findChild<QWidget*>(pressed);
            if (focus == name)
                QTest::keyClick(name, Qt::Key_Return);
            else
                QTest::mouseClick(focus, Qt::LeftButton);
        }));
        f.rig.clock.advance(kWaitMs);
        ASSERT_EQ(f.said().size(), 1u);
        EXPECT_TRUE(f.dialog->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), focus);

        f.holder.letGo();
        f.rig.messages.shown.clear();
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.said(), V{std::string(custom::kSavedText)});
        EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "Mine", "New"}));
    }
}

// The save takes the name and the option at the press, so while it waits the name box and both
// options take no input, by mouse or keyboard: the name saved is the one the dialog shows.
TEST(SaveWait, TheNameAndTheOptionsHoldStillWhileASaveWaits)
{
    Busy f;
    ASSERT_TRUE(f.holder.holds());
    ASSERT_NO_FATAL_FAILURE(f.pressSave("ED1"));
    auto* name = f.dialog->findChild<QLineEdit*>("Text1");
    auto* optTab = f.dialog->findChild<QRadioButton*>("optTab");
    auto* optCust = f.dialog->findChild<QRadioButton*>("optCust");
    auto* tabname = f.dialog->findChild<QLabel*>("lblTabname");
    for (QWidget* input : std::initializer_list<QWidget*>{name, optTab, optCust, tabname})
        EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();

    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, "2");
    QTest::mouseClick(optTab, Qt::LeftButton);
    QTest::mouseClick(tabname, Qt::LeftButton);
    EXPECT_EQ(name->text(), "ED1");
    EXPECT_TRUE(optCust->isChecked());

    f.holder.letGo();
    f.rig.clock.advance(kRetryMs);
    EXPECT_EQ(f.said(), V{std::string(custom::kSavedText)});
    EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "Mine", "ED1"}));
    for (QWidget* input : std::initializer_list<QWidget*>{name, optTab, optCust, tabname})
        EXPECT_TRUE(input->isEnabled()) << input->objectName().toStdString();
}

// The wait is 5 s on the clock however late its retries come: on a loaded machine the 10 ms timer
// ticks late and drops ticks, and the save is refused at 5 s all the same, not after 500 ticks.
TEST(SaveWait, TheWaitIsFiveSecondsOfTimeHoweverLateTheTicksCome)
{
    const std::string busyText = std::string(custom::kNotSavedText) + "\n\nAnother window is still saving to ";
    for (int lateness : {15, 700}) {
        SCOPED_TRACE(lateness);
        Busy f;
        ASSERT_TRUE(f.holder.holds());
        f.rig.clock.setTickLateness(lateness);
        ASSERT_NO_FATAL_FAILURE(f.pressSave("New"));
        f.rig.clock.advance(kWaitMs - 1);
        EXPECT_TRUE(f.custom.saveWaiting());
        EXPECT_TRUE(f.said().empty());
        // The first retry at or after 5 s refuses.
        f.rig.clock.advance(kRetryMs + lateness);
        EXPECT_FALSE(f.custom.saveWaiting());
        ASSERT_EQ(f.said().size(), 1u);
        EXPECT_TRUE(f.said()[0].starts_with(busyText)) << f.said()[0];
        EXPECT_EQ(test::readCdata(f.rig), f.mine);
    }
}

// On the program's own timers: the event loop runs while the save waits, so a timer of the window
// fires meanwhile, here ending the other save, and the save then goes on.
TEST(SaveWait, TheWindowsTimersFireWhileASaveWaits)
{
    Busy f(true);
    ASSERT_TRUE(f.holder.holds());
    int ticks = 0;
    const std::unique_ptr<Timer> probe = f.rig.window().platform().timers->create("probe", 20, true);
    probe->onTick([&] {
        if (++ticks == 3)
            f.holder.letGo();
    });
    ASSERT_NO_FATAL_FAILURE(f.pressSave("New"));
    EXPECT_TRUE(f.said().empty()) << "the press returns at once";
    EXPECT_TRUE(f.custom.saveWaiting());
    EXPECT_EQ(test::readCdata(f.rig), f.mine);
    // Bounds a loop that never runs; the save ends as soon as the third tick has let the lock go.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.custom.saveWaiting(); }, 20000));
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(f.said(), V{std::string(custom::kSavedText)});
    EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "Mine", "New"}));
}

// Counts the closes a window gets, shown or not.
struct CloseCounter : QObject {
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        closes += event->type() == QEvent::Close;
        return false;
    }
};

// A close the window system asks for comes through the application's native event filters, as the
// X connection hands it on. Only a close of the main window while a save waits is taken from Qt
// (which would drop it, the save dialog being modal): the wait ends, nothing is written and the
// window closes. Everything else is left to Qt as before.
TEST(SaveWait, OnlyAWindowSystemCloseOfTheWindowWhileASaveWaitsIsTakenFromQt)
{
    constexpr WindowSystemCloseFilter::Atoms atoms = test::kTestCloseAtoms;
    enum class To { Window, SaveDialog };
    struct Case {
        const char* what;
        bool saveWaits;
        test::XClientMessage message; // its window is set by `to`
        To to;
        const char* eventType;
        bool taken;
    };
    const test::XClientMessage close{.type = atoms.wmProtocols, .data = {atoms.wmDeleteWindow}};
    auto with = [&close](auto change) {
        test::XClientMessage m = close;
        change(m);
        return m;
    };
    constexpr const char* xcb = "xcb_generic_event_t";
    const std::vector<Case> cases = {
        {"a window manager's close while a save waits", true, close, To::Window, xcb, true},
        {"the same close not marked as sent", true, with([](auto& m) { m.sent = false; }), To::Window, xcb, true},
        {"a close while no save waits", false, close, To::Window, xcb, false},
        {"the save dialog's own close box", true, close, To::SaveDialog, xcb, false},
        {"another protocol (WM_TAKE_FOCUS)", true, with([](auto& m) { m.data[0] = 303; }), To::Window, xcb, false},
        {"another client message", true, with([](auto& m) { m.type = 304; }), To::Window, xcb, false},
        {"a client message in bytes", true, with([](auto& m) { m.format = 8; }), To::Window, xcb, false},
        {"another kind of event (a key press)", true, with([](auto& m) { m.code = 2; }), To::Window, xcb, false},
        {"another platform's event", true, close, To::Window, "windows_generic_MSG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Busy f;
        ASSERT_TRUE(f.holder.holds());
        f.rig.window().watchWindowSystemClose(atoms);
        if (c.saveWaits) {
            ASSERT_NO_FATAL_FAILURE(f.pressSave("New"));
            ASSERT_TRUE(f.custom.saveWaiting());
        }
        CloseCounter counter;
        f.rig.window().installEventFilter(&counter);
        test::XClientMessage message = c.message;
        message.window = static_cast<std::uint32_t>(c.to == To::Window ? f.rig.window().winId() : f.dialog->winId());
        test::XClientMessage::Wire event = message.wire();
        qintptr result = 0;
        EXPECT_EQ(QAbstractEventDispatcher::instance()->filterNativeEvent(c.eventType, event.bytes.data(), &result), c.taken);

        EXPECT_EQ(counter.closes, c.taken ? 1 : 0);
        EXPECT_EQ(f.custom.saveWaiting(), c.saveWaits && !c.taken);
        const V enabled = f.rig.clock.enabledTimers();
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "tmrSavewait"), f.custom.saveWaiting() ? 1 : 0);
        // Whatever came, nothing is written while the other save holds the lock.
        f.rig.clock.advance(kWaitMs / 2);
        EXPECT_TRUE(f.said().empty());
        EXPECT_EQ(test::readCdata(f.rig), f.mine);
        f.rig.window().removeEventFilter(&counter);
    }
}

// The program in a process of its own: closed while its save waits, by itself or as the window
// system asks, it ends at once, while the other save still holds the lock, and leaves the file as
// it was and nothing beside it. Without a waiting save the window system's close is Qt's.
TEST(SaveWait, ACloseWhileASaveWaitsEndsTheProgramAndWritesNothing)
{
    enum class Close { Programmatic, WindowSystem };
    struct Case {
        const char* what;
        Close how;
        bool saveWaits;
    };
    const std::vector<Case> cases = {
        {"close() while a save waits", Close::Programmatic, true},
        {"the window manager's close while a save waits", Close::WindowSystem, true},
        {"the window manager's close while no save waits", Close::WindowSystem, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::filesystem::path programDir = dir.path().toStdString();
        const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
        std::ofstream(programDir / "Cdata.dat", std::ios::binary) << mine;
        test::WindowProcess window(programDir);
        ASSERT_EQ(window.startUp().entries, (V{"-(custom)-", "Mine"})) << window.errors();
        ASSERT_TRUE(window.show().answered) << window.errors();
        test::FolderLockHolder holder(programDir);
        ASSERT_TRUE(holder.holds());
        if (c.saveWaits) {
            const test::WindowProcess::Reply pressed = window.pressSaveAs("New");
            ASSERT_TRUE(pressed.answered) << window.errors();
            EXPECT_TRUE(pressed.saveWaits);
            EXPECT_TRUE(pressed.messages.empty());
        }
        if (c.how == Close::Programmatic) {
            EXPECT_TRUE(window.close()) << window.errors();
        } else {
            const test::WindowProcess::Reply asked = window.askClose();
            ASSERT_TRUE(asked.answered) << window.errors();
            EXPECT_EQ(asked.closeTaken, c.saveWaits);
            EXPECT_FALSE(asked.saveWaits) << "the wait ended";
            if (!c.saveWaits) {
                EXPECT_TRUE(window.notes().answered) << "the program runs on" << window.errors();
            }
            EXPECT_TRUE(c.saveWaits ? window.ended() : window.close()) << window.errors();
        }
        EXPECT_TRUE(holder.holds()) << "ended while the other save still held the lock";
        EXPECT_EQ(test::describeFolder(programDir), V{"Cdata.dat=file:" + mine});
    }
}

} // namespace
} // namespace quorvel
