#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "custom/customchords.h"
#include "neckview/neckview.h"
#include "platform/timers.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "support/rig.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <gtest/gtest.h>

#include <fstream>

namespace quorvel {
namespace {

std::vector<std::string> entries(QComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

TEST(StartUp, ChoosesTheSoundSet)
{
    struct Case {
        std::string what;
        std::vector<std::string> folders, files; // inside notes_effects
        bool makeFolder;                         // notes_effects itself
        std::vector<std::string> listed;
        int selected;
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
        ASSERT_EQ(rig.messages.shown.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            EXPECT_EQ(rig.messages.shown[0].title, "Quorvel Guitar Chord Dictionary");
            EXPECT_TRUE(rig.messages.shown[0].text.contains("notes_effects")) << c.what;
        }
        // C major is shown whatever the sound sets.
        EXPECT_EQ(w.lists().notefile[2], "2_3.mp3") << c.what;
        EXPECT_EQ(w.chart().flash()->getVariable("_root.chordname"), "Cmaj") << c.what;
    }
}

TEST(StartUp, ChartHearsBothLookupsThenTheMovieThenCMajorAgain)
{
    test::Rig rig;
    const ChartControl& chart = *rig.window().chart().flash();
    const std::string movie = (rig.programDir() / "chart.svg").string();
    const std::vector<ChartControl::Entry> expected = {
        // The root click while no type is selected: "C" alone, and no voicing found.
        {"highest", "1"}, {"lowest", "20"}, {"chordname", "C"},
        {"lowest", "21"}, {"fret2num", "22"}, {"fret3num", "23"}, {"fret4num", "24"},
        // The type click: C major.
        {"highest", "1"}, {"lowest", "20"}, {"chordname", "Cmaj"},
        {"varE", "1"}, {"varA", "5"}, {"varD", "4"}, {"varG", "2"}, {"varB", "3"}, {"varE2", "2"},
        {"lowest", "0"}, {"fret2num", "1"}, {"fret3num", "2"}, {"fret4num", "3"},
        {ChartControl::kMovieEntry, movie},
        {"varE", "1"}, {"varA", "5"}, {"varD", "4"}, {"varG", "2"}, {"varB", "3"}, {"varE2", "2"},
        {"lowest", "0"}, {"fret2num", "1"}, {"fret3num", "2"}, {"fret4num", "3"},
        {"chordname", "Cmaj"}};
    EXPECT_EQ(chart.log(), expected);
    EXPECT_EQ(chart.movie().toStdString(), movie);
    EXPECT_FALSE(chart.hasBackdrop()) << "the test's program folder has no chart.svg";
    EXPECT_EQ(chart.size(), QSize(ChartPanel::kWidth, ChartPanel::kHeight));
}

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
    EXPECT_EQ(rig.clock.enabledTimers(), (std::vector<std::string>{"tmrLoadC", "tmrLoadchord", "tmrTab"}));
    rig.clock.advance(100);
    EXPECT_EQ(w.neck().lblTab()->text(), " x   3   2   0   1   0");
}

TEST(StartUp, ThePicturesComeWithTheProgram)
{
    test::Rig rig;
    EXPECT_TRUE(QFile::exists(":/images/neck.svg"));
}

TEST(StartUp, DrawsTheBackdropFromTheProgramFolder)
{
    test::Rig rig(test::Rig::Options{.load = false});
    std::ofstream(rig.programDir() / "chart.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="175" height="276"><rect width="175" height="276"/></svg>)";
    rig.window().load();
    EXPECT_TRUE(rig.window().chart().flash()->hasBackdrop());
}

// The program's own start in a process of its own, as a user starts it: the font configuration
// read ahead on its thread, the window drawn, the sound device opened after the first frame and
// closed again when the program quits just after it.
TEST(StartUp, AProgramProcessDrawsItsFirstFrameAndEndsCleanly)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    program.setProcessEnvironment(env);
    program.start(QUORVEL_TEST_LAUNCHER, {});
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 0) << errors;
    EXPECT_GT(program.readAllStandardOutput().trimmed().toLongLong(), 0) << "no first frame";
}

} // namespace
} // namespace quorvel
