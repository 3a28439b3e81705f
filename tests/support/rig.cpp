/*
 * Builds a main window over a test platform whose fakes the test can still reach, and offers free
 * helpers for tests that put their own platform together. The private constructor makes the fakes
 * first, binds the public references to them, then moves each fake into the platform the window
 * takes. The folder comes from a temporary directory or the options, and sound sets are written
 * into it before the window exists. Teardown removes the chart log and the window before the
 * platform and the fakes.
 */
#include "support/rig.h"

#include "app/program.h"
#include "chart/chartpanel.h"
#include "sound/soundsets.h"
#include "support/mp3frames.h"

#include <QTest>

#include <fstream>

namespace quorvel::test {

// Each fake lives on the heap, so the references bound to it stay valid after its owning pointer
// moves into the platform.
struct Rig::Parts {
    std::unique_ptr<ManualClock> clock = std::make_unique<ManualClock>();
    std::unique_ptr<FakeAudio> audio = std::make_unique<FakeAudio>();
    std::unique_ptr<FakeShellOpener> shell = std::make_unique<FakeShellOpener>();
    std::unique_ptr<RecordingMessageBoxes> messages = std::make_unique<RecordingMessageBoxes>();
    std::unique_ptr<ScriptedDialogRunner> dialogs = std::make_unique<ScriptedDialogRunner>();
};

Rig::Rig() : Rig(Options{}) {}

Rig::Rig(Options options) : Rig(std::move(options), std::make_unique<Parts>()) {}

// The public references are declared before parts_, so they are bound from `parts` before it is
// moved into parts_.
Rig::Rig(Options options, std::unique_ptr<Parts> parts)
    : clock(*parts->clock), audio(*parts->audio), shell(*parts->shell), messages(*parts->messages),
      dialogs(*parts->dialogs), parts_(std::move(parts))
{
    // With noProgramFolder the folder stays unset, so programDir() returns an empty path and no
    // sound set is written.
    if (!options.noProgramFolder)
        platform_.programDir =
            options.programDir.empty() ? std::filesystem::path(dir_.path().toStdString()) : options.programDir;
    for (const std::string& set : options.soundSets)
        if (platform_.programDir)
            makeSoundSet(*platform_.programDir / "notes_effects" / set, setNoteFiles());
    // With real timers the virtual clock stays in parts_, still alive, so rig.clock refers to an
    // unused object rather than a freed one.
    if (options.realTimers)
        platform_.timers = std::make_unique<QtTimerFactory>();
    else
        platform_.timers = std::move(parts_->clock);
    platform_.audio = std::move(parts_->audio);
    platform_.shell = std::move(parts_->shell);
    platform_.messages = std::move(parts_->messages);
    platform_.dialogs = std::move(parts_->dialogs);
    window_ = std::make_unique<MainWindow>(platform_);
    // Made before load(), so the log holds what the load handler sends the chart as well.
    chartLog_ = std::make_unique<ChartLog>(*window_->chart().flash());
    if (options.load)
        window_->load();
}

Rig::~Rig()
{
    // The log was built on the window's chart flash, so it goes before the window.
    chartLog_.reset();
    window_.reset(); // timers and players go before the clock and the audio fake
}

std::filesystem::path Rig::programDir() const
{
    return platform_.programDir.value_or(std::filesystem::path{});
}

bool Rig::show()
{
    return showOnScreen(*window_, platform_);
}

bool showOnScreen(MainWindow& window, Platform& platform)
{
    showWindow(window, platform);
    // A frame comes from events, not from time: the wait only bounds a window that never paints.
    return QTest::qWaitFor([&window] { return window.firstFrameWasShown(); }, 20000);
}

// The caller's clock or players go into the platform as given; only the browser, message boxes and
// dialogs are made here.
Platform testPlatform(const std::filesystem::path& programDir, std::unique_ptr<AudioBackend> audio,
                      std::unique_ptr<TimerFactory> timers)
{
    Platform platform;
    platform.programDir = programDir;
    platform.timers = std::move(timers);
    platform.audio = std::move(audio);
    platform.shell = std::make_unique<FakeShellOpener>();
    platform.messages = std::make_unique<RecordingMessageBoxes>();
    platform.dialogs = std::make_unique<ScriptedDialogRunner>();
    return platform;
}

void makeSoundSet(const std::filesystem::path& folder, const std::vector<std::string>& files)
{
    // Creates any missing parent folders and does nothing when they already exist.
    std::filesystem::create_directories(folder);
    // Every file of the set gets these same bytes.
    const Bytes note = silentFrames(kCdFrames, 3);
    for (const std::string& file : files)
        writeBytes(folder / file, note);
}

std::filesystem::path builtProgramDir()
{
    return QUORVEL_TEST_PROGRAM_DIR;
}

std::filesystem::path fixturesDir()
{
    return QUORVEL_TEST_FIXTURES;
}

} // namespace quorvel::test
