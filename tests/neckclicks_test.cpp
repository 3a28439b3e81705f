/*
 * Tests that a real mouse click on the neck of a started window does what the handler of the
 * control in front does, and what each of those handlers changes. A ClickRig starts and shows a
 * window and clears its audio and chart logs. Its state() writes every effect a click can have
 * into one string, so two rigs can be compared. The main hit test gives the same setup to two
 * rigs: one gets a mouse click at a twips point, the other gets the handler call the layout
 * expects there. The other tests call the board's handlers directly and check markers, tokens,
 * played files and the order of audio ops.
 */
#include "app/weblinks.h"
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "fretboard/fretboard.h"
#include "fretboard/neckoverlay.h"
#include "fretboard/necktokens.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/twips.h"
#include "sound/soundengine.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/soundcheck.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace quorvel {
namespace {

using Ops = std::vector<FakeAudio::Op>;

// Gives the fret's left edge as text, the form test::markers uses for a shown dot, so expected
// marker lists can be built from a fret number.
std::string fretleftText(int fret) { return std::to_string(neck::fretleft(fret)); }

// The neck of a started window, shown so that mouse events find their widget the way a user's do.
struct ClickRig : test::StartedNeck {
    // Each rig is a fresh started window, so cases never see each other's clicks.
    ClickRig()
    {
        w.setUpdatesEnabled(false); // nothing here looks at pixels; painting would only cost time
        // Showing the window gives it a window handle, which QTest needs to route clicks and
        // childAt needs to find widgets.
        w.show();
        // Sounds and chart writes made while the window starts are dropped, so state() only
        // reflects what happens after construction.
        rig.audio.clearLog();
        rig.chartLog().clear();
    }

    // A point in twips inside picture1, in the window's pixels.
    QPoint pixel(int x, int y) const { return w.picture1()->mapTo(&w, QPoint(x / kTwipsPerPixel, y / kTwipsPerPixel)); }
    // Sends a press and a release at the same point through the window handle, so Qt picks the
    // widget on top as it would for a user.
    void click(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(w.windowHandle(), button, {}, pixel(x, y));
    }
    // Clicks the centre of a widget, mapped into window coordinates, so the event still goes
    // through the window rather than straight to the widget.
    void click(QWidget* widget)
    {
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&w, widget->rect().center()));
    }
    // Press and release are separate so a test can land them on different controls.
    void pressAt(int x, int y) { QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, pixel(x, y)); }
    void releaseAt(int x, int y) { QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, pixel(x, y)); }

    // Everything a click can change, in one comparable text.
    std::string state()
    {
        std::ostringstream out;
        // Each audio op appears as player.op(value), in the order it was logged, so the order is
        // compared too.
        for (const auto& op : rig.audio.log())
            out << op.player << '.' << op.op << '(' << op.value << ") ";
        out << "\nchart:";
        for (const auto& [name, value] : rig.chartLog().entries())
            out << ' ' << name << '=' << value;
        out << "\nmarkers:";
        for (const std::string& m : test::markers(neck))
            out << ' ' << m;
        // Tab frets, last notes and note sources each get their own line, one bracketed entry per
        // string, so an empty entry still shows as [].
        for (const auto* texts : {&neck.tabfret, &neck.lastnotefret, &sound.notesource}) {
            out << "\n";
            for (const std::string& t : *texts)
                out << '[' << t << ']';
        }
        out << "\ntoggles:";
        for (int v : sound.nextvoice)
            out << ' ' << v;
        out << "\ntimers:";
        for (const std::string& t : test::soundTimersOn(rig))
            out << ' ' << t;
        out << "\nlistchord " << w.lists().listchord << "\nopened:";
        for (const std::string& a : rig.shell.opened)
            out << ' ' << a;
        // Twin windows have programme folders of their own.
        std::string text = out.str();
        const std::string dir = rig.programDir().string();
        // Every occurrence of the folder is replaced, so paths under two different programme
        // folders compare equal.
        for (size_t at; (at = text.find(dir)) != std::string::npos;)
            text.replace(at, dir.size(), "<dir>");
        return text;
    }
};

