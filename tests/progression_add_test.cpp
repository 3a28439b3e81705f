/*
 * Drives the Add-to-Progression path from end to end. A test presses cmdAddtoP, a callback queued
 * on rig.dialogs scripts the modal Name Chord dialog, and the assertions read back the progression
 * table (progdata, progcount, nextbeat), the list texts, the beat players and the messages shown.
 * A callback runs only when the dialog opens, so each must be queued before the press and must
 * close the dialog itself, by Add Chord or by one of the cancelling paths. The
 * ProgressionNameDialog tests build a bare Rig to check the dialog's layout, defaults and name box
 * without adding anything.
 */
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "platform/twips.h"
#include "support/progressioncheck.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace quorvel {
namespace {

using progression::progentry;
using test::perString;
using test::values;

// Title of both dialog refusals and of the full-table refusal; kBeatsText and kNameText are the
// two refusal texts that RefusedInputKeepsTheDialogOpen tells apart.
const QString kNameChord = QStringLiteral("Name Chord");
const QString kBeatsText = QStringLiteral("Please enter a number for 'number of beats'");
const QString kNameText = QStringLiteral("Please enter a chord name or select 'TAB name'");

class ProgressionAdd : public test::ProgressionTest {
protected:
    // isVisibleTo is checked against the window, so this holds after an add whether or not the
    // window itself has been shown.
    bool panelShown() const { return prog.lstProgression()->isVisibleTo(&w); }

    // Row texts of the progression list in order, each a name followed by the beat count as typed
    // in parentheses, e.g. "Coda (03)".
    std::vector<std::string> listed() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < prog.lstProgression()->count(); ++i)
            texts.push_back(prog.lstProgression()->item(i)->text().toStdString());
        return texts;
    }

    // Snapshot of the dialog as it opened, including how many messages were already shown, so a
    // test can tell a message raised before the dialog from one raised by it.
    struct Seen {
        std::string text1, tabname;
        bool custom = false, tab = false;
        size_t messages = 0;
    };
    // Queues a dialog that notes what it opened with, then presses "Add Chord" as it stands.
    void acceptAsSuggested(Seen& seen)
    {
        // seen is captured by reference, so the Seen must outlive the press that runs the
        // callback; the fields are read before the click because the click closes the dialog and
        // may change them.
        rig.dialogs.queue([this, &seen](QDialog&) {
            NameChordDialog& d = prog.frmNamechord();
            seen = {d.text1()->text().toStdString(), d.lblTabname()->text().toStdString(), d.optCust()->isChecked(),
                    d.optTab()->isChecked(), rig.messages.shown.size()};
            d.cmdSave()->click();
        });
    }
};

TEST_F(ProgressionAdd, ChordFromTheListsUnderTheChartsName)
{
    Seen seen;
    acceptAsSuggested(seen);
    press("cmdAddtoP");

    // Exactly one dialog ran. The start-up chart shows C major, so the suggestion is the chart
    // name with Custom: chosen and the TAB label holding the chord's frets.
    EXPECT_EQ(rig.dialogs.ran, std::vector<std::string>{"frmNamechord"});
    EXPECT_EQ(seen.text1, "Cmaj");
    EXPECT_TRUE(seen.custom);
    EXPECT_EQ(seen.tabname, "x.3.2.0.1.0");
    EXPECT_TRUE(rig.messages.shown.empty());

    // A 4-beat entry that starts at beat 1 leaves nextbeat at 1 + 4 = 5.
    const progentry row{"Cmaj", perString<std::string>({"x", "3", "2", "0", "1", "0"}), "1", "4"};
    EXPECT_EQ(prog.progdata[0], row);
    EXPECT_EQ(listed(), std::vector<std::string>{"Cmaj (4)"});
    EXPECT_EQ(prog.progentryname, "Cmaj");
    EXPECT_EQ(prog.nextbeat, 5);
    EXPECT_EQ(prog.progcount, 1);
    EXPECT_TRUE(panelShown());

    // Each beat gets six players of its own, loaded with what the strings sound now; none plays.
    std::vector<FakeAudio::Op> loads;
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(beatPaths(b), chordPaths("x.3.2.0.1.0")) << b;
        for (int s = 1; s <= kStrings; ++s) {
            const std::string name = "mediaString" + std::to_string(s) + "(" + std::to_string(b) + ")";
            // selfstart is set to False before each loadpath, so loading a beat's players never
            // starts them playing.
            loads.push_back({name, "selfstart", "False"});
            loads.push_back({name, "loadpath", sound.notePath(test::tabNotefiles("x.3.2.0.1.0")[s])});
        }
    }
    EXPECT_EQ(rig.audio.log(), loads);
    // Players exist only for beats 1 to 4, so both beat 0 and beat 5 give no player.
    EXPECT_EQ(prog.beatPlayer(0, 1), nullptr);
    EXPECT_EQ(prog.beatPlayer(5, 1), nullptr);
}

