/*
 * Tests, with GoogleTest and QtTest, the two modal dialogs of the custom chord feature: saving the
 * chord on the neck to Cdata.dat, and building a chord from six TAB texts. Most tests build a
 * Started fixture, a rig whose program folder holds one saved chord and which has been started up.
 * A dialog is driven by queuing a script on the rig before clicking the hidden button that opens
 * it, so the script acts on the shown dialog. Results are read from the messages the rig records,
 * the root list entries, the bytes of Cdata.dat, and the sound, neck and chart state. Save
 * failures come from CdataFile's fault hook, a real file size limit, or a child window process run
 * as an unprivileged user.
 */
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "custom/cdatafile.h"
#include "custom/custommessages.h"
#include "custom/customchords.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "platform/twips.h"
#include "sound/soundengine.h"
#include "support/customcheck.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/soundcheck.h"
#include "support/windowprocess.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace quorvel {
namespace {

using V = std::vector<std::string>;

// Looks up a named child widget of type T. A missing widget is a non-fatal failure carrying its
// name, so the test goes on and gets whatever findChild returned.
template <class T>
T* child(QDialog& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Presses the named button through QPushButton::click, which emits clicked as a press does but
// without mouse events.
void click(QDialog& dialog, const char* button)
{
    child<QPushButton>(dialog, button)->click();
}

// A program folder holding one saved chord, "MyChord", started; C major is on the neck.
struct Started {
    // The file is written before startUp so that start-up reads it. The audio and chart logs are
    // cleared afterwards, so tests see only what they trigger.
    Started()
    {
        test::writeCdata(rig, test::cdataBytes({test::cdataLine("MyChord", "0.2.2.1.0.0")}));
        test::startUp(rig);
        rig.audio.clearLog();
        rig.chartLog().clear();
    }
    // Opens a dialog through its hidden button; the script sees it shown, as the user does.
    void open(QPushButton* button, std::function<void(QDialog&)> script)
    {
        rig.dialogs.queue([script = std::move(script)](QDialog& dialog) {
            dialog.show();
            script(dialog);
        });
        // The click comes after queuing because the dialog is modal: the script has to be waiting
        // when the dialog opens.
        button->click();
    }
    // Every later save fails at `step` as a real fault there would.
    void failAt(custom::CdataFile::Step step, std::string reason)
    {
        // The hook is asked at each step of a save. It returns the reason only at the chosen step
        // and nullopt elsewhere, so the other steps go through. It replaces any earlier hook, and
        // setFaultHook({}) removes it.
        custom.cdataFile().setFaultHook([step, reason](custom::CdataFile::Step at) -> std::optional<std::string> {
            return at == step ? std::optional<std::string>(reason) : std::nullopt;
        });
    }
    // "Save Chord" under "Custom:" with `name` typed; whether the dialog was still open after it.
    bool saveCustom(const char* name)
    {
        // This is captured by reference and set by the script while the dialog is still up, before
        // saveCustom returns it.
        bool shownAfter = false;
        open(custom.cmdSavechord(), [&](QDialog& d) {
            child<QRadioButton>(d, "optCust")->setChecked(true);
            child<QLineEdit>(d, "Text1")->setText(name);
            click(d, "cmdSave");
            shownAfter = d.isVisible();
        });
        return shownAfter;
    }
    // Flattens the recorded message boxes into title and text pairs of std::string so they compare
    // directly. Icons are left out; tests read them from rig.messages.shown.
    std::vector<std::pair<std::string, std::string>> messages() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& m : rig.messages.shown)
            out.emplace_back(m.title.toStdString(), m.text.toStdString());
        return out;
    }

    // load = false leaves the loading to startUp in the constructor. Members are built in
    // declaration order, so rig must come before the references w and custom, which are taken from
    // it.
    test::Rig rig{test::Rig::Options{.load = false}};
    MainWindow& w = rig.window();
    CustomChords& custom = w.custom();
};

// A dialog form: its name, caption, modality and size in twips.
void expectForm(QDialog& d, const char* name, const char* caption, int width, int height)
{
    // Width and height are given in twips and turned into pixels by twipsToPixels, as the geometry
    // checks below do with twipsRect.
    EXPECT_EQ(d.objectName(), name);
    EXPECT_EQ(d.windowTitle(), caption);
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.size(), QSize(twipsToPixels(width), twipsToPixels(height)));
}

// --- Save custom chord ------------------------------------------------------------------------------

TEST(SaveDialog, LayoutAndFirstOpening)
{
    // C major is on the neck, so the label shows x.3.2.0.1.0. On first opening the TAB option is
    // chosen and the box is empty.
    Started f;
    f.open(f.custom.cmdSavechord(), [](QDialog& d) {
        expectForm(d, "frmSavechord", "Save custom chord", 3660, 1860);
        EXPECT_EQ(child<QLabel>(d, "Label1")->text(), "Please name this chord:");
        EXPECT_EQ(child<QLabel>(d, "lblTabname")->text(), "x.3.2.0.1.0");
        // Plain text format keeps a name holding markup from being rendered as rich text.
        EXPECT_EQ(child<QLabel>(d, "lblTabname")->textFormat(), Qt::PlainText);
        EXPECT_EQ(child<QLabel>(d, "lblTabname")->geometry(), twipsRect(1725, 600, 1725, 255));
        EXPECT_EQ(child<QRadioButton>(d, "optTab")->text(), "TAB name:");
        EXPECT_TRUE(child<QRadioButton>(d, "optTab")->isChecked());
        EXPECT_EQ(child<QRadioButton>(d, "optCust")->text(), "Custom:");
        EXPECT_FALSE(child<QRadioButton>(d, "optCust")->isChecked());
        EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), "");
        EXPECT_EQ(child<QLineEdit>(d, "Text1")->geometry(), twipsRect(1680, 960, 1575, 285));
        EXPECT_EQ(child<QPushButton>(d, "cmdSave")->text(), "Save Chord");
        EXPECT_EQ(child<QPushButton>(d, "cmdSave")->geometry(), twipsRect(480, 1440, 1335, 315));
        EXPECT_EQ(child<QPushButton>(d, "Command1")->text(), "Cancel");
        EXPECT_EQ(child<QPushButton>(d, "Command1")->geometry(), twipsRect(1920, 1440, 1335, 315));
    });
    // Only the save dialog was run, and opening it showed no message.
    EXPECT_EQ(f.rig.dialogs.ran, V{"frmSavechord"});
    EXPECT_TRUE(f.messages().empty());
}