// What the click on a control does, straight from its handler: the expected outcome of a mouse click.
void actOn(ClickRig& r, const std::string& name, Qt::MouseButton button)
{
    // An empty name means the click should reach no control, so the expected rig is left as it was
    // set up.
    if (name.empty())
        return;
    const fretboard::NeckControl* c = fretboard::neckControl(name);
    // ASSERT_NE in a void function returns from actOn on failure, so an unknown name stops this
    // case without touching the rig.
    ASSERT_NE(c, nullptr) << name;
    switch (c->kind) {
    case fretboard::NeckKind::FretZone:
        return r.board.fretClick(c->string, c->fret);
    case fretboard::NeckKind::OpenZone:
        return r.board.openZoneClick(c->string);
    case fretboard::NeckKind::OpenMarker:
        return r.board.openMarkerClick(c->string);
    case fretboard::NeckKind::Dot:
        return r.board.dotClick(c->string);
    case fretboard::NeckKind::MuteZone:
        return r.board.muteclick(c->string);
    case fretboard::NeckKind::MuteMarker:
        // A shown mute marker has no handler, so a click on it changes nothing.
        return;
    case fretboard::NeckKind::TitleLabel:
        // Title labels handle their own mouse events, so the expected side clicks the label widget
        // with the same button; a right click on a label is expected to do nothing.
        QTest::mouseClick(r.w.picture1()->findChild<QWidget*>(QString::fromStdString(name)), button);
        return;
    }
}

struct MouseCase {
    // Used as the SCOPED_TRACE label, so a failure names the case.
    const char* what;
    std::function<void(ClickRig&)> setup; // C major is on the neck before it
    int x, y;                             // twips inside picture1
    std::string control;                  // the control the click reaches; "" for none
    Qt::MouseButton button = Qt::LeftButton;
};

void noSetup(ClickRig&) {}
// The high e fretted while its last token names another fret, so a dot click and a zone click differ.
std::function<void(ClickRig&)> highEDotAt(int fret)
{
    return [fret](ClickRig& r) {
        // Uses the fret zone handler to put the dot at that fret.
        r.board.fretClick(6, fret);
        // The last token then names fret 7, not the dot's fret, so replaying the last note and
        // clicking the fret zone leave different states.
        r.neck.lastnotefret[6] = "ehigh7";
    };
}

// A real click at a point of the window does exactly what the handler of the control that the
// layout puts in front there does.
TEST(NeckMouse, ClickReachesTheControlInFront)
{
    const std::vector<MouseCase> cases = {
        {"fret zone", noSetup, 5175, 2205, "a5"},
        {"fret zone of the high e", noSetup, 7470, 1365, "highE9"},
        {"fret zone, right button", noSetup, 5175, 2205, "a5", Qt::RightButton},
        {"shown dot of the A string", noSetup, 3870, 2190, "A"},
        {"shown open marker", noSetup, 1725, 1815, "Gopen"},
        {"hidden open marker: the open zone beneath", noSetup, 1725, 2220, "AO"},
        {"open zone of a muted string", noSetup, 1700, 2415, "EO"},
        {"shown mute marker of the low E: no action", noSetup, 1425, 2370, "eXb"},
        {"hidden mute marker: the mute zone beneath", noSetup, 1380, 2025, "dX"},
        {"mute zone in front of the open zone", noSetup, 1545, 2010, "dX"},
        {"high e's dot lies behind its fret zone", highEDotAt(5), 5205, 1395, "highE5"},
        {"high e's dot where no zone lies", highEDotAt(19), 11190, 1400, "ehigh"},
        {"high e's mute marker lies behind its mute zone", [](ClickRig& r) { r.board.muteclick(6); }, 1400, 1350, "ehighX"},
        {"high e's mute marker above its zone", [](ClickRig& r) { r.board.muteclick(6); }, 1400, 1250, "ehighXb"},
        {"lower row in front where rows overlap", noSetup, 4500, 2310, "e4"},
        {"wire between two fret zones", noSetup, 7185, 2400, ""},
        {"title strip over the high e", noSetup, 3000, 1290, "lblQuorvel"},
        {"title strip where both labels lie", noSetup, 8000, 1290, "lblLinktosite"},
        {"title strip, right button: the label takes only the left", noSetup, 3000, 1290, "lblQuorvel", Qt::RightButton},
        {"right of the site link as laid out", noSetup, 9900, 1290, "highE15"},
        {"just below the title labels", noSetup, 3000, 1320, "highE2"},
        {"title label above the neck", noSetup, 5000, 1100, "lblQuorvel"},
        {"below the neck", noSetup, 5000, 3000, ""},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Two fresh rigs per case: one gets the real click, the other the handler call.
        ClickRig clicked, expected;
        // Both rigs get the setup, then their logs are cleared, so only the click's effects are
        // compared.
        for (ClickRig* r : {&clicked, &expected}) {
            c.setup(*r);
            r->rig.audio.clearLog();
            r->rig.chartLog().clear();
        }
        clicked.click(c.x, c.y, c.button);
        actOn(expected, c.control, c.button);
        EXPECT_EQ(clicked.state(), expected.state());
    }
}

