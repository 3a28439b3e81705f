/*
 * Runs a second window in a child process and talks to it over a line protocol. On the test side,
 * WindowProcess starts a program with the window-process flag, writes one command per line to its
 * stdin, and gathers tab-separated reply lines into a Reply until "end". On the child side,
 * windowProcessMain may drop to an unprivileged user or hide /proc in a private namespace. It then
 * builds a Rig with real timers over the program folder and runs each command on the event loop,
 * answering with shown messages, root entries and state flags. FolderLockHolder keeps an exclusive
 * flock on a folder from a forked child until let go.
 */
#include "support/windowprocess.h"

#include "support/customcheck.h"
#include "support/rig.h"
#include "support/xclientmessage.h"

#include "app/program.h"
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "custom/customchords.h"
#include "platform/programfolder.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

namespace {

// One field of a reply line: tabs and line ends would split it.
std::string escaped(const std::string& text)
{
    // The backslash is doubled first so a literal backslash before t stays apart from an escaped
    // tab: a real tab becomes backslash-t, a backslash followed by t becomes three characters.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A lone trailing backslash is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        // Any other escaped character stands for itself, so a doubled backslash gives one.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Escaped fields hold no raw tab, so raw tabs split fields; "a", tab, "b", tab gives {"a","b",""},
// and an empty line still gives one field.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
        out.push_back(unescaped(line.substr(from, tab - from)));
        from = tab + 1;
    }
    out.push_back(unescaped(line.substr(from)));
    return out;
}

} // namespace

namespace {
// Appended after the folder argument; the child looks for them anywhere after it.
constexpr const char* kNobodyWord = "nobody";
constexpr const char* kNoProcWord = "noproc";
} // namespace

// The child is this same test executable, given the flag, the folder and any option words.
WindowProcess::WindowProcess(const std::filesystem::path& programDir, User user, Proc proc)
{
    QStringList arguments{kWindowProcessFlag, QString::fromStdString(programDir.string())};
    if (proc == Proc::Hidden)
        arguments << kNoProcWord;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (user == User::Unprivileged) {
        arguments << kNobodyWord;
        // Root's home and runtime folder are not nobody's.
        environment.insert("HOME", "/tmp");
        environment.remove("XDG_RUNTIME_DIR");
    }
    start(QCoreApplication::applicationFilePath(), arguments, environment);
}

// "-" tells the child to find its folder from the running program rather than from an argument.
WindowProcess::WindowProcess(const OwnFolder& own)
{
    process_.setWorkingDirectory(QString::fromStdString(own.workingDir.string()));
    const QString program = QString::fromStdString(own.executable.string());
    QStringList arguments{kWindowProcessFlag, "-"};
    if (own.proc == Proc::Hidden)
        arguments << kNoProcWord;
    if (!own.byDescriptor) {
        start(program, arguments, QProcessEnvironment::systemEnvironment());
        return;
    }
    // Made before the fork: the child only makes the system call. Its environment is this one's,
    // which the tests' main has given the offscreen platform.
    const int executable = ::open(own.executable.c_str(), O_PATH | O_CLOEXEC);
    // argv points into `words`, which live until start returns, and the child modifier runs inside
    // start.
    std::vector<std::string> words{own.executable.string()};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // With AT_EMPTY_PATH the child runs the file the descriptor names, not whatever the path names
    // by then.
    process_.setChildProcessModifier([executable, argv = argv.data()] {
        ::execveat(executable, "", argv, environ, AT_EMPTY_PATH);
        ::_exit(127);
    });
    start(program, arguments, QProcessEnvironment::systemEnvironment());
    // Cleared so no later start of process_ reuses the modifier.
    process_.setChildProcessModifier({});
    if (executable >= 0)
        ::close(executable);
}

void WindowProcess::start(const QString& program, const QStringList& arguments, QProcessEnvironment environment)
{
    // Overrides any platform in the caller's environment.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(environment);
    process_.start(program, arguments);
    process_.waitForStarted();
}