TEST(SaveDialog, MessagesAndOutcomes)
{
    using custom::kControlCharacterText, custom::kEnterNameText, custom::kNameExistsText, custom::kNameTooLongText,
        custom::kSavedText;
    // One row per input. Every row expects exactly one message titled "Save Chord".
    struct Case {
        std::string what;
        bool customName;
        QString typed;
        std::string_view message;
        std::string saved; // the new entry and row name; "" when nothing is saved
    };
    // With the TAB option the typed text is ignored. Custom names lose every blank, so " Open  G "
    // becomes "OpenG", and are then compared case-sensitively with the stored rows. "My Chord"
    // becomes "MyChord" and is refused, "mychord" is saved, and the separator row counts as a
    // stored name. Eighteen characters pass and nineteen are refused. Non-ASCII text and markup
    // are kept once blanks are dropped: "Café ü <b>" becomes "Caféü<b>".
    const std::vector<Case> cases = {
        {"TAB name", false, "", kSavedText, "x.3.2.0.1.0"},
        {"TAB name whatever is typed", false, "MyChord", kSavedText, "x.3.2.0.1.0"},
        {"empty", true, "", kEnterNameText, ""},
        {"blanks only", true, "   ", kEnterNameText, ""},
        {"stored name", true, "MyChord", kNameExistsText, ""},
        {"stored name with a blank", true, "My Chord", kNameExistsText, ""},
        {"the separator", true, "-(custom)-", kNameExistsText, ""},
        {"other case", true, "mychord", kSavedText, "mychord"},
        {"blanks are dropped", true, " Open  G ", kSavedText, "OpenG"},
        {"a chord label", true, "C", kSavedText, "C"},
        {"not ASCII", true, "Café ü <b>", kSavedText, "Caféü<b>"},
        {"eighteen characters", true, "abcdefghijklmnopqr", kSavedText, "abcdefghijklmnopqr"},
        {"nineteen characters", true, "abcdefghijklmnopqrs", kNameTooLongText, ""},
        {"a tab character", true, "Tab\there", kControlCharacterText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case, so each case starts from the separator row plus "MyChord".
        Started f;
        // The file bytes before the press, to show that a refusal leaves the file alone.
        const std::string before = test::readCdata(f.rig);
        bool shownAfter = false;
        f.open(f.custom.cmdSavechord(), [&](QDialog& d) {
            child<QRadioButton>(d, c.customName ? "optCust" : "optTab")->setChecked(true);
            child<QLineEdit>(d, "Text1")->setText(c.typed);
            click(d, "cmdSave");
            shownAfter = d.isVisible();
        });
        ASSERT_EQ(f.rig.messages.shown.size(), 1u);
        EXPECT_EQ(f.messages()[0], std::make_pair(std::string("Save Chord"), std::string(c.message)));
        const bool saved = !c.saved.empty();
        // Saved, enter-a-name and name-exists messages carry no icon. Too-long and
        // control-character messages carry the exclamation icon.
        const bool usual = c.message == kSavedText || c.message == kEnterNameText || c.message == kNameExistsText;
        EXPECT_EQ(f.rig.messages.shown[0].icon, usual ? MessageBoxes::Icon::None : MessageBoxes::Icon::Exclamation);
        EXPECT_EQ(shownAfter, !saved) << "a refused name keeps the dialog open";
        if (saved) {
            // Entries from position 74 of the root list on, where the separator and the custom
            // chords are listed.
            EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "MyChord", c.saved}));
            // cdatacount includes the separator row: 2 before a save and 3 after it, with the new
            // chord as row 3.
            EXPECT_EQ(f.custom.cdatacount(), 3);
            const custom::customchord added{c.saved, test::perString<std::string>({"x", "3", "2", "0", "1", "0"})};
            EXPECT_EQ(f.custom.cdata().row(3), added);
            // Loading the file again gives the same table as the one in memory.
            EXPECT_EQ(custom::CdataFile(f.rig.programDir()).load(), f.custom.cdata()) << "the file holds the table";
        } else {
            EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "MyChord"}));
            EXPECT_EQ(f.custom.cdatacount(), 2);
            EXPECT_EQ(test::readCdata(f.rig), before);
        }
    }
}