// A press on one control and a release on another must not count as a click: this is checked
// between two fret zones, from a label to a zone, and from a zone to a label.
TEST(NeckMouse, PressAndReleaseOnDifferentControlsIsNoClick)
{
    ClickRig r;
    const std::string before = r.state();
    r.pressAt(5175, 2205);  // a5
    r.releaseAt(5800, 2205); // a6
    r.pressAt(3000, 1290);  // lblQuorvel
    r.releaseAt(3000, 1400); // highE2
    r.pressAt(3000, 1400);  // highE2
    r.releaseAt(3000, 1290); // lblQuorvel
    EXPECT_EQ(r.state(), before);
}

TEST(NeckMouse, ThePaneLiesOverTheNeckOnlyAndInFrontThere)
{
    ClickRig r;
    NeckOverlay* pane = r.board.overlay();
    // The pane covers exactly the neck band, 1170 to 11790 across and 1215 to 2565 down in twips,
    // which is 10620 by 1350 twips.
    EXPECT_EQ(pane->geometry(), twipsRect(1170, 1215, 11790 - 1170, 2565 - 1215));
    // The points include the title strip over the high e, a shown dot and a shown open marker;
    // each must land on the pane, which then dispatches the click itself.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{1230, 1260}, {3000, 1290}, {8000, 1300}, {3870, 2190}, {1725, 1815}, {11700, 2500}})
        EXPECT_EQ(r.w.childAt(r.pixel(x, y)), pane) << x << "," << y;
    // The controls around the neck still take their own mouse events.
    for (const char* name : {"imgStrum", "imgSave", "imgFromtab", "imgGetmore", "lstRoot", "lstVar", "cmbNotes", "optNote",
                             "optNosound", "Image1", "lblTab"}) {
        auto* widget = r.w.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        QWidget* taker = r.w.childAt(widget->mapTo(&r.w, widget->rect().center()));
        // Either the widget or one of its children owns its centre, so the pane does not cover
        // these controls.
        EXPECT_TRUE(taker == widget || widget->isAncestorOf(taker)) << name;
    }
    // Above the neck the title labels take their clicks themselves.
    EXPECT_EQ(r.w.childAt(r.pixel(5000, 1100)), r.w.links().lblQuorvel());
}

TEST(NeckMouse, TitleLabelsKeepTheirPointingHandOverTheNeck)
{
    ClickRig r;
    // Qt passes a move on only when the pointer goes somewhere else.
    QTest::mouseMove(r.w.windowHandle(), r.pixel(5000, 1400));
    // Moving first to another point makes Qt deliver this move; over the label the pane shows the
    // pointing hand the label would show.
    QTest::mouseMove(r.w.windowHandle(), r.pixel(3000, 1290));
    EXPECT_EQ(r.board.overlay()->cursor().shape(), Qt::PointingHandCursor);
    // Just below the labels the point is over highE2, so the cursor goes back to the arrow.
    QTest::mouseMove(r.w.windowHandle(), r.pixel(3000, 1400));
    EXPECT_EQ(r.board.overlay()->cursor().shape(), Qt::ArrowCursor);
}

// --- What each click does ------------------------------------------------------------------------

