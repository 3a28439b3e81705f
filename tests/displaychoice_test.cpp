/*
 * Tests how a display platform is chosen before Qt starts, and what happens when none can be.
 * chooseDisplay takes a DisplayEnvironment, which records the display variables, whether each
 * server answers, whether the Wayland plugin exists and whether the user already chose a platform.
 * It returns a DisplayChoice: a platform name to pass on, or none, and a failure text that is
 * empty when a window can open. withPlatform turns that choice into the argument vector Qt
 * receives. The last test runs the built program itself and checks the one line it prints and its
 * exit status.
 */
#include "platform/displaychoice.h"
#include "support/made.h"
#include "support/rig.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

// The table sets out the order of preference. An X server that answers is taken even when a
// Wayland compositor also answers. Wayland is taken only where X does not answer and both the
// compositor and the plugin are there. The user's QT_QPA_PLATFORM or a -platform argument gives no
// platform and no failure, even with no display at all.
TEST(DisplayChoice, XWhereAnXServerAnswersWaylandOnlyWithoutOneAndTheUsersOwnChoiceStays)
{
    // Each lambda sets only the fields its case needs. The empty lambda in "no display at all"
    // expects the failure for both variables being unset, so fields left untouched read as unset
    // or not answering.
    const auto env = [](auto change) { return test::made<DisplayEnvironment>(change); };
    const struct {
        const char* what;
        DisplayEnvironment env;
        std::optional<std::string> platform; // none: Qt's own choice, or no window at all
        std::string failure;                 // a part of the message; empty: none
    } cases[] = {
        {"an X desktop", env([](auto& e) { e.display = ":0", e.xAnswers = true; }), "xcb", ""},
        {"a Wayland desktop with Xwayland, Qt's Wayland plugin installed",
         env([](auto& e) {
             // The assignments joined by commas form one expression, evaluated left to right, so
             // the whole setup stays a single statement inside the lambda.
             e.display = ":0", e.xAnswers = true, e.waylandDisplay = "wayland-0", e.waylandAnswers = true,
             e.waylandPlugin = true;
         }),
         "xcb", ""},
        {"a Wayland desktop with Xwayland, no Wayland plugin",
         env([](auto& e) { e.display = ":0", e.xAnswers = true, e.waylandDisplay = "wayland-0", e.waylandAnswers = true; }),
         "xcb", ""},
        {"Wayland alone, with the plugin",
         env([](auto& e) { e.waylandDisplay = "wayland-0", e.waylandAnswers = true, e.waylandPlugin = true; }), "wayland",
         ""},
        {"an X server gone, Wayland with the plugin",
         env([](auto& e) {
             // DISPLAY is set but xAnswers stays false, so X is passed over and Wayland is chosen.
             e.display = ":0", e.waylandDisplay = "wayland-0", e.waylandAnswers = true, e.waylandPlugin = true;
         }),
         "wayland", ""},
        {"Wayland alone, no plugin", env([](auto& e) { e.waylandDisplay = "wayland-0", e.waylandAnswers = true; }),
         std::nullopt, "Wayland platform plugin is not installed (Debian package qt6-wayland)"},
        {"no display at all", env([](auto&) {}), std::nullopt, "DISPLAY is not set and neither is WAYLAND_DISPLAY"},
        {"an X server that does not answer", env([](auto& e) { e.display = ":42"; }), std::nullopt,
         "no X server answers at DISPLAY=:42"},
        {"a compositor that does not answer", env([](auto& e) { e.waylandDisplay = "wayland-1", e.waylandPlugin = true; }),
         std::nullopt, "no Wayland compositor answers at WAYLAND_DISPLAY=wayland-1"},
        {"the user's QT_QPA_PLATFORM, even with no display", env([](auto& e) { e.qpaPlatform = "offscreen"; }),
         std::nullopt, ""},
        {"the user's QT_QPA_PLATFORM on a Wayland desktop",
         env([](auto& e) {
             // A Wayland request is kept as the user's choice rather than returned as the
             // platform, even though X also answers here.
             e.qpaPlatform = "wayland", e.display = ":0", e.xAnswers = true, e.waylandDisplay = "wayland-0",
             e.waylandAnswers = true, e.waylandPlugin = true;
         }),
         std::nullopt, ""},
        {"a -platform argument", env([](auto& e) { e.platformArgument = true; }), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Labels any failed expectation with the case's description, because the loop body is
        // shared by all the cases.
        SCOPED_TRACE(c.what);
        const DisplayChoice choice = chooseDisplay(c.env);
        EXPECT_EQ(choice.platform, c.platform);
        // Only a part of the message is matched here; the next test checks the whole sentence.
        if (c.failure.empty())
            EXPECT_EQ(choice.failure, "");
        else
            EXPECT_NE(choice.failure.find(c.failure), std::string::npos) << choice.failure;
    }
}

// The whole line, for each way DISPLAY and WAYLAND_DISPLAY can leave no window: it reads right
// whether a variable is unset or names a server that does not answer.
TEST(DisplayChoice, WhyNoWindowCanBeOpenedReadsRightForEachVariableUnsetOrDead)
{
    const auto env = [](auto change) { return test::made<DisplayEnvironment>(change); };
    const struct {
        DisplayEnvironment env;
        std::string failure;
    } cases[] = {
        {env([](auto&) {}), "no window can be opened: DISPLAY is not set and neither is WAYLAND_DISPLAY"},
        {env([](auto& e) { e.display = ":629"; }),
         "no window can be opened: no X server answers at DISPLAY=:629, and WAYLAND_DISPLAY is not set"},
        {env([](auto& e) { e.waylandDisplay = "wayland-1"; }),
         "no window can be opened: DISPLAY is not set, and no Wayland compositor answers at WAYLAND_DISPLAY=wayland-1"},
        {env([](auto& e) { e.display = ":629", e.waylandDisplay = "wayland-1", e.waylandPlugin = true; }),
         "no window can be opened: no X server answers at DISPLAY=:629, and no Wayland compositor answers at "
         "WAYLAND_DISPLAY=wayland-1"},
        {env([](auto& e) { e.waylandDisplay = "wayland-0", e.waylandAnswers = true; }),
         "no window can be opened: DISPLAY is not set, and Qt's Wayland platform plugin is not installed (Debian "
         "package qt6-wayland)"},
        {env([](auto& e) { e.display = ":629", e.waylandDisplay = "wayland-0", e.waylandAnswers = true; }),
         "no window can be opened: no X server answers at DISPLAY=:629, and Qt's Wayland platform plugin is not "
         "installed (Debian package qt6-wayland)"},
    };
    // Covers each pairing of DISPLAY being unset or dead with WAYLAND_DISPLAY being unset, dead or
    // missing its plugin. The message joins the two reasons with ", and", except when both
    // variables are unset.
    for (const auto& c : cases) {
        const DisplayChoice choice = chooseDisplay(c.env);
        // c.failure is streamed so that a failing platform check names its case; no case here may
        // yield a platform.
        EXPECT_EQ(choice.platform, std::nullopt) << c.failure;
        EXPECT_EQ(choice.failure, c.failure);
    }
}

TEST(DisplayChoice, TheChosenPlatformReachesQtAsItsArgument)
{
    // The arrays are writable because argv holds char*, not const char*.
    char program[] = "quorvel", other[] = "-style";
    // The trailing nullptr matches main's argv, and the count of 2 passed below leaves it out.
    char* argv[] = {program, other, nullptr};
    std::vector<std::string> storage;
    // The original two arguments are kept in order, then "-platform" and "xcb" are appended, then
    // a closing nullptr, which gives 5 entries. storage stays in scope while x is read.
    const std::vector<char*> x = withPlatform(2, argv, {.platform = "xcb", .failure = {}}, storage);
    ASSERT_EQ(x.size(), 5u);
    EXPECT_STREQ(x[0], "quorvel");
    EXPECT_STREQ(x[1], "-style");
    EXPECT_STREQ(x[2], "-platform");
    EXPECT_STREQ(x[3], "xcb");
    EXPECT_EQ(x[4], nullptr);
    std::vector<std::string> kept;
    // An empty choice adds nothing: the two arguments plus nullptr make 3 entries.
    const std::vector<char*> own = withPlatform(2, argv, {}, kept);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[2], nullptr);
}