TEST_F(ProgressionAdd, SharpChordSuggestsBothNames)
{
    lookUp(1, 11); // "C#/Db" "m7"
    Seen seen;
    acceptAsSuggested(seen);
    press("cmdAddtoP");
    EXPECT_EQ(seen.text1, "C#m7 / Dbm7");
    EXPECT_EQ(listed(), std::vector<std::string>{"C#m7 / Dbm7 (4)"});
}

TEST_F(ProgressionAdd, TabNameIsTakenFromTheNeckWhenAddChordIsPressed)
{
    rig.dialogs.queue([this](QDialog&) {
        NameChordDialog& d = prog.frmNamechord();
        d.optTab()->setChecked(true);
        w.neck().tabfret[6] = "  3"; // padded as the TAB line leaves it
        d.cmdSave()->click();
    });
    press("cmdAddtoP");
    EXPECT_EQ(prog.progentryname, "x.3.2.0.1.3");
    EXPECT_EQ(prog.progdata[0].name, "x.3.2.0.1.3");
    EXPECT_EQ(values(prog.progdata[0].frets), (std::vector<std::string>{"x", "3", "2", "0", "1", "3"}));
    EXPECT_EQ(listed(), std::vector<std::string>{"x.3.2.0.1.3 (4)"});
}

TEST_F(ProgressionAdd, EntriesTakeTheBeatsAfterEachOther)
{
    // Start beats trace as 1, then 1 + 4 = 5, then 5 + 0 = 5, then 5 + 2 = 7, and nextbeat ends at
    // 7 + 3 = 10. A zero-beat entry shares its start with the next entry, and "03" is listed as
    // typed but counts as 3.
    add("4", "Intro");
    add("0", "Rest");
    add("2", "Outro");
    add("03", "Coda");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Intro (4)", "Rest (0)", "Outro (2)", "Coda (03)"}));
    std::vector<std::string> firstBeats;
    for (int r = 0; r < 4; ++r)
        firstBeats.push_back(prog.progdata[static_cast<size_t>(r)].firstbeat);
    EXPECT_EQ(firstBeats, (std::vector<std::string>{"1", "5", "5", "7"}));
    EXPECT_EQ(prog.nextbeat, 10);
    EXPECT_EQ(prog.progcount, 4);
    // 18 players exist before any add; beats 1 to 9 add six each, 54 in all.
    EXPECT_EQ(rig.audio.playerCount(), 18u + 6u * 9u);
    EXPECT_NE(prog.beatPlayer(9, 6), nullptr);
    EXPECT_EQ(prog.beatPlayer(10, 1), nullptr);
}