TEST(FretClick, EveryZoneShowsItsDotAndSendsItsToken)
{
    ClickRig r;
    for (int s = 1; s <= kStrings; ++s) {
        for (int f = 1; f <= neck::kHighestFret; ++f) {
            SCOPED_TRACE(fretboard::notefret(s, f));
            // A snapshot taken before each click; only string s's entry should change.
            std::vector<std::string> markers = test::markers(r.neck);
            r.rig.audio.clearLog();
            r.board.fretClick(s, f);
            markers[s - 1] = fretleftText(f); // the only marker shown on the string
            EXPECT_EQ(test::markers(r.neck), markers);
            EXPECT_EQ(r.neck.lastnotefret[s], fretboard::notefret(s, f));
            EXPECT_EQ(r.neck.tabfret[s], std::to_string(f));
            // Exactly one play op per click, whatever was played before.
            const Ops plays = r.rig.audio.ops({"play"});
            ASSERT_EQ(plays.size(), 1u);
            // The file played comes from fretboard::highfretfile, not from the clicked string's
            // own file name.
            EXPECT_EQ(plays[0].value, r.sound.notePath(fretboard::highfretfile(s, f)));
        }
    }
}

TEST(FretClick, FromEveryStateOfTheString)
{
    struct Case {
        const char* what;
        std::function<void(ClickRig&)> setup;
        int string, fret;
        // The expected shown text for the string is the fret's left edge in twips, e.g. 5070 for
        // fret 5 and 10575 for fret 17.
        std::string dotLeft;
    };
    const std::vector<Case> cases = {
        {"muted A string", [](ClickRig& r) { r.board.muteclick(2); }, 2, 5, "5070"},
        {"open low E", [](ClickRig& r) { r.board.openZoneClick(1); }, 1, 1, "2235"},
        {"fretted elsewhere: the dot moves", [](ClickRig& r) { r.board.fretClick(6, 3); }, 6, 9, "7335"},
        {"the fret it stands on", [](ClickRig& r) { r.board.fretClick(4, 12); }, 4, 12, "8715"},
        {"G string open and muted after the caption picture", [](ClickRig& r) {
             r.board.muteclick(4);
             r.board.image1Click();
         }, 4, 17, "10575"},
    };
    // Each case runs with the note option and again with the no-sound option.
    for (bool sound : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sound ? "" : ", no sound"));
            ClickRig r;
            (sound ? r.board.optNote() : r.board.optNosound())->setChecked(true);
            c.setup(r);
            r.rig.audio.clearLog();
            r.board.fretClick(c.string, c.fret);
            EXPECT_EQ(test::shown(r.neck, c.string), c.dotLeft);
            EXPECT_EQ(r.neck.lastnotefret[c.string], fretboard::notefret(c.string, c.fret));
            // Clicked again, the note change is made again.
            EXPECT_EQ(r.rig.audio.ops({"play"}).size(), sound ? 1u : 0u);
            // The note is loaded even without sound; only the play op depends on the option.
            EXPECT_EQ(r.rig.audio.ops({"loadpath"}).size(), 1u);
            // A fret click clears listchord.
            EXPECT_FALSE(r.w.lists().listchord);
        }
    }
}

TEST(OpenZoneClick, ShowsTheStringOpenAndSoundsIt)
{
    struct Case {
        const char* what;
        std::function<void(ClickRig&)> setup;
    };
    const std::vector<Case> cases = {
        {"open", [](ClickRig& r) { r.board.openZoneClick(3); }},
        {"muted", [](ClickRig& r) { r.board.muteclick(3); }},
        {"fretted", [](ClickRig& r) { r.board.fretClick(3, 7); }},
    };
    for (bool sound : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sound ? "" : ", no sound"));
            ClickRig r;
            (sound ? r.board.optNote() : r.board.optNosound())->setChecked(true);
            c.setup(r);
            // Moves the clock on so that effects of the setup come before the log is cleared.
            r.rig.clock.advance(1000);
            r.rig.audio.clearLog();
            // String 3 alternates between MediaPlayer3 and MediaPlayer13. With the toggle at 1 the
            // note loads into MediaPlayer3 and MediaPlayer13 is the one halted; otherwise the
            // other way round.
            const int toggle = r.sound.nextvoice[3];
            const std::string older = toggle == 1 ? "MediaPlayer13" : "MediaPlayer3";
            const std::string loaded = toggle == 1 ? "MediaPlayer3" : "MediaPlayer13";
            r.board.openZoneClick(3);
            EXPECT_EQ(test::shown(r.neck, 3), "o");
            EXPECT_EQ(r.neck.lastnotefret[3], "d0");
            EXPECT_EQ(r.neck.tabfret[3], "0");
            const std::string path = r.sound.notePath("3_0.mp3");
            // A load always comes first, then selfstart False; play is added only when sound is
            // on.
            Ops ops = {{loaded, "loadpath", path}, {loaded, "selfstart", "False"}};
            if (sound)
                ops.push_back({loaded, "play", path});
            EXPECT_EQ(r.rig.audio.log(), ops);
            // The older player is halted 150 ticks later, and only when sound is on.
            r.rig.clock.advance(150);
            const Ops halts = sound ? Ops{{older, "halt", ""}} : Ops{};
            EXPECT_EQ(r.rig.audio.ops({"halt"}), halts);
        }
    }
}