WindowProcess::~WindowProcess()
{
    // The child reads end of input, which quits its event loop; after 30 seconds it is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

WindowProcess::Reply WindowProcess::startUp()
{
    send("start");
    return receive();
}

WindowProcess::Reply WindowProcess::show()
{
    send("show");
    return receive();
}

WindowProcess::Reply WindowProcess::saveAs(const std::string& name)
{
    sendSaveAs(name);
    return receive();
}

// Sends without reading the reply, so the test can act while the save is pending and read the
// reply later.
void WindowProcess::sendSaveAs(const std::string& name)
{
    send("save " + name);
}

WindowProcess::Reply WindowProcess::pressSaveAs(const std::string& name)
{
    send("press " + name);
    return receive();
}

WindowProcess::Reply WindowProcess::notes()
{
    send("notes");
    return receive();
}

bool WindowProcess::close()
{
    send("close");
    // The reply is read and dropped; the result comes from the exit.
    receive();
    return ended();
}

WindowProcess::Reply WindowProcess::askClose()
{
    send("wmclose");
    return receive();
}

bool WindowProcess::ended()
{
    // Bounds a process that does not end; one that does ends as soon as its window is closed.
    return process_.waitForFinished(60000) && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

std::string WindowProcess::errors()
{
    return process_.readAllStandardError().toStdString();
}

void WindowProcess::send(const std::string& command)
{
    // The child runs a command only once its newline has arrived.
    process_.write((command + "\n").c_str());
    process_.waitForBytesWritten();
}

WindowProcess::Reply WindowProcess::receive()
{
    // answered stays false when no "end" comes before the wait runs out or the output stops.
    Reply reply;
    for (;;) {
        // Bounds a child that died or hangs; a reply comes as soon as the command is done.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return reply;
        QByteArray line = process_.readLine();
        // readLine keeps the newline; it is removed before splitting.
        line.chop(1);
        const std::vector<std::string> parts = fields(line.toStdString());
        if (parts[0] == "end") {
            reply.answered = true;
            return reply;
        }
        // Unknown kinds, and known kinds with the wrong number of fields, are skipped.
        if (parts[0] == "message" && parts.size() == 3)
            reply.messages.emplace_back(parts[1], parts[2]);
        else if (parts[0] == "entry" && parts.size() == 2)
            reply.entries.push_back(parts[1]);
        else if (parts[0] == "waiting")
            reply.saveWaits = true;
        else if (parts[0] == "taken")
            reply.closeTaken = true;
        else if (parts[0] == "loaded" && parts.size() == 2)
            reply.notesLoaded = std::stoi(parts[1]);
        else if (parts[0] == "missing" && parts.size() == 2)
            reply.notesMissing.push_back(parts[1]);
        else if (parts[0] == "backdrop")
            reply.chartBackdrop = true;
        else if (parts[0] == "nonamespace" && parts.size() == 2)
            reply.noNamespace = parts[1];
    }
}

// Two pipes: the child reports on `locked` whether it holds the lock, and waits on `release` until
// the test closes its write end.
FolderLockHolder::FolderLockHolder(const std::filesystem::path& folder)
{
    int locked[2], release[2];
    if (::pipe2(locked, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(locked[0]);
        ::close(locked[1]);
        return;
    }
    // The lock is taken on the child's own descriptor, so it lasts exactly as long as the child.
    child_ = ::fork();
    if (child_ == 0) {
        // Only system calls: the test program has other threads.
        ::close(locked[0]);
        ::close(release[1]);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        // 'n' when the folder cannot be opened or locked.
        char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        // Holds the lock until the test closes its end of the pipe, however the test ends.
        ::_exit(::write(locked[1], &byte, 1) == 1 && ::read(release[0], &byte, 1) == 0 ? 0 : 1);
    }
    ::close(locked[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    // A failed fork or a child that died before reporting gives false.
    holds_ = child_ > 0 && ::read(locked[0], &byte, 1) == 1 && byte == 'y';
    ::close(locked[0]);
}

void FolderLockHolder::letGo()
{
    // Closing first lets the child see end of file and exit; the exchanges make a second call do
    // nothing.
    if (release_ >= 0)
        ::close(std::exchange(release_, -1));
    if (child_ > 0) {
        int status = 0;
        ::waitpid(std::exchange(child_, -1), &status, 0);
    }
}

namespace {

// Writes `text` to a file of /proc/self that takes one write.
bool writeOnce(const char* path, const std::string& text)
{
    // True only when the whole text goes in one write.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

// A user and mount namespace of this process's own, mapping its user and group to themselves,
// with an empty file system mounted over /proc: nothing, or why not.
std::optional<std::string> hideProc()
{
    // Read before unshare, since the new namespace has no mapping yet and would show the overflow
    // ids.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const auto failed = [](const std::string& what) { return what + ": " + std::strerror(errno); };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return failed("unshare");
    // setgroups must be denied before gid_map can be written without privilege; each id maps to
    // itself, as in "1000 1000 1".
    if (!writeOnce("/proc/self/setgroups", "deny") ||
        !writeOnce("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeOnce("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return failed("mapping the user");
    // Mounts made here stay here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making the mounts private");
    // An empty tmpfs over /proc, so the program finds no process entries.
    if (::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0555") != 0)
        return failed("mounting over /proc");
    return std::nullopt;
}

// Runs one command and writes its reply; false for a command it does not know or one that failed.
bool runCommand(Rig& rig, const std::string& line)
{
    // Every known command that succeeds is answered the same way: its own lines, then new
    // messages, root entries, the waiting flag and "end". An unknown command or a failed wait
    // gives no reply.
    CustomChords& custom = rig.window().custom();
    // The waits bound a window that never gets there; each ends as soon as it does.
    if (line == "start") {
        rig.window().load();
        // The load is done once the custom chords hold data.
        if (!QTest::qWaitFor([&custom] { return custom.cdatacount() > 0; }, 60000))
            return false;
    } else if (line == "show") {
        if (!rig.show())
            return false;
    } else if (line.starts_with("save ")) {
        // Waits for the save to finish; "press" does not, so its reply can carry "waiting".
        saveAs(rig, line.substr(5));
        if (!QTest::qWaitFor([&custom] { return !custom.saveWaiting(); }, 60000))
            return false;
    } else if (line.starts_with("press ")) {
        saveAs(rig, line.substr(6));
    } else if (line == "notes") {
        // Counts the loadpath ops so far and names each loaded path that is not a regular file.
        const std::vector<FakeAudio::Op> loads = rig.audio.ops({"loadpath"});
        std::cout << "loaded\t" << loads.size() << '\n';
        for (const FakeAudio::Op& load : loads)
            if (!std::filesystem::is_regular_file(load.value))
                std::cout << "missing\t" << escaped(load.value) << '\n';
        if (rig.window().chart().flash()->hasBackdrop())
            std::cout << "backdrop\n";
    } else if (line == "close") {
        rig.window().close(); // the program ends when its window closes
    } else if (line == "wmclose") {
        // The message is handed to the native event filters as if the window system had sent it;
        // "taken" means a filter consumed it.
        XClientMessage::Wire event = XClientMessage{.window = static_cast<std::uint32_t>(rig.window().winId()),
                                                    .type = kTestCloseAtoms.wmProtocols,
                                                    .data = {kTestCloseAtoms.wmDeleteWindow}}
                                         .wire();
        qintptr result = 0;
        if (QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", event.bytes.data(), &result))
            std::cout << "taken\n";
    } else {
        return false;
    }
    for (const auto& shown : rig.messages.shown)
        std::cout << "message\t" << escaped(shown.title.toStdString()) << '\t' << escaped(shown.text.toStdString())
                  << '\n';
    // Cleared so each reply carries only the boxes shown since the previous one.
    rig.messages.shown.clear();
    for (const std::string& entry : rootEntries(rig, 74))
        std::cout << "entry\t" << escaped(entry) << '\n';
    if (custom.saveWaiting())
        std::cout << "waiting\n";
    std::cout << "end" << std::endl;
    return true;
}

} // namespace

// Exit codes: 2 too few arguments, 3 could not drop to nobody, 4 a command failed, 0 otherwise.
int windowProcessMain(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string folder = argv[2];
    const std::vector<std::string> words(argv + 3, argv + argc);
    const auto asked = [&words](const char* word) { return std::find(words.begin(), words.end(), word) != words.end(); };
    // Only root drops to nobody; an unprivileged caller runs as it is.
    if (asked(kNobodyWord) && ::geteuid() == 0) {
        if (!becomeNobody())
            return 3;
    }
    // Still one thread here, as a new user namespace needs.
    if (asked(kNoProcWord)) {
        if (const std::optional<std::string> why = hideProc()) {
            // Answers every command with the reason, so that the test can tell it from a fault.
            std::cout << "nonamespace\t" << escaped(*why) << "\nend" << std::endl;
            return 0;
        }
    }
    // As the program holds its folder: open from the start, reached through the open folder.
    const ProgramFolder programFolder = folder == "-" ? ProgramFolder::ofRunningProgram() : ProgramFolder::at(folder);
    QApplication app(argc, argv);
    // No sound sets and no load: the test sends "start" to load.
    Rig rig(Rig::Options{.soundSets = {},
                         .load = false,
                         .programDir = programFolder.path().value_or(std::filesystem::path{}),
                         .realTimers = true,
                         .noProgramFolder = !programFolder.found()});
    rig.window().watchWindowSystemClose(kTestCloseAtoms);
    tellProgramFolder(rig.window(), programFolder);
    int status = 0;
    std::string input;
    // Stdin is read as it arrives, and partial lines wait in `input` for the next read.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // An interrupted read is dropped; the notifier fires again while data is waiting.
        if (got < 0 && errno == EINTR)
            return;
        // End of input or a read error ends the process with the current status.
        if (got <= 0) {
            app.quit();
            return;
        }
        input.append(buffer, static_cast<std::size_t>(got));
        commands.setEnabled(false); // a command's own waits run the event loop
        // Runs every complete line; with "start\nsho" it runs start and keeps "sho".
        for (std::size_t end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
            const std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            if (!runCommand(rig, line)) {
                // The notifier stays off, so nothing more is read before the process quits.
                status = 4;
                app.quit();
                return;
            }
        }
        commands.setEnabled(true);
    });
    app.exec();
    return status;
}

} // namespace quorvel::test