TEST_F(ProgressionAdd, RefusedInputKeepsTheDialogOpen)
{
    struct Case {
        const char* beats;
        bool custom;
        QString message;
    };
    // Each count that is not a plain whole number in range is refused with the beats text, even
    // with Custom: chosen; " 4" shows that a leading space is refused too. Only a valid count with
    // Custom: chosen and an empty name reaches the name check.
    const std::vector<Case> cases = {
        {"four", false, kBeatsText}, {"", false, kBeatsText},     {"2.5", false, kBeatsText},
        {"-2", false, kBeatsText},   {"1e6", false, kBeatsText},  {"40000", false, kBeatsText},
        {" 4", true, kBeatsText},    {"4", true, kNameText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats);
        rig.messages.shown.clear();
        prog.namecancelled = true; // as the last Cancel left it
        bool cancelledAfterTheClick = true;
        rig.dialogs.queue([&](QDialog&) {
            NameChordDialog& d = prog.frmNamechord();
            d.txtBeats()->setText(c.beats);
            d.setCustomChosen(c.custom);
            d.text1()->clear();
            d.cmdSave()->click();
            cancelledAfterTheClick = prog.namecancelled;
            // The refused Add Chord leaves the dialog open, so Cancel is what closes it here.
            d.command1()->click();
        });
        press("cmdAddtoP");
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_EQ(rig.messages.shown[0].title, kNameChord);
        EXPECT_EQ(rig.messages.shown[0].text, c.message);
        // A refused count leaves the flag alone; a refused name comes after the count was taken.
        EXPECT_EQ(cancelledAfterTheClick, c.message == kBeatsText);
        // Whichever check refused, Cancel leaves namecancelled true and nothing is added: no row,
        // no beat, and no players beyond the 18.
        EXPECT_TRUE(prog.namecancelled);
        EXPECT_EQ(prog.progcount, 0);
        EXPECT_EQ(prog.nextbeat, 1);
        EXPECT_TRUE(listed().empty());
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(rig.audio.playerCount(), 18u);
    }
}

TEST_F(ProgressionAdd, EveryWayOfClosingWithoutAddChordCancels)
{
    add("4", "First"); // leaves namecancelled false, as the closings below must not
    ASSERT_FALSE(prog.namecancelled);
    // Each way of closing must set namecancelled and leave the table at its single 4-beat entry,
    // including a bare return and a close after a refused count.
    const std::vector<std::pair<const char*, std::function<void(NameChordDialog&)>>> closings = {
        {"Cancel", [](NameChordDialog& d) { d.command1()->click(); }},
        {"close box", [](NameChordDialog& d) { static_cast<QDialog&>(d).reject(); }},
        {"Escape", [](NameChordDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"no button", [](NameChordDialog&) {}},
        {"close box after a refused count",
         [](NameChordDialog& d) {
             d.txtBeats()->setText("many");
             d.cmdSave()->click();
             static_cast<QDialog&>(d).reject();
         }},
    };
    for (const auto& [how, close] : closings) {
        SCOPED_TRACE(how);
        prog.namecancelled = false;
        rig.dialogs.queue([&, close = close](QDialog&) {
            // Typing 7 first shows that a cancelled close never takes the count typed.
            prog.frmNamechord().txtBeats()->setText("7");
            close(prog.frmNamechord());
        });
        press("cmdAddtoP");
        EXPECT_TRUE(prog.namecancelled);
        EXPECT_EQ(prog.progcount, 1);
        EXPECT_EQ(prog.nextbeat, 5);
        EXPECT_EQ(listed(), std::vector<std::string>{"First (4)"});
    }
    // The beat count typed stays for the next opening.
    EXPECT_EQ(prog.frmNamechord().txtBeats()->text(), "many");
    // An add after all these cancels still works and takes the table to two rows.
    add("1", "Second");
    EXPECT_EQ(prog.progcount, 2);
}

TEST_F(ProgressionAdd, FullTableIsRefusedBeforeTheDialogOpens)
{
    // Zero-beat rows fill the table without moving nextbeat, so the row limit is the only thing
    // left to refuse; the assert ties kRows to 101 rows.
    for (int r = 0; r < progression::kRows; ++r)
        add("0", "Row" + std::to_string(r));
    ASSERT_EQ(prog.progcount, 101);
    ASSERT_TRUE(rig.messages.shown.empty());

    // The answer is queued but never used: the full-table check comes before the dialog opens, so
    // ran stays at 101 and one callback stays pending.
    answer("1", "Extra");
    press("cmdAddtoP");
    EXPECT_EQ(rig.dialogs.ran.size(), 101u);
    EXPECT_EQ(rig.dialogs.pending(), 1u);
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].title, kNameChord);
    EXPECT_EQ(prog.progcount, 101);
    EXPECT_EQ(prog.lstProgression()->count(), 101);
    EXPECT_EQ(prog.nextbeat, 1);
}