// The program itself, started where no window can be opened: one line says why, and it ends
// with a failure, not with Qt's abort.
TEST(DisplayChoice, TheProgramWithNoDisplaySaysSoInOneLineAndFails)
{
    // An empty runtime directory is used, so a WAYLAND_DISPLAY like wayland-gone names no socket
    // that could exist, since Wayland sockets are looked up under XDG_RUNTIME_DIR.
    QTemporaryDir runtime;
    const struct {
        const char* what;
        QString display, wayland;
        const char* says;
    } cases[] = {
        {"no DISPLAY, no WAYLAND_DISPLAY", "", "", "DISPLAY is not set and neither is WAYLAND_DISPLAY"},
        {"a DISPLAY no X server answers at", ":4711", "", "no X server answers at DISPLAY=:4711, and WAYLAND_DISPLAY is not set"},
        {"a WAYLAND_DISPLAY no compositor answers at", "", "wayland-gone", "no Wayland compositor answers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Starts from the test's own environment but removes every variable through which the
        // host's desktop, or a platform choice, could reach the child.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(name);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        if (!c.display.isEmpty())
            env.insert("DISPLAY", c.display);
        if (!c.wayland.isEmpty())
            env.insert("WAYLAND_DISPLAY", c.wayland);
        program.setProcessEnvironment(env);
        program.start(QString::fromStdString((test::builtProgramDir() / "quorvel").string()), {});
        // Waits up to 30 seconds; a timeout fails the case instead of hanging.
        ASSERT_TRUE(program.waitForFinished(30000));
        // A normal exit means no signal ended the process, so the program did not abort.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it did not abort";
        EXPECT_EQ(program.exitCode(), 1);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        // Exactly one newline means exactly one line on stderr.
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith("quorvel: no window can be opened: ")) << said.toStdString();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        // Nothing may go to stdout; the whole report is the stderr line.
        EXPECT_EQ(program.readAllStandardOutput(), "");
    }
}

} // namespace
} // namespace quorvel