// TAB names are not checked against stored names. Saving the same chord twice lists it twice and
// leaves four rows, separator included.
TEST(SaveDialog, TheSameChordTwiceUnderItsTabNameGivesTwoEntries)
{
    Started f;
    for (int round = 0; round < 2; ++round)
        f.open(f.custom.cmdSavechord(), [](QDialog& d) { click(d, "cmdSave"); });
    // The save dialog runs again each round. With the TAB option still chosen, each press saves
    // x.3.2.0.1.0 again.
    EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "MyChord", "x.3.2.0.1.0", "x.3.2.0.1.0"}));
    EXPECT_EQ(custom::CdataFile(f.rig.programDir()).load().cdatacount(), 4);
}

// Typing in the box leaves the TAB option chosen. A mouse click on the box chooses Custom, and a
// click on the TAB label chooses TAB again.
TEST(SaveDialog, ClicksChooseTheOptionTypingDoesNot)
{
    Started f;
    f.open(f.custom.cmdSavechord(), [](QDialog& d) {
        auto* optTab = child<QRadioButton>(d, "optTab");
        auto* optCust = child<QRadioButton>(d, "optCust");
        auto* text1 = child<QLineEdit>(d, "Text1");
        QTest::keyClicks(text1, "typed");
        EXPECT_TRUE(optTab->isChecked());
        QTest::mouseClick(text1, Qt::LeftButton);
        EXPECT_TRUE(optCust->isChecked());
        QTest::mouseClick(child<QLabel>(d, "lblTabname"), Qt::LeftButton);
        EXPECT_TRUE(optTab->isChecked());
        EXPECT_FALSE(optCust->isChecked());
        // The box takes 18 characters, counted as characters, not as UTF-16 units.
        text1->clear();
        QTest::keyClicks(text1, "abcdefghijklmnopqrstuvwxyz");
        EXPECT_EQ(text1->text(), "abcdefghijklmnopqr");
        text1->clear();
        // U+1F3B8 is one character but two UTF-16 units. After 19 inserts the text holds 18 code
        // points, which is 36 UTF-16 units.
        const QString guitar = QString::fromUcs4(U"\U0001F3B8");
        for (int i = 0; i < 19; ++i)
            text1->insert(guitar);
        EXPECT_EQ(text1->text().toUcs4().size(), 18);
        // Cancel closes the dialog without a message.
        click(d, "Command1");
    });
    EXPECT_TRUE(f.messages().empty());
}

TEST(SaveDialog, CancelAndTheCloseBoxSaveNothingAndKeepTheInput)
{
    // Runs once for the Cancel button and once for the window's close box.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        Started f;
        const std::string before = test::readCdata(f.rig);
        bool shownAfter = true;
        f.open(f.custom.cmdSavechord(), [&](QDialog& d) {
            // Clicking the box first chooses Custom, so the second opening can check that this
            // choice is kept.
            QTest::mouseClick(child<QLineEdit>(d, "Text1"), Qt::LeftButton);
            QTest::keyClicks(child<QLineEdit>(d, "Text1"), "Kept");
            if (closeBox)
                d.close();
            else
                click(d, "Command1");
            shownAfter = d.isVisible();
        });
        EXPECT_FALSE(shownAfter);
        EXPECT_TRUE(f.messages().empty());
        EXPECT_EQ(f.custom.cdatacount(), 2);
        EXPECT_EQ(test::readCdata(f.rig), before);

        // Another chord goes on the neck between the two openings. The label must follow the neck,
        // while the typed text and the chosen option stay.
        f.w.lists().selectRoot(2); // D major: x.x.0.2.3.2
        f.open(f.custom.cmdSavechord(), [](QDialog& d) {
            EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), "Kept");
            EXPECT_TRUE(child<QRadioButton>(d, "optCust")->isChecked());
            EXPECT_EQ(child<QLabel>(d, "lblTabname")->text(), "x.x.0.2.3.2");
            click(d, "cmdSave");
        });
        // Position 76 comes after the separator at 74 and "MyChord" at 75, so it holds the one new
        // entry.
        EXPECT_EQ(test::rootEntries(f.rig, 76), V{"Kept"});
    }
}

TEST(SaveDialog, AFailedWriteChangesNothingAndKeepsTheDialogOpen)
{
    using Step = custom::CdataFile::Step;
    // The fault is placed at each of these three steps in turn, each time with a fresh fixture.
    for (Step step : {Step::Open, Step::Write, Step::Commit}) {
        SCOPED_TRACE(static_cast<int>(step));
        Started f;
        const std::string before = test::readCdata(f.rig);
        f.failAt(step, "Read-only file system");
        // true means the dialog was still open after the failed press.
        EXPECT_TRUE(f.saveCustom("New"));
        ASSERT_EQ(f.rig.messages.shown.size(), 1u);
        EXPECT_EQ(f.messages()[0].first, "Save Chord");
        // The message starts with the not-saved text and carries the reason the hook gave.
        EXPECT_TRUE(f.messages()[0].second.starts_with(custom::kNotSavedText)) << f.messages()[0].second;
        EXPECT_NE(f.messages()[0].second.find("Read-only file system"), std::string::npos);
        EXPECT_EQ(f.rig.messages.shown[0].icon, MessageBoxes::Icon::Exclamation);
        EXPECT_EQ(test::readCdata(f.rig), before);
        EXPECT_EQ(f.custom.cdatacount(), 2);
        EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "MyChord"}));

        // Once the fault is gone, the same press saves.
        f.custom.cdataFile().setFaultHook({});
        // The dialog kept "New" and the Custom option from the failed try, so pressing Save alone
        // is enough.
        f.open(f.custom.cmdSavechord(), [](QDialog& d) { click(d, "cmdSave"); });
        EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "MyChord", "New"}));
    }
}