TEST_F(ProgressionAdd, BeatNumbersEndAt32767)
{
    prog.nextbeat = 32760; // room for 8 more
    // From 32760, 9 beats would reach 32768 and are refused, and 8 beats fill 32760 to 32767.
    // After that, 1 more beat is refused while 0 is still taken, because it adds no beat.
    const std::vector<std::pair<const char*, bool>> counts = {{"9", false}, {"8", true}, {"1", false}, {"0", true}};
    for (auto [typed, taken] : counts) {
        SCOPED_TRACE(typed);
        const int before = prog.progcount;
        rig.messages.shown.clear();
        rig.dialogs.queue([this, typed](QDialog&) {
            NameChordDialog& d = prog.frmNamechord();
            d.txtBeats()->setText(typed);
            d.cmdSave()->click();
            if (!rig.messages.shown.empty()) // still open
                d.command1()->click();
        });
        press("cmdAddtoP");
        EXPECT_EQ(prog.progcount, before + (taken ? 1 : 0));
        EXPECT_EQ(rig.messages.shown.size(), taken ? 0u : 1u);
    }
    EXPECT_EQ(prog.nextbeat, 32768);
    EXPECT_NE(prog.beatPlayer(32767, 6), nullptr);
}

TEST_F(ProgressionAdd, SavedCustomChordSuggestsItsNameAndCopiesThePairs)
{
    // These steps make the chart show a saved custom chord named Mine, and they give each string's
    // second voice a distinct path so that the copy into beat 1 can be traced.
    w.lists().appendRoot("-(custom)-");
    w.lists().appendRoot("Mine");
    test::selectRoot(rig, 75);
    w.lists().listchord = true;
    w.chart().lblCustname()->setText("Mine");
    for (int s = 1; s <= kStrings; ++s)
        sound.voicePlayer(s, SoundEngine::kSecondVoice)->setLoadpath("pair" + std::to_string(s));
    // Before the add every string is marked preset; the add switches all six to custom.
    ASSERT_EQ(sound.notesource[1], kPreset);

    Seen seen;
    acceptAsSuggested(seen);
    press("cmdAddtoP");
    EXPECT_EQ(seen.text1, "Mine");
    EXPECT_TRUE(seen.custom);
    EXPECT_EQ(prog.progdata[0].name, "Mine");
    EXPECT_EQ(values(sound.notesource), std::vector<std::string>(6, kCustom));
    EXPECT_EQ(beatPaths(1), (std::vector<std::string>{"pair1", "pair2", "pair3", "pair4", "pair5", "pair6"}));
}

TEST_F(ProgressionAdd, NeckEditSaysNotPBeforeTheDialogAndNamesByTab)
{
    // A note change on the neck makes the next add show "not p" under the application title before
    // the dialog opens. The dialog then suggests customchord with TAB name chosen, and the entry
    // is named by the neck's TAB.
    w.fretboard().neckchange("ehigh3");
    Seen seen;
    acceptAsSuggested(seen);
    press("cmdAddtoP");
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].title, QString::fromUtf8(kApplicationTitle));
    EXPECT_EQ(rig.messages.shown[0].text, "not p");
    EXPECT_EQ(seen.messages, 1u); // shown before the dialog opened
    EXPECT_EQ(seen.text1, "customchord");
    EXPECT_FALSE(seen.custom);
    EXPECT_EQ(prog.progdata[0].name, "x.3.2.0.1.3");
}