TEST(ReplayClicks, OpenMarkerAndDotSoundTheNoteAgainAndTouchNoMarker)
{
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "play new note" : "no sound");
        ClickRig r; // C major: the A string at fret 3, the G string open
        (sound ? r.board.optNote() : r.board.optNosound())->setChecked(true);
        // Set beforehand so the test can check that a replay clears it.
        r.w.lists().listchord = true;
        const std::vector<std::string> markers = test::markers(r.neck);

        r.board.dotClick(2);
        r.board.openMarkerClick(4);

        EXPECT_EQ(test::markers(r.neck), markers);
        EXPECT_EQ(r.neck.lastnotefret[2], "a3");
        EXPECT_EQ(r.neck.lastnotefret[4], "g0");
        EXPECT_EQ(r.neck.tabfret[2], "3");
        EXPECT_EQ(r.neck.tabfret[4], "0");
        EXPECT_EQ(r.sound.notesource[2], kCustom);
        EXPECT_EQ(r.sound.notesource[4], kCustom);
        EXPECT_FALSE(r.w.lists().listchord);
        const std::string a3 = r.sound.notePath("2_3.mp3"), g0 = r.sound.notePath("4_0.mp3");
        // The ops follow the order of the calls: string 2's load, selfstart and play, then string
        // 4's.
        Ops ops = {{"MediaPlayer2", "loadpath", a3}, {"MediaPlayer2", "selfstart", "False"}};
        if (sound)
            ops.push_back({"MediaPlayer2", "play", a3});
        ops.push_back({"MediaPlayer4", "loadpath", g0});
        ops.push_back({"MediaPlayer4", "selfstart", "False"});
        if (sound)
            ops.push_back({"MediaPlayer4", "play", g0});
        EXPECT_EQ(r.rig.audio.log(), ops);
        // Each string loaded into its plain-numbered player and its toggle now reads 2, so as with
        // string 3 above its next note goes to the other player.
        EXPECT_EQ(r.sound.nextvoice[2], 2);
        EXPECT_EQ(r.sound.nextvoice[4], 2);
    }
}