TEST(SaveDialog, ARealFailingWriteKeepsTheOldFileByteForByte)
{
    // Builds file bytes holding `count` chords named c1, c2 and so on, each x.3.2.0.1.0.
    const auto chords = [](int count) {
        std::vector<std::string> lines;
        for (int i = 1; i <= count; ++i)
            lines.push_back(test::cdataLine("c" + std::to_string(i), "x.3.2.0.1.0"));
        return test::cdataBytes(lines);
    };
    const std::string small = chords(1);
    const std::string large = chords(180); // larger than the 16 KB that a buffered writer holds back
    ASSERT_GT(large.size(), 16u * 1024);
    struct Case {
        const char* what;
        std::string old;
        rlim_t limit; // bytes a file may grow to
    };
    // A limit of 0 stops the very first byte. 150 cuts the small file partway. The last case lets
    // the first 16 KB of the large file through, so the failure comes after data has already been
    // written out.
    const std::vector<Case> cases = {
        {"nothing may be written", small, 0},
        {"the limit falls mid-file", small, 150},
        {"a large file, nothing may be written", large, 0},
        {"a large file, the limit falls past 16 KB", large, large.size() + 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No fixture here: each case needs its own starting file.
        test::Rig rig(test::Rig::Options{.load = false});
        test::writeCdata(rig, c.old);
        test::startUp(rig);
        const std::vector<std::string> listed = test::rootEntries(rig, 74);
        // The folder listing before the save, to show that no temporary file stays behind.
        const std::vector<std::string> folder = test::describeFolder(rig.programDir());
        {
            // The limit holds only inside this block; leaving the block lifts it before the second
            // save.
            const test::FileSizeLimit limit(c.limit);
            test::saveAs(rig, "New");
        }
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        const std::string text = rig.messages.shown[0].text.toStdString();
        EXPECT_EQ(rig.messages.shown[0].title, "Save Chord");
        EXPECT_TRUE(text.starts_with(custom::kNotSavedText)) << text;
        // "File too large" is the system's text for a write past the size limit.
        EXPECT_NE(text.find("File too large"), std::string::npos) << text;
        EXPECT_EQ(test::readCdata(rig), c.old);
        EXPECT_EQ(test::describeFolder(rig.programDir()), folder) << "no file left behind";
        EXPECT_EQ(test::rootEntries(rig, 74), listed);
        // The in-memory table still has one row per listed entry, separator included.
        EXPECT_EQ(rig.window().custom().cdatacount(), static_cast<int>(listed.size()));

        // Without the limit the same press saves.
        test::saveAs(rig, "New");
        EXPECT_EQ(rig.messages.shown.back().text.toStdString(), custom::kSavedText);
        // The old bytes stay as they were, with the new record and its CRLF added at the end.
        EXPECT_EQ(test::readCdata(rig), c.old + test::cdataLine("New", "x.3.2.0.1.0") + "\r\n");
    }
}

// A window run as nobody over `programDir`, whose Cdata.dat holds the one chord "Mine", is asked to
// save "New": it says one thing under "Save Chord", put in `said`, and lists the chords as before.
void saveRefusedToNobody(const std::filesystem::path& programDir, std::string& said)
{
    // Runs the window as a separate process as an unprivileged user, so permission checks apply
    // even when the tests run as root. Its ASSERTs only end this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    test::WindowProcess window(programDir, test::WindowProcess::User::Unprivileged);
    ASSERT_EQ(window.startUp().entries, (V{"-(custom)-", "Mine"})) << window.errors();
    const test::WindowProcess::Reply reply = window.saveAs("New");
    ASSERT_TRUE(reply.answered) << window.errors();
    ASSERT_EQ(reply.messages.size(), 1u);
    EXPECT_EQ(reply.messages[0].first, "Save Chord");
    said = reply.messages[0].second;
    EXPECT_EQ(reply.entries, (V{"-(custom)-", "Mine"}));
}

// The rename that replaces the file needs only the folder; the file must be one the user could
// write in place. Root may write anything, so as root the window runs as nobody.
TEST(SaveDialog, AFileTheUserMayNotWriteIsNotReplaced)
{
    // Root bypasses permission checks, so when root the test hands the folder to nobody and the
    // child runs as nobody.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool rootOnly;   // another user's file can only be made by root
        uid_t fileOwner; // for root: nobody owns the folder; the file is nobody's or root's
        std::filesystem::perms fileMode;
    };
    using P = std::filesystem::perms;
    // In both cases the folder itself is writable by the child, so a rename could replace the
    // file, yet the save must refuse. The first file is read-only and the child's own; the second
    // is root's and writable only by its owner.
    const std::vector<Case> cases = {
        {"read-only, the user's own", false, test::kNobody, P::owner_read | P::group_read | P::others_read},
        {"another user's, in the user's folder", true, 0, P::owner_read | P::owner_write | P::group_read | P::others_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Making a file owned by another user needs chown by root, so that case is skipped
        // otherwise.
        if (c.rootOnly && !root)
            continue;
        // Each case gets its own temporary folder, removed at the end of the iteration.
        QTemporaryDir dir;
        const std::filesystem::path programDir = dir.path().toStdString();
        const std::filesystem::path cdata = programDir / "Cdata.dat";
        const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
        std::ofstream(cdata, std::ios::binary) << mine;
        std::filesystem::permissions(cdata, c.fileMode);
        // When not root, chown is skipped, the file stays the runner's own, and fileOwner goes
        // unused.
        if (root) {
            ASSERT_EQ(::chown(programDir.c_str(), test::kNobody, test::kNobody), 0);
            ASSERT_EQ(::chown(cdata.c_str(), c.fileOwner, c.fileOwner), 0);
        }
        // The inode, owner and mode before the save. An unchanged inode afterwards shows the file
        // was not swapped for a new one by a rename.
        struct stat before {};
        ASSERT_EQ(::stat(cdata.c_str(), &before), 0);
        std::string said;
        ASSERT_NO_FATAL_FAILURE(saveRefusedToNobody(programDir, said));
        // The message names the full path of the file and the system's reason.
        EXPECT_EQ(said, std::string(custom::kNotSavedText) + "\n\n" + cdata.string() +
                            " may not be written by this user (Permission denied), so it is not replaced.");
        EXPECT_EQ(test::describeFolder(programDir), V{"Cdata.dat=file:" + mine}) << "the file is as it was";
        struct stat after {};
        ASSERT_EQ(::stat(cdata.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// The file may be written, but its folder takes no new file: the save fails where it creates the
// new file, and nothing changes.
TEST(SaveDialog, AFolderTheUserMayNotAddToRefusesTheSaveAndKeepsTheFile)
{
    const bool root = ::geteuid() == 0;
    QTemporaryDir dir;
    const std::filesystem::path programDir = dir.path().toStdString();
    const std::filesystem::path cdata = programDir / "Cdata.dat";
    const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
    std::ofstream(cdata, std::ios::binary) << mine;
    using P = std::filesystem::perms;
    // Read and search rights for everyone but write rights for no one, so no new file can be
    // created in the folder.
    const P readOnlyFolder = P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read | P::others_exec;
    // As root the folder also keeps owner write, but it is root's own. The child runs as nobody
    // and falls under "others", which has no write right.
    std::filesystem::permissions(programDir, root ? readOnlyFolder | P::owner_write : readOnlyFolder);
    if (root) { // root's folder, nobody's file: the child runs as nobody
        ASSERT_EQ(::chown(cdata.c_str(), test::kNobody, test::kNobody), 0);
    }
    std::string said;
    ASSERT_NO_FATAL_FAILURE(saveRefusedToNobody(programDir, said));
    EXPECT_EQ(said, std::string(custom::kNotSavedText) + "\n\nCould not create a new Cdata.dat in " + programDir.string() +
                        ": Permission denied. Cdata.dat is unchanged.");
    // Owner rights come back before the check, so the folder can be listed and the temporary
    // folder can remove its contents.
    std::filesystem::permissions(programDir, P::owner_all);
    EXPECT_EQ(test::describeFolder(programDir), V{"Cdata.dat=file:" + mine}) << "the file is as it was";
}

TEST(SaveDialog, AFolderThatCannotBeSyncedIsReportedAndTheChordListed)
{
    Started f;
    // Only the last step fails, after the new file has already replaced the old one.
    f.failAt(custom::CdataFile::Step::SyncFolder, "Input/output error");
    const bool shownAfter = f.saveCustom("New");
    ASSERT_EQ(f.rig.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages()[0].first, "Save Chord");
    EXPECT_TRUE(f.messages()[0].second.starts_with("Your custom chord was written to Cdata.dat, but it may be lost"))
        << f.messages()[0].second;
    EXPECT_NE(f.messages()[0].second.find("could not be synced: Input/output error."), std::string::npos);
    EXPECT_EQ(f.rig.messages.shown[0].icon, MessageBoxes::Icon::Exclamation);
    // The chord is in the file, so the dialog closes and the chord is listed despite the warning.
    EXPECT_FALSE(shownAfter) << "the file holds the chord";
    EXPECT_EQ(test::rootEntries(f.rig, 74), (V{"-(custom)-", "MyChord", "New"}));
    EXPECT_EQ(test::readCdata(f.rig), test::cdataBytes({test::cdataLine("MyChord", "0.2.2.1.0.0"), test::cdataLine("New", "x.3.2.0.1.0")}));
}

TEST(SaveDialog, AFullTableRefusesTheSave)
{
    test::Rig rig(test::Rig::Options{.load = false});
    std::vector<std::string> lines;
    // 199 chords plus the separator row fill the table, which the root list shows as 74 + 200
    // entries.
    for (int i = 1; i <= 199; ++i)
        lines.push_back(test::cdataLine("c" + std::to_string(i), "0.0.0.0.0.0"));
    test::writeCdata(rig, test::cdataBytes(lines));
    test::startUp(rig);
    const std::string before = test::readCdata(rig);
    // The script only presses Save, saving under the TAB name.
    rig.dialogs.queue([](QDialog& d) { click(d, "cmdSave"); });
    rig.window().custom().cmdSavechord()->click();
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].title, "Save Chord");
    EXPECT_EQ(rig.messages.shown[0].text.toStdString(), custom::kTableFullText);
    EXPECT_EQ(rig.window().lists().lstRoot()->count(), 74 + 200);
    EXPECT_EQ(test::readCdata(rig), before);
}

// load() has been called, but the start-up loader has not run, so the table was never read. The
// save is refused, the file keeps its bytes, and no custom entries are listed.
TEST(SaveDialog, NoSaveBeforeTheFileWasRead)
{
    test::Rig rig(test::Rig::Options{.load = false});
    const std::string file = test::cdataBytes({test::cdataLine("Precious", "0.2.2.1.0.0")});
    test::writeCdata(rig, file);
    rig.window().load(); // the start-up loader has not ticked yet
    rig.dialogs.queue([](QDialog& d) { click(d, "cmdSave"); });
    rig.window().custom().cmdSavechord()->click();
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text.toStdString(), custom::kFileNotReadText);
    EXPECT_EQ(test::readCdata(rig), file);
    EXPECT_EQ(rig.window().lists().lstRoot()->count(), 74);
}

// --- Placement ----------------------------------------------------------------------------------------

TEST(CustomDialogs, OpenBesideTheWindowAndInsideTheScreen)
{
    struct Case {
        const char* dialog;
        // Pointer to the CustomChords member that returns the button opening this dialog.
        QPushButton* (CustomChords::*button)() const;
        int dx, dy; // twips
    };
    const std::vector<Case> cases = {
        {"frmSavechord", &CustomChords::cmdSavechord, 4800, 3570},
        {"frmTab", &CustomChords::cmdTab, 4850, 3580},
    };
    // The primary screen's area without task bars, the space the dialog must stay inside.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        Started f;
        QRect placed;
        auto where = [&](QDialog& d) {
            EXPECT_EQ(d.objectName(), c.dialog);
            placed = QRect(d.pos(), d.size());
            // Closing returns control to the test once the position is recorded.
            d.close();
        };
        // Near the top-left of the screen, the dialog opens at the given twips offset from the
        // window's position.
        f.w.move(room.topLeft() + QPoint(10, 20));
        f.open((f.custom.*c.button)(), where);
        EXPECT_EQ(placed.topLeft(), f.w.pos() + QPoint(twipsToPixels(c.dx), twipsToPixels(c.dy)));
        // Near the bottom-right, that offset would push the dialog past the screen edge, so only
        // containment is checked.
        f.w.move(room.bottomRight() - QPoint(100, 100));
        f.open((f.custom.*c.button)(), where);
        EXPECT_TRUE(room.contains(placed)) << "moved back onto the screen";
    }
}

// --- Add chord from TAB -------------------------------------------------------------------------------

const char* const kBoxes[] = {"txtE", "txtA", "txtD", "txtG", "txtB", "txtEhigh"};

// Fills the boxes in order from low E to high E. With fewer than six texts the remaining boxes
// keep their text, which lets a test fix only the earlier boxes.
void fill(QDialog& d, const V& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        child<QLineEdit>(d, kBoxes[i])->setText(QString::fromStdString(texts[i]));
}

// Reads all six boxes in the same order as kBoxes.
V boxTexts(QDialog& d)
{
    V texts;
    for (const char* box : kBoxes)
        texts.push_back(child<QLineEdit>(d, box)->text().toStdString());
    return texts;
}

TEST(TabDialog, LayoutAndDesignTexts)
{
    Started f;
    f.open(f.custom.cmdTab(), [](QDialog& d) {
        expectForm(d, "frmTab", "Add chord from TAB", 2775, 1215);
        // With C major on the neck, the boxes open holding its TAB.
        EXPECT_EQ(boxTexts(d), (V{"x", "3", "2", "0", "1", "0"}));
        // The boxes sit 360 twips apart, starting at 345.
        const int lefts[] = {345, 705, 1065, 1425, 1785, 2145};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(child<QLineEdit>(d, kBoxes[i])->geometry(), twipsRect(lefts[i], 435, 285, 330)) << kBoxes[i];
        EXPECT_EQ(child<QPushButton>(d, "cmdMakechord")->text(), "Ok");
        EXPECT_EQ(child<QPushButton>(d, "cmdMakechord")->geometry(), twipsRect(330, 840, 1050, 315));
        EXPECT_EQ(child<QPushButton>(d, "cmdCancel")->text(), "Cancel");
        EXPECT_EQ(child<QPushButton>(d, "cmdCancel")->geometry(), twipsRect(1410, 840, 1050, 315));
        click(d, "cmdCancel");
    });
}

TEST(TabDialog, OnlyXAndFretsZeroToTwentyPass)
{
    struct Case {
        std::string text;
        bool passes;
    };
    // Only x, X and plain decimal frets from 0 to 20 pass. Blanks, signs, leading zeros, decimals,
    // exponents, repeated letters and non-ASCII digits are all refused.
    const std::vector<Case> cases = {
        {"x", true}, {"X", true}, {"0", true}, {"7", true}, {"20", true},
        {"", false}, {"x ", false}, {" x", false}, {"21", false}, {"-1", false}, {"05", false}, {"+3", false},
        {"2.5", false}, {" 3", false}, {"3 ", false}, {"1e1", false}, {"abc", false}, {"xx", false},
        {"\u0663", false}, // an Arabic-Indic three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        Started f;
        // The text under test goes in the third box, the D string. The other five boxes hold valid
        // values.
        const V texts = {"x", "3", c.text, "0", "1", "0"};
        bool shownAfter = false;
        V left;
        f.open(f.custom.cmdTab(), [&](QDialog& d) {
            fill(d, texts);
            click(d, "cmdMakechord");
            shownAfter = d.isVisible();
            left = boxTexts(d);
            // A refused press leaves the dialog open, so the script closes it to let open return.
            d.close();
        });
        EXPECT_EQ(shownAfter, !c.passes);
        // The boxes keep what was typed whether the press passes or not.
        EXPECT_EQ(left, texts) << "no box is cleared";
        if (c.passes) {
            EXPECT_TRUE(f.messages().empty());
            EXPECT_EQ(test::values(f.custom.tabentry), texts);
        } else {
            ASSERT_EQ(f.messages().size(), 1u);
            EXPECT_EQ(f.messages()[0], std::make_pair(std::string("Quorvel Guitar Chord Dictionary"),
                                                      std::string("Please enter only numbers 0-20 or x for each string.")));
            EXPECT_EQ(f.rig.messages.shown[0].icon, MessageBoxes::Icon::None);
            // On refusal tabentry stays empty, nothing is played, and the neck keeps the C major
            // tokens.
            EXPECT_EQ(test::values(f.custom.tabentry), V(6, ""));
            EXPECT_TRUE(f.rig.audio.log().empty());
            EXPECT_EQ(test::values(f.w.neck().lastnotefret), (V{"x", "a3", "d2", "g0", "b1", "ehigh0"}));
        }
    }
}

TEST(TabDialog, OneMessagePerPressForTheFirstFailingBox)
{
    Started f;
    f.open(f.custom.cmdTab(), [&](QDialog& d) {
        // Boxes 2 and 5 both fail, but one press gives one message.
        fill(d, {"x", "21", "2", "0", "y", "0"});
        click(d, "cmdMakechord");
        EXPECT_EQ(f.rig.messages.shown.size(), 1u);
        // Fixing only box 2 leaves "y" in box 5, so the next press shows a second message.
        fill(d, {"x", "3"});
        click(d, "cmdMakechord");
        EXPECT_EQ(f.rig.messages.shown.size(), 2u);
        EXPECT_TRUE(d.isVisible());
        // Box 5 fixed, the press passes and closes the dialog without another message.
        fill(d, {"x", "3", "2", "0", "1"});
        click(d, "cmdMakechord");
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(f.rig.messages.shown.size(), 2u);
    EXPECT_EQ(test::values(f.custom.tabentry), (V{"x", "3", "2", "0", "1", "0"}));
}

// Builds a chord from six texts through the dialog.
void buildFromTab(Started& f, const V& texts)
{
    f.open(f.custom.cmdTab(), [&](QDialog& d) {
        fill(d, texts);
        click(d, "cmdMakechord");
    });
    // Fatal inside this helper only. A message here means the texts were refused.
    ASSERT_TRUE(f.messages().empty());
}

// Loads into pair voices, in order: the player, the note file, and whether it is played at once.
struct VoiceLoad {
    std::string player, file;
    bool played = false;
};

// Builds the expected audio log: for each load, the ops loadOps gives for its player and file,
// followed by a play of that file's path when `played` is set. Order follows `loads`.
std::vector<FakeAudio::Op> voiceLog(const SoundEngine& sound, const std::vector<VoiceLoad>& loads)
{
    std::vector<FakeAudio::Op> ops;
    for (const VoiceLoad& l : loads) {
        for (const auto& op : test::loadOps(sound, {{l.player, l.file}}))
            ops.push_back(op);
        if (l.played)
            ops.push_back({l.player, "play", sound.notePath(l.file)});
    }
    return ops;
}

TEST(TabDialog, BuildsTheChordOnTheNeck)
{
    struct Case {
        std::string what;
        bool sound;
        V texts, markers, tokens;
        std::vector<VoiceLoad> loads;
        V stopTimers;
        int nines; // "99"s the chart receives, one per note change
        bool listchord;
        std::string line;
    };
    // The stop timers of all six strings, used where every string is muted or changed.
    const V allStop = {"tmrStopstring1", "tmrStopstring2", "tmrStopstring3",
                       "tmrStopstring4", "tmrStopstring5", "tmrStopstring6"};
    // With sound on, only strings given a fret above 0 are played: strings 2, 3 and 5 for the
    // design texts, and strings 1 and 6 at the neck's ends. With sound off, nothing is played and
    // only one stop timer runs.
    const std::vector<Case> cases = {
        {"design texts", true, {"x", "3", "2", "0", "1", "0"}, {"x", "3735", "3000", "o", "2235", "o"},
         {"x", "a3", "d2", "g0", "b1", "ehigh0"},
         {{"MediaPlayer1", "x.mp3"}, {"MediaPlayer2", "2_3.mp3", true}, {"MediaPlayer3", "3_2.mp3", true},
          {"MediaPlayer4", "4_0.mp3"}, {"MediaPlayer5", "5_1.mp3", true}, {"MediaPlayer6", "6_0.mp3"}},
         {"tmrStopstring1", "tmrStopstring2", "tmrStopstring3", "tmrStopstring5"}, 5, false, " x   3   2   0   1   0"},
        {"no sound", false, {"x", "3", "2", "0", "1", "0"}, {"x", "3735", "3000", "o", "2235", "o"},
         {"x", "a3", "d2", "g0", "b1", "ehigh0"},
         {{"MediaPlayer1", "x.mp3"}, {"MediaPlayer2", "2_3.mp3"}, {"MediaPlayer3", "3_2.mp3"},
          {"MediaPlayer4", "4_0.mp3"}, {"MediaPlayer5", "5_1.mp3"}, {"MediaPlayer6", "6_0.mp3"}},
         {"tmrStopstring1"}, 8, false, " x   3   2   0   1   0"}, // a silent fret change sends its "99" twice
        {"six open strings", true, V(6, "0"), V(6, "o"), {"e0", "a0", "d0", "g0", "b0", "ehigh0"},
         {{"MediaPlayer1", "1_0.mp3"}, {"MediaPlayer2", "2_0.mp3"}, {"MediaPlayer3", "3_0.mp3"},
          {"MediaPlayer4", "4_0.mp3"}, {"MediaPlayer5", "5_0.mp3"}, {"MediaPlayer6", "6_0.mp3"}},
         {}, 6, true, " 0   0   0   0   0   0"},
        {"six muted strings, X as x", true, {"x", "X", "x", "X", "x", "x"}, V(6, "x"), V(6, "x"),
         {{"MediaPlayer1", "x.mp3"}, {"MediaPlayer2", "x.mp3"}, {"MediaPlayer3", "x.mp3"},
          {"MediaPlayer4", "x.mp3"}, {"MediaPlayer5", "x.mp3"}, {"MediaPlayer6", "x.mp3"}},
         allStop, 0, true, " x   x   x   x   x   x"},
        {"the ends of the neck", true, {"1", "x", "x", "x", "x", "20"}, {"2235", "x", "x", "x", "x", "11475"},
         {"e1", "x", "x", "x", "x", "ehigh20"},
         {{"MediaPlayer1", "1_1.mp3", true}, {"MediaPlayer2", "x.mp3"}, {"MediaPlayer3", "x.mp3"},
          {"MediaPlayer4", "x.mp3"}, {"MediaPlayer5", "x.mp3"}, {"MediaPlayer6", "6_20.mp3", true}},
         allStop, 2, false, " 1   x   x   x   x 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started f;
        SoundEngine& sound = f.w.sound();
        // A copy taken before the build, to show the build does not look the chord up again.
        const auto notefiles = f.w.lists().notefile;
        (c.sound ? f.w.fretboard().optNote() : f.w.fretboard().optNosound())->setChecked(true);
        buildFromTab(f, c.texts);
        EXPECT_EQ(test::values(f.custom.tabentry), c.texts);
        EXPECT_EQ(test::markers(f.w.neck()), c.markers);
        EXPECT_EQ(test::values(f.w.neck().lastnotefret), c.tokens);
        EXPECT_EQ(f.rig.audio.log(), voiceLog(sound, c.loads));
        // After the build, every string's next voice is 2.
        EXPECT_EQ(sound.nextvoice, PerString<int>(2));
        EXPECT_EQ(test::values(sound.notesource), V(6, kCustom)) << "muted strings too";
        EXPECT_EQ(test::soundTimersOn(f.rig), c.stopTimers);
        EXPECT_EQ(f.rig.chartLog().entries(), std::vector<test::ChartLog::Entry>(static_cast<size_t>(c.nines), {"varE", "99"}));
        EXPECT_EQ(f.w.lists().listchord, c.listchord);
        EXPECT_EQ(f.w.lists().notefile, notefiles) << "the chord on display is not looked up again";
        EXPECT_TRUE(f.w.chart().lblCustname()->isHidden());

        // The previous note of each stopped string is halted 150 ms later: its other voice.
        f.rig.audio.clearLog();
        f.rig.clock.advance(SoundEngine::kStopDelayMs);
        std::vector<FakeAudio::Op> halts;
        for (const std::string& timer : c.stopTimers)
            halts.push_back({"MediaPlayer1" + timer.substr(timer.size() - 1), "halt", ""});
        EXPECT_EQ(f.rig.audio.ops({"halt"}), halts);
        // The neck's TAB line pads each fret to its own column; a two-digit fret such as 20 takes
        // the space before it.
        EXPECT_EQ(f.w.neck().lblTab()->text().toStdString(), c.line);
    }
}

TEST(TabDialog, AStringMutedAfterADictionaryChordIsStrummedMuted)
{
    Started f;
    SoundEngine& sound = f.w.sound();
    // Before any TAB build, every string's notes come from the preset source.
    ASSERT_EQ(test::values(sound.notesource), V(6, kPreset));
    sound.nextvoice[2] = 2; // string 2's newest note is in its first voice, bank 1's C major note
    // String 2 is given x, so its source becomes custom and its token x.
    buildFromTab(f, {"x", "x", "2", "0", "1", "0"});
    EXPECT_EQ(sound.notesource[2], kCustom);
    EXPECT_EQ(f.w.neck().lastnotefret[2], "x");
    f.rig.audio.clearLog();
    sound.cmdStrum()->click();
    // Advancing 600 ms lets the strum's timers fire. The test expects six plays, one per string.
    f.rig.clock.advance(600);
    const auto plays = f.rig.audio.ops({"play"});
    ASSERT_EQ(plays.size(), 6u);
    // The second play belongs to string 2. It plays x.mp3 from MediaPlayer12, so the muted string
    // sounds muted rather than repeating the dictionary chord's note.
    EXPECT_EQ(plays[1], (FakeAudio::Op{"MediaPlayer12", "play", sound.notePath("x.mp3")}));
}

TEST(TabDialog, CancelAndTheCloseBoxChangeNothingAndKeepTheTexts)
{
    // Runs once for the Cancel button and once for the close box.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        Started f;
        const V tokens = test::values(f.w.neck().lastnotefret);
        f.open(f.custom.cmdTab(), [&](QDialog& d) {
            fill(d, {"5", "7", "7", "6", "5", "5"});
            if (closeBox)
                d.close();
            else
                click(d, "cmdCancel");
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_TRUE(f.rig.audio.log().empty());
        // Nothing was built, so tabentry stays empty and the neck keeps its tokens.
        EXPECT_EQ(test::values(f.custom.tabentry), V(6, ""));
        EXPECT_EQ(test::values(f.w.neck().lastnotefret), tokens);
        EXPECT_TRUE(f.messages().empty());
        // Reopening shows the texts typed before the dialog was closed.
        f.open(f.custom.cmdTab(), [](QDialog& d) {
            EXPECT_EQ(boxTexts(d), (V{"5", "7", "7", "6", "5", "5"}));
            d.close();
        });
    }
}

} // namespace
} // namespace quorvel