TEST_F(ProgressionAdd, RecalledEntrySuggestsItsNameWithoutAsking)
{
    add("1", "Intro");
    // The first recall sets Custom:; checking TAB name and recalling again shows that each recall
    // chooses Custom:.
    prog.selectProgression(0);
    prog.frmNamechord().optTab()->setChecked(true);
    prog.selectProgression(0); // the recall chooses "Custom:" again
    rig.audio.clearLog();

    Seen seen;
    acceptAsSuggested(seen);
    press("cmdAddtoP");
    EXPECT_TRUE(rig.messages.shown.empty());
    EXPECT_EQ(seen.text1, "Intro");
    EXPECT_TRUE(seen.custom);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Intro (1)", "Intro (1)"})); // the count typed last
    // The strings sound from their pairs, which hold the entry.
    EXPECT_EQ(values(sound.notesource), std::vector<std::string>(6, kCustom));
    EXPECT_EQ(beatPaths(2), beatPaths(1));
}

TEST_F(ProgressionAdd, BeatPlayersCopyThePlayerEachStringWouldStrum)
{
    // Each player is loaded with its own name, so the paths a beat copies name the players it
    // copied from.
    for (NotePlayer* p : sound.players())
        p->setLoadpath(p->name());
    struct Case {
        std::vector<std::string> tags;
        int bank;
        std::vector<int> toggles;
        std::vector<std::string> from;
    };
    const std::string P = kPreset, C = kCustom;
    // Each case gives a notesource tag, the active bank and a voice toggle per string, with the
    // players the beat copies. Preset strings copy from the active bank, while custom or untagged
    // strings copy by their toggle: toggle 2 gives MediaPlayerN and toggle 1 gives MediaPlayer1N.
    // The mixed last case shows this string by string.
    const std::vector<Case> cases = {
        {{P, P, P, P, P, P}, 1, {1, 1, 1, 1, 1, 1},
         {"MediaPlayer1", "MediaPlayer2", "MediaPlayer3", "MediaPlayer4", "MediaPlayer5", "MediaPlayer6"}},
        {{P, P, P, P, P, P}, 2, {1, 1, 1, 1, 1, 1},
         {"Mediaplayer10", "MediaPlayer20", "MediaPlayer30", "MediaPlayer40", "MediaPlayer50", "MediaPlayer60"}},
        {{C, C, C, C, C, C}, 1, {2, 2, 2, 2, 2, 2},
         {"MediaPlayer1", "MediaPlayer2", "MediaPlayer3", "MediaPlayer4", "MediaPlayer5", "MediaPlayer6"}},
        {{C, C, C, C, C, C}, 2, {1, 1, 1, 1, 1, 1},
         {"MediaPlayer11", "MediaPlayer12", "MediaPlayer13", "MediaPlayer14", "MediaPlayer15", "MediaPlayer16"}},
        {{P, C, "", C, P, ""}, 2, {1, 2, 1, 1, 2, 2},
         {"Mediaplayer10", "MediaPlayer2", "MediaPlayer13", "MediaPlayer14", "MediaPlayer50", "MediaPlayer6"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        sound.notesource = perString(cases[i].tags);
        sound.activebank = cases[i].bank;
        sound.nextvoice = perString(cases[i].toggles);
        // Each add is one beat, so case i lands on beat i + 1.
        add("1", "Chord");
        EXPECT_EQ(beatPaths(static_cast<int>(i) + 1), cases[i].from);
    }
}

TEST_F(ProgressionAdd, BeatPlayersKeepTheSoundSetOfTheirAdd)
{
    add("1", "Cmaj");
    const std::vector<std::string> before = beatPaths(1);
    sound.selectSoundSet(2); // "nylon"
    ASSERT_EQ(sound.soundset, "nylon");
    // The beat players keep the files loaded at the add, while bank 1 follows the new sound set.
    EXPECT_EQ(beatPaths(1), before);
    EXPECT_NE(bank1Paths(), before);
}

TEST_F(ProgressionAdd, NoteChangesClearTheNameAndCustom)
{
    // Both the sounding and the silent note change must clear the suggestion.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        add("1", "Verse"); // leaves "Custom:" chosen and the name typed
        NameChordDialog& d = prog.frmNamechord();
        ASSERT_TRUE(d.optCust()->isChecked());
        if (silent)
            w.fretboard().neckchangeNS("d2");
        else
            w.fretboard().neckchange("d2");
        EXPECT_EQ(d.text1()->text(), "");
        EXPECT_FALSE(d.optCust()->isChecked());
        EXPECT_FALSE(d.optTab()->isChecked()); // clearing one option selects no other
    }
}

// Before the dialog is ever opened, a silent note change leaves its defaults: an empty name with
// TAB name checked. After use, by contrast, neither option stays checked.
TEST(ProgressionNameDialog, NoteChangeBeforeTheDialogWasEverShown)
{
    test::Rig rig;
    rig.window().fretboard().neckchangeNS("a3");
    NameChordDialog& d = rig.window().progressions().frmNamechord();
    EXPECT_EQ(d.text1()->text(), "");
    EXPECT_FALSE(d.optCust()->isChecked());
    EXPECT_TRUE(d.optTab()->isChecked());
    EXPECT_TRUE(rig.dialogs.ran.empty());
}

TEST(ProgressionNameDialog, ControlsAsLaidOut)
{
    test::Rig rig;
    NameChordDialog& d = rig.window().progressions().frmNamechord();
    EXPECT_EQ(d.objectName(), "frmNamechord");
    EXPECT_EQ(d.windowTitle(), "Name Chord");
    // Sizes and positions are given in twips and converted by twipsToPixels and twipsRect.
    EXPECT_EQ(d.size(), QSize(twipsToPixels(3915), twipsToPixels(2415)));
    EXPECT_FALSE(d.isVisible());
    struct Case {
        const char* name;
        const char* text;
        int left, top, width, height;
        const char* face;
        bool bold;
    };
    // Text1 and txtBeats have no face given, so their font is not checked.
    const std::vector<Case> cases = {
        {"Label1", "Please name this chord:", 720, 120, 2415, 255, "Verdana", true},
        {"optTab", "TAB name:", 480, 600, 1335, 255, "Verdana", false},
        {"lblTabname", "x.0.0.2.3.2", 1845, 600, 1725, 255, "Verdana", true},
        {"optCust", "Custom:", 480, 960, 1215, 255, "Verdana", false},
        {"Text1", "", 1800, 960, 1575, 285, nullptr, false},
        {"Label2", "Play chord for      beats", 540, 1410, 2415, 255, "Verdana", false},
        {"txtBeats", "4", 1800, 1365, 255, 285, nullptr, false},
        {"cmdSave", "Add Chord", 600, 1920, 1335, 315, "MS Sans Serif", true},
        {"Command1", "Cancel", 2040, 1920, 1335, 315, "MS Sans Serif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = d.findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->property("text").toString(), c.text);
        EXPECT_EQ(widget->geometry(), twipsRect(c.left, c.top, c.width, c.height));
        if (c.face) {
            EXPECT_EQ(widget->font().families().value(0), c.face);
            EXPECT_EQ(widget->font().pointSizeF(), 8.25);
            EXPECT_EQ(widget->font().bold(), c.bold);
        }
    }
    EXPECT_TRUE(d.optTab()->isChecked());
    EXPECT_FALSE(d.optCust()->isChecked());
}

TEST(ProgressionNameDialog, NameBoxTakesEighteenTypedCharactersButKeepsALongerSuggestion)
{
    test::Rig rig;
    NameChordDialog& d = rig.window().progressions().frmNamechord();
    // Typing stops at 18 characters, so only a through r of the 22 keys land.
    QTest::keyClicks(d.text1(), "abcdefghijklmnopqrstuv");
    EXPECT_EQ(d.text1()->text(), "abcdefghijklmnopqr");

    const QString suggestion = "AVeryLongSavedChordName12345"; // 28 characters, as a saved chord may have
    // setText is not held to the typing limit, so a 28-character saved name stays whole. Backspace
    // still deletes, but a typed key is refused while the text is still over 18.
    d.text1()->setText(suggestion);
    EXPECT_EQ(d.text1()->text(), suggestion);
    QTest::keyClick(d.text1(), Qt::Key_Backspace);
    EXPECT_EQ(d.text1()->text(), suggestion.chopped(1));
    QTest::keyClicks(d.text1(), "z");
    EXPECT_EQ(d.text1()->text(), suggestion.chopped(1));
}

} // namespace
} // namespace quorvel
