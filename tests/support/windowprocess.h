#pragma once
#include <QProcess>

#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

// The flag that starts the test program as a window process (see windowProcessMain).
inline constexpr const char* kWindowProcessFlag = "--window-process";

// A main window on the test platform in a process of its own, over a program folder that other
// processes may share, as a second copy of the program would be: the test program started again
// with kWindowProcessFlag and driven line by line over its standard input.
class WindowProcess {
public:
    enum class User {
        Same,
        Unprivileged, // root gives the child up for nobody before it starts; anyone else stays
    };
    // What the window showed since the last command, and its root list from entry 74 on.
    struct Reply {
        bool answered = false;
        std::vector<std::pair<std::string, std::string>> messages; // title, text
        std::vector<std::string> entries;
    };

    explicit WindowProcess(const std::filesystem::path& programDir, User user = User::Same);
    ~WindowProcess();
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    Reply startUp();                          // the load handler, then the start-up loader
    Reply show();                             // shows the window until its first frame is on screen
    Reply saveAs(const std::string& name);    // "Save Chord" under "Custom:" with `name` typed
    // The same in two halves, so that several windows can be busy at once.
    void sendSaveAs(const std::string& name);
    Reply receive();
    // What the child wrote on stderr so far, for a failure's message.
    std::string errors();

private:
    void send(const std::string& command);
    QProcess process_;
};

// Nobody's user and group id, which a root test gives a child up for.
inline constexpr unsigned kNobody = 65534;

// Gives this process up to nobody, extra groups included; false when it could not. Only system
// calls, so a child forked from a process with other threads may call it.
inline bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0
        && ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// The window process's main: argv holds kWindowProcessFlag, the program folder and, for
// User::Unprivileged, "nobody". Runs until its standard input ends.
int windowProcessMain(int argc, char** argv);

} // namespace quorvel::test
