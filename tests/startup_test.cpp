/*
 * Tests the program's start-up: which sound set is listed and chosen from notes_effects, the order
 * of chart variables sent during the first C major lookups, the state of lists, sound, neck and
 * timers after loading, the chart backdrop read from the program folder, and when start-up
 * messages appear relative to the window's first painted frame. Most tests use a test::Rig that
 * bundles a program folder, FakeAudio, a manual clock and recording message boxes. One test builds
 * its own Platform to count paints before each message, and the last runs the built program as a
 * separate process.
 */
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "custom/customchords.h"
#include "neckview/neckview.h"
#include "platform/timers.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "custom/custommessages.h"
#include "support/rig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace quorvel {
namespace {

// Collects the combo box's item texts in order, so a whole list can be compared in one EXPECT_EQ;
// an empty box gives an empty vector.
std::vector<std::string> entries(QComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

// Each case fills notes_effects before loading. The listing comes back sorted, and the exact name
// "chorus" is passed over for the next entry unless it is the only set, so
// {"nylon","clean","chorus"} lists as chorus, clean, nylon with index 1 ("clean") chosen.
TEST(StartUp, ChoosesTheSoundSet)
{
    struct Case {
        std::string what;
        std::vector<std::string> folders, files; // inside notes_effects
        bool makeFolder;                         // notes_effects itself
        std::vector<std::string> listed;
        // The combo box's current index, -1 when nothing is listed.
        int selected;
        // The chosen set's name; empty when no set was found.
        std::string soundset;
        bool told; // the user hears that there is no sound set
    };
    const std::vector<Case> cases = {
        {"chorus is passed over", {"nylon", "clean", "chorus"}, {}, true, {"chorus", "clean", "nylon"}, 1, "clean", false},
        {"only the exact name is passed over", {"Chorus", "zeta"}, {}, true, {"Chorus", "zeta"}, 0, "Chorus", false},
        {"a longer name is no chorus", {"chorus2", "zeta"}, {}, true, {"chorus2", "zeta"}, 0, "chorus2", false},
        {"one set", {"solo"}, {}, true, {"solo"}, 0, "solo", false},
        {"files and hidden folders are no sets", {".cache", "clean"}, {"readme.txt", "x.mp3"}, true, {"clean"}, 0,
         "clean", false},
        {"chorus alone is used", {"chorus"}, {}, true, {"chorus"}, 0, "chorus", false},
        {"an empty notes_effects", {}, {"x.mp3"}, true, {}, -1, "", true},
        {"no notes_effects", {}, {}, false, {}, -1, "", true},
    };
    for (const Case& c : cases) {
        // No sets are made and load is held back, so each case can build the folder itself before
        // load() reads it.
        test::Rig rig(test::Rig::Options{.soundSets = {}, .load = false});
        const auto sets = rig.programDir() / "notes_effects";
        if (c.makeFolder)
            std::filesystem::create_directories(sets);
        for (const std::string& folder : c.folders)
            test::makeSoundSet(sets / folder, setNoteFiles());
        for (const std::string& file : c.files)
            std::ofstream(sets / file) << "x";

        MainWindow& w = rig.window();
        w.load();
        EXPECT_EQ(entries(w.sound().cmbNotes()), c.listed) << c.what;
        EXPECT_EQ(w.sound().cmbNotes()->currentIndex(), c.selected) << c.what;
        EXPECT_EQ(w.sound().soundset, c.soundset) << c.what;
        EXPECT_TRUE(rig.messages.shown.empty()) << c.what << ": said before the window is on screen";
        ASSERT_TRUE(rig.show()) << c.what;
        // Exactly one message when no set exists, none otherwise.
        ASSERT_EQ(rig.messages.shown.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            EXPECT_EQ(rig.messages.shown[0].title, "Quorvel Guitar Chord Dictionary");
            EXPECT_TRUE(rig.messages.shown[0].text.contains("notes_effects")) << c.what;
        }
        // C major is shown whatever the sound sets.
        EXPECT_EQ(w.lists().notefile[2], "2_3.mp3") << c.what;
        EXPECT_EQ(w.chart().flash()->getVariable("_root.chordname"), "Cmaj") << c.what;
        // Without a set its note files are not looked for in notes_effects itself.
        rig.clock.advance(100);
        // The equality means note files are loaded exactly when a set was chosen, after the clock
        // has let the start-up preload run.
        EXPECT_EQ(rig.audio.ops({"loadpath"}).empty(), c.soundset.empty()) << c.what;
    }
}

// The expected log runs: the root click without a type ("C", fret numbers 21 to 24, no voicing),
// then the type click for Cmaj with its per-string variables, then the movie path, then the same
// variables sent again and the chord name last.
TEST(StartUp, ChartHearsBothLookupsThenTheMovieThenCMajorAgain)
{
    test::Rig rig;
    const ChartControl& chart = *rig.window().chart().flash();
    const std::string movie = (rig.programDir() / "chart.svg").string();
    const std::vector<test::ChartLog::Entry> expected = {
        // The root click while no type is selected: "C" alone, and no voicing found.
        {"highest", "1"}, {"lowest", "20"}, {"chordname", "C"},
        {"lowest", "21"}, {"fret2num", "22"}, {"fret3num", "23"}, {"fret4num", "24"},
        // The type click: C major.
        {"highest", "1"}, {"lowest", "20"}, {"chordname", "Cmaj"},
        {"varE", "1"}, {"varA", "5"}, {"varD", "4"}, {"varG", "2"}, {"varB", "3"}, {"varE2", "2"},
        {"lowest", "0"}, {"fret2num", "1"}, {"fret3num", "2"}, {"fret4num", "3"},
        {test::ChartLog::kMovie, movie},
        {"varE", "1"}, {"varA", "5"}, {"varD", "4"}, {"varG", "2"}, {"varB", "3"}, {"varE2", "2"},
        {"lowest", "0"}, {"fret2num", "1"}, {"fret3num", "2"}, {"fret4num", "3"},
        {"chordname", "Cmaj"}};
    EXPECT_EQ(rig.chartLog().entries(), expected);
    EXPECT_EQ(chart.movie().toStdString(), movie);
    // The movie path names chart.svg in the program folder, but no file was written there, so no
    // backdrop is drawn.
    EXPECT_FALSE(chart.hasBackdrop()) << "the test's program folder has no chart.svg";
    EXPECT_EQ(chart.size(), QSize(ChartPanel::kWidth, ChartPanel::kHeight));
}

// A default Rig has loaded already; these are the values it leaves behind before any timer has
// run.
TEST(StartUp, StateAfterwards)
{
    test::Rig rig;
    MainWindow& w = rig.window();
    EXPECT_EQ(w.lists().rootText(), "C");
    EXPECT_EQ(w.lists().varText(), "maj");
    EXPECT_TRUE(w.lists().lstVar()->isEnabled());
    EXPECT_TRUE(w.lists().listchord);
    EXPECT_EQ(w.lists().chordorigin, kOriginPresets);
    EXPECT_EQ(w.chart().chartfret, PerString<int>(20)) << "left at 20 until the next chart update";
    EXPECT_EQ(w.sound().nextvoice, PerString<int>(1));
    EXPECT_EQ(w.sound().activebank, 1);
    EXPECT_EQ(w.neck().lastnotefret[2], "a3");
    EXPECT_EQ(w.neck().tabfret[2], "3");
    // Exactly these three timers are running after load, in this order.
    EXPECT_EQ(rig.clock.enabledTimers(), (std::vector<std::string>{"tmrLoadC", "tmrLoadchord", "tmrTab"}));
    // Letting 100 ms pass runs tmrTab, which fills the tab label: x for the muted low string, then
    // 3 2 0 1 0 for C major, matching tabfret[2] being "3".
    rig.clock.advance(100);
    EXPECT_EQ(w.neck().lblTab()->text(), " x   3   2   0   1   0");
}

TEST(StartUp, ThePicturesComeWithTheProgram)
{
    test::Rig rig;
    EXPECT_TRUE(QFile::exists(":/images/neck.svg"));
}

// chart.svg must exist before load(), because the backdrop is read while loading.
TEST(StartUp, DrawsTheBackdropFromTheProgramFolder)
{
    test::Rig rig(test::Rig::Options{.load = false});
    std::ofstream(rig.programDir() / "chart.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="175" height="276"><rect width="175" height="276"/></svg>)";
    rig.window().load();
    EXPECT_TRUE(rig.window().chart().flash()->hasBackdrop());
}

// Message boxes that note how often the window had been painted when each was shown.
class FrameAwareMessages : public MessageBoxes, public QObject {
public:
    // Installs this object as the window's event filter, so each event the window gets is seen
    // here first; it must be called before the window is shown, or early paints go uncounted.
    void watch(QWidget& window) { window.installEventFilter(this); }
    // Counts only paint events and returns false, so every event still reaches the window.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
    std::vector<std::pair<std::string, int>> shown; // text, paints before it

protected:
    // Records each message with the number of paints seen so far; title and icon are dropped.
    void present(const QString&, const QString& text, Icon) override { shown.emplace_back(text.toStdString(), paints); }
};

// Cdata.dat is a FIFO and there is no notes_effects, so start-up has two things to say. With the
// loader ticking first, both wait for the first frame; otherwise the set message comes on showing
// and the Cdata message as soon as the tick runs.
TEST(StartUp, ItsMessagesComeOnceOverTheWindowAfterItsFirstFrame)
{
    const std::string noSet = "No sound set was found in notes_effects.";
    const auto cdataText = [](const std::filesystem::path& program) {
        return (program / "Cdata.dat").string() + " is a FIFO, not a regular file" + std::string(custom::kStartupNotReadTail);
    };
    for (bool loaderFirst : {true, false}) {
        SCOPED_TRACE(loaderFirst ? "the loader ticks before the first frame" : "the first frame comes first");
        QTemporaryDir dir;
        const std::filesystem::path program = dir.path().toStdString();
        // A named pipe makes Cdata.dat exist without being a regular file, which gives the second
        // message.
        ASSERT_EQ(::mkfifo((program / "Cdata.dat").c_str(), 0644), 0);
        Platform platform = test::testPlatform(program, std::make_unique<FakeAudio>());
        // The platform takes ownership through reset; the raw pointer is kept only to read what
        // was recorded.
        auto* messages = new FrameAwareMessages;
        platform.messages.reset(messages);
        auto& clock = static_cast<ManualClock&>(*platform.timers);
        MainWindow w(platform);
        // Watching starts before load and show, so the first frame's paint is counted.
        messages->watch(w);
        w.load();
        if (loaderFirst)
            clock.advance(100);
        EXPECT_TRUE(messages->shown.empty()) << "nothing is said before the window exists";

        ASSERT_TRUE(test::showOnScreen(w, platform));
        if (!loaderFirst) {
            EXPECT_EQ(messages->shown.size(), 1u);
            clock.advance(100); // the window is on screen: said at once
        }
        ASSERT_EQ(messages->shown.size(), 2u);
        EXPECT_EQ(messages->shown[0].first, noSet);
        EXPECT_EQ(messages->shown[1].first, cdataText(program));
        for (const auto& [text, paintsBefore] : messages->shown)
            EXPECT_GE(paintsBefore, 1) << text;

        // A further paint and a long tick must not bring either message back.
        w.repaint();
        QCoreApplication::processEvents();
        clock.advance(1000);
        EXPECT_EQ(messages->shown.size(), 2u) << "each is said once";
    }
}

TEST(StartUp, ASetFolderNameThatIsNotUtf8IsUsedAsTheFileSystemGivesIt)
{
    // Raw bytes that are not valid UTF-8, used as a folder name.
    const std::string raw = "R\xE9"; // "Ré" in Latin-1
    test::Rig rig(test::Rig::Options{.soundSets = {raw, "clean"}});
    const std::filesystem::path set = rig.programDir() / "notes_effects" / raw;
    // Qt's temporary folder goes by text and could not remove a folder of this name.
    struct RemovedFirst {
        std::filesystem::path folder;
        ~RemovedFirst() { std::filesystem::remove_all(folder); }
    } removed{set};
    SoundEngine& sound = rig.window().sound();
    // Shown as text, kept as bytes: the set is listed first and chosen.
    EXPECT_EQ(entries(sound.cmbNotes()), (std::vector<std::string>{"R\uFFFD", "clean"}));
    EXPECT_EQ(sound.soundset, raw);
    ASSERT_TRUE(rig.show());
    EXPECT_TRUE(rig.messages.shown.empty()) << "every note file of the set is there";

    // Checks that at least count operations were logged, and that every one names an existing
    // regular file directly inside the set's folder.
    const auto expectInSet = [&](const std::vector<FakeAudio::Op>& ops, int count) {
        EXPECT_GE(static_cast<int>(ops.size()), count);
        for (const FakeAudio::Op& op : ops) {
            EXPECT_EQ(std::filesystem::path(op.value).parent_path(), set) << op.player;
            EXPECT_TRUE(std::filesystem::is_regular_file(op.value)) << op.player;
        }
    };
    rig.clock.advance(100); // the start-up preload
    // At least 12 loads, all from the byte-named folder.
    expectInSet(rig.audio.ops({"loadpath"}), 12u); // bank 1 and the second voices at least
    rig.audio.clearLog();
    sound.cmdStrum()->click();
    // Six hundred milliseconds lets the strum play every string, one play per string.
    rig.clock.advance(600);
    expectInSet(rig.audio.ops({"play"}), kStrings);

    // Chosen again by the user after another set, it moves every player back into its folder.
    QComboBox* combo = sound.cmbNotes();
    // Selects "clean" and then the byte-named set the way a user would, by setting the index and
    // emitting activated, so prevsoundset ends as "clean".
    for (int index : {1, 0}) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    EXPECT_EQ(sound.prevsoundset, "clean");
    EXPECT_EQ(sound.soundset, raw);
    EXPECT_TRUE(rig.messages.shown.empty());
    rig.audio.clearLog();
    sound.cmdStrum()->click();
    rig.clock.advance(600);
    expectInSet(rig.audio.ops({"play"}), kStrings);
}

// The program's own start in a process of its own, as a user starts it: the window drawn, the
// sound device opened after the first frame and closed again when the program quits just after it.
TEST(StartUp, AProgramProcessDrawsItsFirstFrameAndEndsCleanly)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform and SDL's dummy driver let the program run without a display or a
    // sound card.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    program.setProcessEnvironment(env);
    program.start(QUORVEL_TEST_LAUNCHER, {});
    // Waits up to 60 seconds; false if the process has not finished by then.
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 0) << errors;
    // toLongLong gives 0 for output that is not a number, so an empty or unreadable output fails
    // as well.
    EXPECT_GT(program.readAllStandardOutput().trimmed().toLongLong(), 0) << "no first frame";
}

} // namespace
} // namespace quorvel