TEST(Image1Click, ShowsTheGStringOpenAndChangesNothingElse)
{
    struct Case {
        const char* what;
        std::function<void(ClickRig&)> setup;
        std::string muteMarker; // gXb afterwards
    };
    const std::vector<Case> cases = {
        {"fretted", [](ClickRig& r) { r.board.fretClick(4, 5); }, "hidden"},
        {"muted", [](ClickRig& r) { r.board.muteclick(4); }, "shown"},
        {"open", [](ClickRig&) {}, "hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickRig r;
        c.setup(r);
        r.rig.clock.advance(1000);
        r.rig.audio.clearLog();
        r.rig.chartLog().clear();
        // Snapshots of the per-string texts and toggles, to show that the caption picture leaves
        // them unchanged.
        const auto tabs = r.neck.tabfret;
        const auto lastnotes = r.neck.lastnotefret;
        const auto tags = r.sound.notesource;
        const auto toggles = r.sound.nextvoice;

        // A real mouse click on the widget, not a call to image1Click.
        r.click(r.board.image1());

        EXPECT_TRUE(r.neck.dot(4)->isHidden());
        EXPECT_FALSE(r.neck.openMarker(4)->isHidden());
        // The mute marker stays as the setup left it: shown only when the string was muted.
        EXPECT_EQ(r.neck.muteMarker(4)->isHidden() ? "hidden" : "shown", c.muteMarker);
        EXPECT_EQ(r.neck.tabfret, tabs);
        EXPECT_EQ(r.neck.lastnotefret, lastnotes);
        EXPECT_EQ(r.sound.notesource, tags);
        EXPECT_EQ(r.sound.nextvoice, toggles);
        // The picture plays nothing and writes nothing to the chart.
        EXPECT_TRUE(r.rig.audio.log().empty());
        EXPECT_TRUE(r.rig.chartLog().entries().empty());
    }
}

TEST(Image1Click, ThenTheOpenMarkerSetsTheMutedGStringOpenBesideItsMuteMarker)
{
    ClickRig r;
    r.board.muteclick(4);
    r.board.image1Click();
    // After the picture, the open marker's replay sets the G string's tab to 0 and its last note
    // to g0, while the mute marker stays shown.
    r.board.openMarkerClick(4);
    EXPECT_EQ(r.neck.tabfret[4], "0");
    EXPECT_EQ(r.neck.lastnotefret[4], "g0");
    EXPECT_FALSE(r.neck.muteMarker(4)->isHidden());
    EXPECT_FALSE(r.neck.openMarker(4)->isHidden());
    r.board.fretClick(4, 2); // hides both
    EXPECT_EQ(test::shown(r.neck, 4), fretleftText(2));
}

TEST(Image1Click, AsLaidOut)
{
    ClickRig r;
    ImageControl* image = r.board.image1();
    EXPECT_EQ(image->objectName(), "Image1");
    EXPECT_EQ(image->parentWidget(), r.w.picture1());
    // 1245 by 315 twips gives 83 by 21 pixels, i.e. 15 twips per pixel here.
    EXPECT_EQ(image->geometry(), twipsRect(4350, 7350, 1245, 315));
    EXPECT_EQ(image->geometry().size(), QSize(83, 21));
    EXPECT_EQ(image->picture(), ":/images/image1.svg");
    EXPECT_TRUE(image->isVisible());
}

// --- A chord built on the neck with the mouse ----------------------------------------------------

TEST(NeckMouse, ChordBuiltByClicksShowsOnTheTabLineAndStrums)
{
    ClickRig r;
    r.click(3900, 2400);  // e3
    r.click(1700, 2200);  // AO: the A string's open marker is hidden
    r.click(1380, 2025);  // dX
    r.click(9580, 1800);  // g14, played from the B string
    r.click(1700, 1600);  // BO
    r.click(11630, 1380); // highE20
    EXPECT_EQ(test::markers(r.neck),
              (std::vector<std::string>{fretleftText(3), "o", "x", fretleftText(14), "o", fretleftText(20)}));

    r.rig.clock.advance(100); // the TAB line follows within one tick of its timer
    // One entry per string from low E to high e, with x for the muted D string and 0 for open
    // strings.
    EXPECT_EQ(r.neck.lblTab()->text(), " 3   0   x 14   0 20");

    r.rig.clock.advance(1000);
    r.rig.audio.clearLog();
    r.click(r.w.findChild<QWidget*>("imgStrum"));
    r.rig.clock.advance(1000);
    std::vector<std::string> files;
    // Only play ops count; the order of the files is the order in which the strum played the
    // strings.
    for (const auto& op : r.rig.audio.ops({"play"}))
        files.push_back(op.value);
    std::vector<std::string> expected;
    // The muted string plays x.mp3, and the G string at fret 14 plays the B string's fret 10 file.
    for (const char* file : {"1_3.mp3", "2_0.mp3", "x.mp3", "5_10.mp3", "5_0.mp3", "6_20.mp3"})
        expected.push_back(r.sound.notePath(file));
    EXPECT_EQ(files, expected);
    // After clicks on the neck, every string's note source is kCustom.
    EXPECT_EQ(r.sound.notesource, PerString<std::string>(kCustom));
    EXPECT_FALSE(r.w.lists().listchord);

    // The caption picture shows the G string open; the TAB line and the strum keep its fret.
    r.click(r.board.image1());
    // The marker now shows the G string open, but the TAB line below still reads 14 for it.
    EXPECT_EQ(test::shown(r.neck, 4), "o");
    r.rig.clock.advance(100);
    EXPECT_EQ(r.neck.lblTab()->text(), " 3   0   x 14   0 20");
}

} // namespace
} // namespace quorvel
