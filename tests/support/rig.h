#pragma once
#include "app/mainwindow.h"
#include "platform/platform.h"
#include "support/chartlog.h"
#include "support/fakeaudio.h"
#include "support/fakeshell.h"
#include "support/manualclock.h"
#include "support/recordingmessages.h"
#include "support/scripteddialogs.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

// A main window on the test platform: a temporary program folder, the virtual clock, recording
// players, a fake browser, recorded message boxes, scripted dialogs and what its chart is sent.
class Rig {
public:
    struct Options {
        // Each set holds stand-ins for all its note files, which the fake players never decode.
        std::vector<std::string> soundSets{"chorus", "clean", "nylon"};
        bool load = true; // run the window's load handler
        // An existing program folder, such as another rig's, to start the program again on what
        // an earlier run left; empty: a new temporary folder.
        std::filesystem::path programDir{};
        // Real timers on the event loop, as the program has, instead of the virtual clock (which
        // then stays unused).
        bool realTimers = false;
        // No program folder at all, as when start-up could not find it (programDir is not used).
        bool noProgramFolder = false;
    };
    Rig();
    explicit Rig(Options options);
    ~Rig();

    // The program folder; empty for noProgramFolder.
    std::filesystem::path programDir() const;
    MainWindow& window() { return *window_; }
    // What the window sent its chart since it was made (before its load handler ran).
    ChartLog& chartLog() { return *chartLog_; }
    // Shows the window as the program does and runs events until its first frame is on screen;
    // false when it never came.
    [[nodiscard]] bool show();

    ManualClock& clock;
    FakeAudio& audio;
    FakeShellOpener& shell;
    RecordingMessageBoxes& messages;
    ScriptedDialogRunner& dialogs;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    QTemporaryDir dir_;
    Platform platform_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ChartLog> chartLog_;

    Rig(Options options, std::unique_ptr<Parts> parts);
};

// A platform over `programDir` with the given players and clock (the virtual clock when none is
// given), a fake browser, recorded message boxes and scripted dialogs: for tests that run the
// window on real players.
Platform testPlatform(const std::filesystem::path& programDir, std::unique_ptr<AudioBackend> audio,
                      std::unique_ptr<TimerFactory> timers = std::make_unique<ManualClock>());

// showWindow, then events until the window's first frame is on screen (false: it never came).
bool showOnScreen(MainWindow& window, Platform& platform);

// Makes a sound-set folder holding the given note files, each a stand-in of a few silent frames.
void makeSoundSet(const std::filesystem::path& folder, const std::vector<std::string>& files);

// The program folder of the build, with the generated sound sets.
std::filesystem::path builtProgramDir();
std::filesystem::path fixturesDir();

} // namespace quorvel::test
