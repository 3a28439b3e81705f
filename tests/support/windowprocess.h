#pragma once
#include "platform/windowsystemclose.h"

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

// The atoms a window process watches its window system's closes by: the offscreen platform has no
// X server to name them.
inline constexpr WindowSystemCloseFilter::Atoms kTestCloseAtoms{.wmProtocols = 301, .wmDeleteWindow = 302};

// A main window on the test platform with real timers in a process of its own, over a program
// folder that other processes may share, as a second copy of the program would be: the test
// program started again with kWindowProcessFlag and driven line by line over its standard input,
// its event loop running between commands. It ends as the program does, when its shown window
// closes, or when its standard input ends.
class WindowProcess {
public:
    enum class User {
        Same,
        Unprivileged, // root gives the child up for nobody before it starts; anyone else stays
    };
    // Whether the child sees /proc. Hidden: before anything else it takes a user and mount
    // namespace of its own and mounts an empty file system over /proc, as a sandbox may; any
    // user may. Where the system allows no such namespace, it says so (noNamespace) and ends.
    enum class Proc { Shown, Hidden };
    // What the window showed since the last command, and its root list from entry 74 on.
    struct Reply {
        bool answered = false;
        std::vector<std::pair<std::string, std::string>> messages; // title, text
        std::vector<std::string> entries;
        bool saveWaits = false; // a save waits for another window's
        bool closeTaken = false; // for askClose(): the program took the close, Qt did not see it
        // For notes(): how many note files the players were given to load, those not found, and
        // whether the chart found its backdrop.
        int notesLoaded = 0;
        std::vector<std::string> notesMissing;
        bool chartBackdrop = false;
        std::string noNamespace; // why the child could not hide /proc
    };
    // A copy of the test program that finds its program folder as the program does, from where
    // its executable lies: `executable` (which may be a link to it), started in `workingDir`.
    struct OwnFolder {
        std::filesystem::path executable;
        std::filesystem::path workingDir;
        // Started from an open descriptor of the executable (execveat), not by its path: the path it
        // was started by is then "/dev/fd/<n>", which names nothing once it runs.
        bool byDescriptor = false;
        Proc proc = Proc::Shown;
    };

    explicit WindowProcess(const std::filesystem::path& programDir, User user = User::Same, Proc proc = Proc::Shown);
    explicit WindowProcess(const OwnFolder& start);
    ~WindowProcess();
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    Reply startUp();                          // the load handler, then the start-up loader
    Reply show();                             // shows the window until its first frame is on screen
    Reply saveAs(const std::string& name);    // "Save Chord" under "Custom:" with `name` typed
    // The same in two halves, so that several windows can be busy at once.
    void sendSaveAs(const std::string& name);
    Reply receive();
    // The press alone: the reply comes at once, saying whether the save waits.
    Reply pressSaveAs(const std::string& name);
    Reply notes();
    // Closes the window, as its close box does; true once the process has ended, normally.
    bool close();
    // A close of the window as the window system asks for it: a WM_DELETE_WINDOW client message
    // handed to the application's native event filters, as the X connection hands it on.
    Reply askClose();
    // True once the process has ended, normally.
    bool ended();
    // What the child wrote on stderr so far, for a failure's message.
    std::string errors();

private:
    void start(const QString& program, const QStringList& arguments, QProcessEnvironment environment);
    void send(const std::string& command);
    QProcess process_;
};

// Another process holding the program folder's lock, as a second window's save does, until it is
// let go (or this goes).
class FolderLockHolder {
public:
    explicit FolderLockHolder(const std::filesystem::path& folder);
    ~FolderLockHolder() { letGo(); }
    FolderLockHolder(const FolderLockHolder&) = delete;
    FolderLockHolder& operator=(const FolderLockHolder&) = delete;
    // Whether the child took the lock.
    bool holds() const { return holds_; }
    // Ends the child, which lets the lock go, and waits for it.
    void letGo();

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool holds_ = false;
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

// The window process's main: argv holds kWindowProcessFlag, the program folder ("-": the one the
// program finds itself) and, for User::Unprivileged, "nobody", for Proc::Hidden, "noproc".
int windowProcessMain(int argc, char** argv);

} // namespace quorvel::test
