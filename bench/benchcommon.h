#pragma once
// What the bench's children share: the program started as a user starts it, the event loop, and
// the figures reported back to the bench.
#include "app/mainwindow.h"
#include "app/program.h"
#include "audio/noteplayer.h"
#include "audio/sdlaudio.h"
#include "platform/perstring.h"
#include "platform/platform.h"
#include "sound/soundengine.h"
#include "support/mixedstream.h"
#include "support/rig.h"
#include "support/scripteddialogs.h"

#include <QEventLoop>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::bench {

using test::Clock;

constexpr int kStrums = 30;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

inline double largest(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return v.empty() ? NAN : m;
}

// A figure for the bench, as a "name value" line.
inline void report(const char* name, double value)
{
    std::printf("%s %.6f\n", name, value);
}

// Runs the event loop for `ms`; not QTest::qWait, whose naps between rounds make timers late.
inline void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program as start-up leaves it, shown, on the desktop platform with its real timers and SDL
// players; only the dialogs answer from a script.
struct Program {
    Platform platform;
    ScriptedDialogRunner* dialogs = nullptr;
    std::unique_ptr<MainWindow> window;

    Program()
    {
        platform = desktopPlatform(test::builtProgramDir());
        auto scripted = std::make_unique<ScriptedDialogRunner>();
        dialogs = scripted.get();
        platform.dialogs = std::move(scripted);
        window = std::make_unique<MainWindow>(platform);
        window->load();
        showWindow(*window, platform);
        // The audio device opens after the first frame; then start-up's loaders run.
        for (int waited = 0; audio().opening() && waited < 3000; waited += 10)
            runEvents(10);
        runEvents(500);
    }
    ~Program() { window.reset(); }

    SdlAudio& audio() const { return static_cast<SdlAudio&>(*platform.audio); }
    template <class T> T* child(const char* name) const { return window->findChild<T*>(name); }
    // The loaders have run and every note they loaded is decoded.
    bool chordLoaded() const
    {
        return !window->sound().tmrLoadchord().enabled() && !audio().decoding();
    }
};

// A user's click on a list entry; the entry is scrolled into view first.
inline void clickEntry(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// The note file each string of a strum pressed now sounds.
inline std::vector<std::string> strumFiles(SoundEngine& sound)
{
    std::vector<std::string> files;
    for (int s = 1; s <= kStrings; ++s) {
        const NotePlayer* p = sound.notesource[s] == kPreset ? sound.bankPlayer(sound.activebank, s) : sound.newestVoice(s);
        files.push_back(p ? p->loadpath() : "");
    }
    return files;
}

// Strums, neck clicks and a progression's beats, found in the mixed stream; with a monitor source,
// in what the sound server played.
int soundChild(const std::optional<std::string>& monitorSource);

// Strums pressed right after choosing another sound set, and strums across a stop of the whole
// process; the same way, in the mixed stream or in what the sound server played.
int lateStrumsChild(const std::optional<std::string>& monitorSource);

// A second press 300 ms into a strum, and notes changed on the neck, found in the mixed stream:
// how long what they halt sounds, and the silence after.
int haltsChild();

// A fresh program's first strum, pressed `delayMs` after its window's first frame, and a second one
// `againMs` after it, found in what the sound server played.
int firstStrumChild(int delayMs, int againMs, const std::string& monitorSource);

// Chords saved one after another to a quiet Cdata.dat in `folder`, beside the floor of the same
// bytes written, synced and renamed with nothing read.
int savesChild(const std::filesystem::path& folder);

} // namespace quorvel::bench
