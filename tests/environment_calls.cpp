// Changes to the environment, seen by wrapping setenv and its kin in this test program alone.
// Another thread's getenv races each of them, so the program changes its environment only in
// main(), before any thread starts.
#include "app/mainwindow.h"
#include "app/program.h"
#include "app/weblinks.h"
#include "audio/sdlaudio.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "sound/soundengine.h"
#include "support/rig.h"
#include "support/sdlaudiocheck.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::mutex changesMutex;
std::vector<std::string>* changes = nullptr; // while a test records them

void noteChange(const std::string& what)
{
    std::lock_guard lock(changesMutex);
    if (changes)
        changes->push_back(what);
}

template <class Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
int setenv(const char* name, const char* value, int overwrite)
{
    noteChange(std::string("setenv ") + name + "=" + value);
    static const auto real = next<int (*)(const char*, const char*, int)>("setenv");
    return real(name, value, overwrite);
}
int unsetenv(const char* name)
{
    noteChange(std::string("unsetenv ") + name);
    static const auto real = next<int (*)(const char*)>("unsetenv");
    return real(name);
}
int putenv(char* assignment)
{
    noteChange(std::string("putenv ") + assignment);
    static const auto real = next<int (*)(char*)>("putenv");
    return real(assignment);
}
int clearenv()
{
    noteChange("clearenv");
    static const auto real = next<int (*)()>("clearenv");
    return real();
}
}

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Records every change to the environment while it lives.
class EnvironmentChanges {
public:
    EnvironmentChanges()
    {
        std::lock_guard lock(changesMutex);
        changes = &seen_;
    }
    ~EnvironmentChanges()
    {
        std::lock_guard lock(changesMutex);
        changes = nullptr;
    }
    std::vector<std::string> seen()
    {
        std::lock_guard lock(changesMutex);
        return seen_;
    }

private:
    std::vector<std::string> seen_;
};

// A stand-in for the desktop's opener: it writes the address it was given and the environment it
// was started with beside itself.
class FakeOpener {
public:
    FakeOpener()
    {
        std::ofstream script(path());
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$@\" > \"$0.address\"\n"
               << "env > \"$0.part\" && mv \"$0.part\" \"$0.environment\"\n";
        script.close();
        fs::permissions(path(), fs::perms::owner_all);
    }
    std::string path() const { return (fs::path(dir_.path().toStdString()) / "opener").string(); }
    // Once it ran: the names in its environment and the address it was given.
    bool ran() const { return fs::exists(path() + ".environment"); }
    std::set<std::string> names() const
    {
        std::ifstream in(path() + ".environment");
        std::set<std::string> names;
        for (std::string line; std::getline(in, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                names.insert(line.substr(0, equals));
        return names;
    }
    std::string address() const
    {
        std::ifstream in(path() + ".address");
        std::string line;
        std::getline(in, line);
        return line;
    }

private:
    QTemporaryDir dir_;
};

TEST(Environment, TheServerLatencyIsAskedForOnlyWhereTheUserAskedNothing)
{
    const char* const name = "PULSE_LATENCY_MSEC";
    const char* const before = std::getenv(name);
    const std::string saved = before ? before : "";
    struct Case {
        const char* users; // null: not set
        std::vector<std::string> changed;
        std::string value;
        std::vector<std::string> ownVariables;
    };
    const std::vector<Case> cases{
        {"30", {}, "30", {}},
        {nullptr, {"setenv PULSE_LATENCY_MSEC=50"}, "50", {name}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.users ? c.users : "not set");
        c.users ? setenv(name, c.users, 1) : unsetenv(name);
        EnvironmentChanges changed;
        EXPECT_EQ(SdlAudio::askServerLatency(), c.users == nullptr);
        EXPECT_EQ(changed.seen(), c.changed);
        EXPECT_STREQ(std::getenv(name), c.value.c_str());
        EXPECT_EQ(SdlAudio::environmentOfOurOwn(), c.ownVariables);
    }
    before ? setenv(name, saved.c_str(), 1) : unsetenv(name);
}

TEST(Environment, TheBrowserGetsNoneOfTheProgramsOwnVariables)
{
    // The test's main() set these, as the program's sets its own.
    const std::vector<std::vector<std::string>> cases{{"SDL_AUDIODRIVER"}, {"SDL_AUDIODRIVER", "QT_QPA_PLATFORM"}};
    for (const std::vector<std::string>& own : cases) {
        SCOPED_TRACE(::testing::PrintToString(own));
        FakeOpener opener;
        DesktopShellOpener shell(own, opener.path());
        EXPECT_EQ(shell.open(WebLinks::kHomePage), ShellOpener::kOpened);
        ASSERT_TRUE(eventually([&] { return opener.ran(); }));
        EXPECT_EQ(opener.address(), WebLinks::kHomePage);
        const std::set<std::string> names = opener.names();
        for (const std::string& name : own)
            EXPECT_FALSE(names.contains(name)) << name;
        EXPECT_TRUE(names.contains("XDG_RUNTIME_DIR")) << "the rest of the environment goes along";
        EXPECT_EQ(shell.open("file:///etc/passwd"), ShellOpener::kNotFound);
    }
}

TEST(Environment, NothingChangesItOnceTheProgramRuns)
{
    // The window's start-up, its sound device opening, a strum, a set change and a web link, all
    // on the program's own players and opener.
    EnvironmentChanges changed;
    FakeOpener opener;
    Platform platform = testPlatform(builtProgramDir(), std::make_unique<SdlAudio>(SdlAudio::Opening::Later));
    platform.shell = std::make_unique<DesktopShellOpener>(std::vector<std::string>{"SDL_AUDIODRIVER"}, opener.path());
    auto* time = static_cast<ManualClock*>(platform.timers.get());
    auto& audio = static_cast<SdlAudio&>(*platform.audio);
    {
        MainWindow w(platform);
        w.load();
        showWindow(w, platform);
        ASSERT_TRUE(eventuallyOnTheEventLoop([&] { return w.firstFrameWasShown() && !audio.opening() && !audio.decoding(); }));
        w.sound().cmdStrum()->click();
        time->advance(600);
        w.sound().selectSoundSet(0);
        audio.waitDecoded();
        QTest::mouseClick(w.links().lblLinktosite(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return opener.ran(); }));
    }
    platform.audio.reset();
    EXPECT_EQ(changed.seen(), std::vector<std::string>{});
}

} // namespace
} // namespace quorvel::test
