// What a user feels, in one table: start-up to the first painted frame against a bare Qt window,
// a lookup to the repainted window and its notes loaded, the strum's strings (also pressed right
// after choosing another sound set, and across a stop of the process) and a progression's beats
// where they land in the mixed stream of SDL's disk driver and in what a PulseAudio null sink
// played, the strums and beats on a PipeWire null sink at three quanta through both of SDL's
// backends for it, a chord saved to a quiet Cdata.dat, and peak memory. Each part runs in a
// process of its own, so each starts from a fresh program with its own audio driver. Reports only:
// nothing here fails on a number.
#include "benchcommon.h"
#include "pipewiresink.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "support/mixedstream.h"
#include "platform/dialogs.h"
#include "audio/noteplayer.h"
#include "platform/perstring.h"
#include "platform/platform.h"
#include "audio/realtime.h"
#include "audio/sdlaudio.h"
#include "progression/namechorddialog.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "support/rig.h"


#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace quorvel;
using namespace quorvel::bench;

namespace {

namespace fs = std::filesystem;

constexpr int kStartupRuns = 21;
constexpr int kLookupRuns = 7;
constexpr int kMemoryRounds = 50;
constexpr double kFrameMs = 1000.0 / 60; // one frame of a 60 Hz screen
// The first strum after start-up: pressed this long after the window's first frame, in fresh
// starts, each so many times, and a second strum this long after the first.
constexpr int kFirstStrumAfterMs[] = {500, 1000, 1500, 2000, 3000};
constexpr int kFirstStrumRuns = 3;
constexpr int kSecondStrumMs = 1600;
// The quanta a PipeWire graph runs at: the least a desktop's low-latency client asks for, PipeWire's
// default (and its least inside a virtual machine), and its largest.
constexpr int kPipeWireQuanta[] = {256, 1024, 2048};

// ---- Child processes ----------------------------------------------------------------------------

struct Child {
    std::string out;
    std::string said; // its standard error
    Clock::time_point launched;
    bool ok = false;
};

// Runs a program with the environment changed as given (no value: removed) and collects its
// standard output; `launched` is taken just before the process is made. What it says on standard
// error (an audio library's complaints, a driver's notice) is kept in `said` and shown when it fails.
Child runChild(const fs::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::optional<std::string>>& env)
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.contains(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value)
            envText.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::vector<std::string> argText{path};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Child child;
    int pipeFds[2];
    std::FILE* errors = std::tmpfile();
    if (!errors || pipe(pipeFds) != 0) {
        std::fprintf(stderr, "bench: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
        if (errors)
            std::fclose(errors);
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(errors), STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    child.launched = Clock::now();
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    int status = 0;
    if (spawned == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
            child.out.append(buf, static_cast<size_t>(n));
        waitpid(pid, &status, 0);
        child.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(pipeFds[0]);
    std::rewind(errors);
    {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, errors)) > 0;)
            child.said.append(buf, n);
    }
    if (!child.ok) {
        std::string args1;
        for (const std::string& a : args)
            args1 += " " + a;
        if (spawned != 0)
            std::fprintf(stderr, "bench: cannot run %s: %s\n", path.c_str(), std::strerror(spawned));
        else
            std::fprintf(stderr, "bench: %s%s failed (%s %d); it said:\n", path.c_str(), args1.c_str(),
                         WIFEXITED(status) ? "exit status" : "signal",
                         WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        std::fputs(child.said.c_str(), stderr);
    }
    std::fclose(errors);
    return child;
}

// "name value" lines of a child's report.
std::map<std::string, double> figures(const std::string& out)
{
    std::map<std::string, double> f;
    std::istringstream in(out);
    for (std::string name, value; in >> name >> value;)
        f[name] = std::strtod(value.c_str(), nullptr);
    return f;
}

// ---- Inside a child: the real window on the event loop -------------------------------------------

// Runs the event loop until `done` holds when the loop has nothing left to do and would wait; the
// ms from `from` to then, or NAN after `timeoutMs`.
double runUntilIdleAnd(const std::function<bool()>& done, Clock::time_point from, int timeoutMs = 3000)
{
    QEventLoop loop;
    double at = NAN;
    const auto idle = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                       &loop, [&] {
                                           if (std::isnan(at) && done()) {
                                               at = msSince(from);
                                               loop.quit();
                                           }
                                       });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(idle);
    return at;
}

// Counts the paint events of every widget.
class PaintCount : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Clicks a list entry and lets the program settle: the ms to the repainted window and to the
// chord's notes loaded (after the loader's timer) with the window repainted again.
struct Lookup {
    double repainted, loaded;
};
Lookup lookUp(Program& p, PaintCount& paints, QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    runEvents(20);
    const int before = paints.count;
    const auto start = Clock::now();
    clickEntry(list, row);
    Lookup l;
    l.repainted = runUntilIdleAnd([&] { return paints.count > before; }, start);
    l.loaded = runUntilIdleAnd([&] { return p.chordLoaded(); }, start);
    return l;
}

long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Lookups on the silent driver, then the peak memory after many lookups and strums.
int lookupsChild()
{
    Program p;
    PaintCount paints;
    QListWidget* roots = p.child<QListWidget>("lstRoot");
    QListWidget* types = p.child<QListWidget>("lstVar");
    std::vector<double> first, again, firstLoaded, againLoaded, repaint;
    for (int run = 0; run < kLookupRuns; ++run) {
        // A root not looked up yet, then one of its types (new notes), another, and the first again.
        lookUp(p, paints, roots, 1 + run);
        const Lookup a = lookUp(p, paints, types, 3);
        lookUp(p, paints, types, 6);
        const Lookup back = lookUp(p, paints, types, 3);
        first.push_back(a.repainted);
        firstLoaded.push_back(a.loaded);
        again.push_back(back.repainted);
        againLoaded.push_back(back.loaded);
        const auto start = Clock::now();
        p.window->repaint();
        repaint.push_back(msSince(start));
    }
    report("lookup_repainted", median(first));
    report("lookup_loaded", median(firstLoaded));
    report("lookup_again_repainted", median(again));
    report("lookup_again_loaded", median(againLoaded));
    report("window_repaint", median(repaint));

    QPushButton* strum = p.child<QPushButton>("cmdStrum");
    for (int round = 0; round < kMemoryRounds; ++round) {
        lookUp(p, paints, round % 2 ? types : roots, round % types->count());
        strum->click();
        runEvents(560); // the sixth string sounds at 500 ms
    }
    report("peak_kb", static_cast<double>(peakKilobytes()));
    return 0;
}

// ---- The table ------------------------------------------------------------------------------------

struct Row {
    std::string figure, measured, goal;
};

std::string fmt(const char* format, double value);

// A median with the range of the runs, for figures that vary much from run to run.
std::string withRange(const std::vector<double>& runs)
{
    if (runs.empty())
        return "n/a";
    const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    return fmt("%.1f ms", median(runs)) + fmt(" (%.0f", *low) + fmt("-%.0f)", *high);
}

std::string fmt(const char* format, double value)
{
    // Text before the number stays, so that a pair of figures reads "0.54 / n/a".
    if (std::isnan(value))
        return std::string(format, std::strchr(format, '%')) + "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// One launch of a launcher: the ms from making the process to its first frame done.
std::optional<double> firstFrame(const fs::path& launcher, const std::map<std::string, std::optional<std::string>>& env)
{
    const Child c = runChild(launcher, {}, env);
    const long long ns = std::atoll(c.out.c_str());
    if (!c.ok || ns <= 0)
        return std::nullopt;
    const auto painted = Clock::time_point(std::chrono::nanoseconds(ns));
    return std::chrono::duration<double, std::milli>(painted - c.launched).count();
}

// A virtual X server for the run of the bench, so start-up is timed against a real display
// server's round trips, as on a desktop; none when Xvfb is not installed.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(5000))
            return;
        // The server writes its display number once it accepts connections.
        while (!server_.canReadLine() && server_.waitForReadyRead(5000)) {
        }
        const QByteArray line = server_.readLine().trimmed();
        if (!line.isEmpty())
            name_ = ":" + line.toStdString();
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; } // "" when there is none

private:
    QProcess server_;
    std::string name_;
};

using Env = std::map<std::string, std::optional<std::string>>;

// A PulseAudio daemon of the bench's own with one null sink, whose clock is the system's: started
// in a private folder, reading no configuration of the machine's or the user's, loading only the
// modules named here, spawned by no client, and stopped when this goes (or, were the bench
// killed, once it has been idle a few seconds).
class NullSink {
public:
    static constexpr const char* kSink = "quorvel_bench";

    explicit NullSink(const fs::path& dir) : dir_(dir)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            why_ = "pulseaudio or parec is not installed: where PipeWire is the desktop's sound server the set-up leaves "
                   "pulseaudio out, and the PipeWire rows below time the same through pipewire-pulse";
            return;
        }
        const fs::path config = dir_ / "daemon.conf", client = dir_ / "client.conf";
        std::ofstream(config) << "# everything this daemon does is on its command line\n";
        std::ofstream(client) << "autospawn = no\ndefault-server = unix:" << socket().string() << "\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : std::map<QString, fs::path>{{"HOME", dir_},
                                                                     {"XDG_RUNTIME_DIR", dir_},
                                                                     {"XDG_CONFIG_HOME", dir_ / "config"},
                                                                     {"PULSE_RUNTIME_PATH", dir_ / "runtime"},
                                                                     {"PULSE_STATE_PATH", dir_ / "state"},
                                                                     {"PULSE_CONFIG", config},
                                                                     {"PULSE_CLIENTCONFIG", client}})
            env.insert(name, QString::fromStdString(value.string()));
        daemon_.setProcessEnvironment(env);
        daemon_.start(daemon, {"-n", "--daemonize=no", "--use-pid-file=no", "--system=no", "--exit-idle-time=10",
                               "--log-target=stderr", "--log-level=error", "-L",
                               QString::fromStdString("module-native-protocol-unix auth-anonymous=1 socket=" + socket().string()),
                               "-L",
                               QString::fromStdString(std::string("module-null-sink rate=44100 format=s16le channels=2 sink_name=") + kSink)});
        // Ready once its socket takes a connection.
        for (int waited = 0; waited < 5000 && daemon_.state() != QProcess::NotRunning; waited += 20) {
            if (accepts())
                return;
            daemon_.waitForFinished(20);
        }
        why_ = "the daemon did not start: " + daemon_.readAllStandardError().toStdString();
    }
    ~NullSink()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(1000);
    }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool running() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    std::string monitor() const { return std::string(kSink) + ".monitor"; }
    // A client of this daemon and of no other.
    Env clientEnv() const
    {
        return {{"SDL_AUDIODRIVER", "pulseaudio"},
                {"PULSE_SERVER", "unix:" + socket().string()},
                {"PULSE_CLIENTCONFIG", (dir_ / "client.conf").string()},
                {"PULSE_SINK", kSink}};
    }

private:
    fs::path socket() const { return dir_ / "native"; }
    bool accepts() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    fs::path dir_;
    QProcess daemon_;
    std::string why_;
};

struct Startup {
    std::vector<double> bare, program, silent;
};

// Launches the bare window, the program and the program with silent audio side by side, so
// that the machine's load of the moment weighs on each alike. The program starts with the audio
// driver SDL picks itself, as a user without a sound card here does.
Startup startup(const fs::path& dir, const Env& platform)
{
    Env userStart = platform;
    userStart["SDL_AUDIODRIVER"] = std::nullopt;
    Env silentStart = userStart;
    silentStart["SDL_AUDIODRIVER"] = "dummy";
    Startup runs;
    for (int run = 0; run <= kStartupRuns; ++run) {
        const auto b = firstFrame(dir / "bare_window", userStart);
        const auto q = firstFrame(dir / "quorvel_launcher", userStart);
        const auto s = firstFrame(dir / "quorvel_launcher", silentStart);
        if (run == 0)
            continue; // the first run fills the file cache
        for (auto [list, figure] : {std::pair(&runs.bare, b), std::pair(&runs.program, q), std::pair(&runs.silent, s)})
            if (figure)
                list->push_back(*figure);
    }
    return runs;
}

int orchestrate(const fs::path& self)
{
    const fs::path dir = self.parent_path();
    // Every child gets a runtime folder of its own kind (private, 0700) rather than none.
    QTemporaryDir runtime;
    if (!runtime.isValid() || chmod(runtime.path().toLocal8Bit().constData(), 0700) != 0) {
        std::fprintf(stderr, "bench: cannot make a private runtime folder\n");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    const fs::path scratch = runtime.path().toStdString();

    std::fprintf(stderr, "bench: start-up, %d runs each...\n", kStartupRuns);
    const Env offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
    const Startup offscreenRuns = startup(dir, offscreen);
    std::optional<Startup> onX;
    {
        const VirtualDisplay display;
        if (!display.name().empty())
            onX = startup(dir, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
        else
            std::fprintf(stderr, "bench: Xvfb is not installed; start-up is timed offscreen only\n");
    }

    std::fprintf(stderr, "bench: lookups and memory...\n");
    auto lookups = figures(runChild(self, {"--lookups"}, {{"QT_QPA_PLATFORM", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}}).out);
    std::fprintf(stderr, "bench: chords saved to a quiet Cdata.dat...\n");
    std::map<std::string, double> saves;
    {
        // Beside the program folder, on its file system, whose syncs a save waits for.
        QTemporaryDir folder(QString::fromStdString((dir / "cdatasaves-XXXXXX").string()));
        if (folder.isValid())
            saves = figures(runChild(self, {"--saves", folder.path().toStdString()}, {}).out);
    }
    std::fprintf(stderr, "bench: %d strums and beats on the disk driver...\n", kStrums);
    auto sound = figures(runChild(self, {"--sound"},
                                  {{"QT_QPA_PLATFORM", "offscreen"},
                                   {"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", (scratch / "mixed.raw").string()}})
                             .out);
    std::fprintf(stderr, "bench: strums after a set change and across a stop on the disk driver...\n");
    auto soundLate = figures(runChild(self, {"--late-strums"},
                                      {{"QT_QPA_PLATFORM", "offscreen"},
                                       {"SDL_AUDIODRIVER", "disk"},
                                       {"SDL_DISKAUDIOFILE", (scratch / "late.raw").string()}})
                                 .out);
    std::fprintf(stderr, "bench: second presses and neck note changes on the disk driver...\n");
    auto halts = figures(runChild(self, {"--halts"},
                                  {{"QT_QPA_PLATFORM", "offscreen"},
                                   {"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", (scratch / "halts.raw").string()}})
                             .out);
    std::fprintf(stderr, "bench: %d strums and beats on a PulseAudio null sink...\n", kStrums);
    std::map<std::string, double> pulse, pulseLate;
    // The first strum's and the second strum's largest gap errors, run by run; NAN where a string
    // was not found.
    std::vector<double> firstStrums, secondStrums;
    {
        const fs::path serverDir = scratch / "pulse";
        fs::create_directory(serverDir);
        const NullSink sink(serverDir);
        if (sink.running()) {
            Env env = sink.clientEnv();
            env["QT_QPA_PLATFORM"] = "offscreen";
            pulse = figures(runChild(self, {"--sound", sink.monitor()}, env).out);
            std::fprintf(stderr, "bench: strums after a set change and across a stop on the null sink...\n");
            pulseLate = figures(runChild(self, {"--late-strums", sink.monitor()}, env).out);
            std::fprintf(stderr, "bench: the first strum after start-up on the null sink, %d fresh starts...\n",
                         static_cast<int>(std::size(kFirstStrumAfterMs)) * kFirstStrumRuns);
            for (const int after : kFirstStrumAfterMs)
                for (int run = 0; run < kFirstStrumRuns; ++run) {
                    const Child c = runChild(self, {"--first-strum", std::to_string(after), std::to_string(kSecondStrumMs),
                                                    sink.monitor()}, env);
                    auto f = figures(c.out);
                    // A start with a string not found says what it found and why, in its own lines.
                    if (c.ok && (f["first_found"] < kStrings || f["again_found"] < kStrings)) {
                        std::istringstream lines(c.said);
                        for (std::string line; std::getline(lines, line);)
                            if (line.starts_with("bench: "))
                                std::fprintf(stderr, "%s\n", line.c_str());
                    }
                    for (auto [list, name] : {std::pair(&firstStrums, "first_gap_error"), std::pair(&secondStrums, "again_gap_error")})
                        list->push_back(f.contains(name) ? f[name] : NAN);
                }
        } else {
            std::fprintf(stderr, "bench: no null sink (%s); its figures are left out\n", sink.why().c_str());
        }
    }
    // The same strums on a PipeWire null sink, cycle by cycle at each quantum, through SDL's
    // pulseaudio backend and pipewire-pulse (what SDL picks by itself) and through SDL's own
    // PipeWire backend (what a user may force).
    struct PipeWireRun {
        int quantum;
        std::string driver;
        std::map<std::string, double> f;
    };
    std::vector<PipeWireRun> pipewireRuns;
    {
        const fs::path serverDir = scratch / "pipewire";
        fs::create_directory(serverDir);
        PipeWireSink sink(serverDir);
        if (sink.running()) {
            for (const int quantum : kPipeWireQuanta)
                for (const char* driver : {"pulseaudio", "pipewire"}) {
                    std::fprintf(stderr, "bench: %d strums and beats on a PipeWire null sink, quantum %d, SDL's %s backend...\n",
                                 kStrums, quantum, driver);
                    PipeWireRun run{quantum, driver, {}};
                    if (sink.forceQuantum(quantum)) {
                        Env env = sink.clientEnv(driver);
                        env["QT_QPA_PLATFORM"] = "offscreen";
                        run.f = figures(runChild(self, {"--sound", sink.monitor()}, env).out);
                    } else {
                        std::fprintf(stderr, "bench: PipeWire took no quantum of %d\n", quantum);
                    }
                    pipewireRuns.push_back(std::move(run));
                }
        } else {
            std::fprintf(stderr, "bench: no PipeWire null sink (%s); its rows are left out\n", sink.why().c_str());
        }
    }
    auto get = [](std::map<std::string, double>& f, const char* name) {
        auto it = f.find(name);
        return it == f.end() ? NAN : it->second;
    };

    const std::string frame = fmt("<= %.1f ms (one frame)", kFrameMs);
    std::vector<Row> rows;
    // The goal stands against a real display server where there is one.
    auto startupRows = [&rows](const char* where, const Startup& runs, bool goal) {
        const double floor = median(runs.bare), ours = median(runs.program);
        const std::string w = where;
        rows.push_back({"start-up to first frame, bare Qt window, " + w, withRange(runs.bare), "-"});
        rows.push_back({"start-up to first frame, quorvel, " + w, withRange(runs.program),
                        goal ? fmt("<= %.1f ms", 1.3 * floor) : "-"});
        rows.push_back({"  ratio quorvel / bare window", fmt("%.2f", ours / floor), goal ? "<= 1.30" : "-"});
        rows.push_back({"  quorvel with SDL_AUDIODRIVER=dummy forced", withRange(runs.silent), "(less the audio open)"});
    };
    if (onX)
        startupRows("Xvfb", *onX, true);
    startupRows("offscreen", offscreenRuns, !onX);
    rows.insert(rows.end(), {
        {"lookup: click to repainted window", fmt("%.1f ms", get(lookups, "lookup_repainted")), frame},
        {"lookup: click to six notes loaded (100 ms timer)", fmt("%.1f ms", get(lookups, "lookup_loaded")),
         fmt("<= %.1f ms", 100 + kFrameMs)},
        {"lookup again: click to repainted window", fmt("%.1f ms", get(lookups, "lookup_again_repainted")), frame},
        {"lookup again: click to six notes loaded", fmt("%.1f ms", get(lookups, "lookup_again_loaded")),
         fmt("<= %.1f ms", 100 + kFrameMs)},
        {"whole-window repaint", fmt("%.1f ms", get(lookups, "window_repaint")), frame},
        {fmt("save a chord to a quiet Cdata.dat of %.0f rows (median)", get(saves, "save_rows")),
         fmt("%.2f ms", get(saves, "save_median")), fmt("<= %.2f ms (the floor + 3 ms)", get(saves, "save_floor_median") + 3)},
        {"  floor: its bytes written, synced, renamed (median)", fmt("%.2f ms", get(saves, "save_floor_median")),
         "- (the disk's syncs)"},
        {"  largest save", fmt("%.2f ms", get(saves, "save_largest")), "-"},
    });
    // The same figures through each driver: from a press on the device's own clock, and between a
    // strum's strings as a listener hears them, in frames at the rate the device was opened at.
    auto soundRows = [&rows, &get](const std::string& where, std::map<std::string, double>& f,
                                   std::map<std::string, double>& late, const std::string& heard) {
        const std::string in = " (" + where + ")";
        rows.insert(rows.end(), {
            {"strum: strings found" + in,
             fmt("%.0f", get(f, "strum_found")) + fmt(" of %.0f", get(f, "strum_expected")), "all"},
            {"strum: gap between strings, error (median)", fmt("%.2f ms", get(f, "strum_gap_error_median")), "<= 1 ms"},
            {"strum: gap between strings, largest error", fmt("%.2f ms", get(f, "strum_gap_error_max")), "<= 1 ms"},
            {"strum: press to string 1 beyond 200 ms (median)", fmt("%.1f ms", get(f, "strum_latency")),
             fmt("%.0f ms + < 2 (placed ahead)", static_cast<double>(SdlAudio::kLatency.count()))},
            {"strum: that latency's spread (max - min)", fmt("%.2f ms", get(f, "strum_latency_spread")), "<= 4 ms (+-2)"},
            {"strum: largest error of any string", fmt("%.2f ms", get(f, "strum_error_max")), "<= 2 ms"},
            {"strum: strums with every string within 1 ms of place",
             fmt("%.0f", get(f, "strum_holding")) + fmt(" of %.0f", get(f, "strum_expected") / 6), "all"},
            {"  its place counted from the strum's first string",
             fmt("%.0f", get(f, "strum_even")) + fmt(" of %.0f", get(f, "strum_expected") / 6), "all"},
        });
        // Strums whose notes come late: pressed right after another set was chosen, while its
        // notes are decoded, and a strum the process was stopped in for 2 s, with the next one.
        const double sets = get(late, "set_strums"), stops = get(late, "stop_strums");
        rows.insert(rows.end(), {
            {"strum right after choosing another set: all 6 heard",
             fmt("%.0f", get(late, "set_all_heard")) + fmt(" of %.0f", sets), "all, " + heard},
            {"  set chosen to its notes decoded (median)", fmt("%.0f ms", get(late, "set_ready_ms")),
             fmt("- (string 1's tick at %.0f ms)", SoundEngine::kStrumDelayMs)},
            {"  strums with two strings together (a gap < 59 ms)",
             fmt("%.0f", get(late, "set_together")) + fmt(" of %.0f", sets), "none, " + heard},
            {"  least gap between strings", fmt("%.1f ms", get(late, "set_gap_least")), ">= 59 ms"},
            {"  strums gone late (a string " + fmt("%.1f", get(late, "set_late_by")) + " ms past its place)",
             fmt("%.0f", get(late, "set_late")) + fmt(" of %.0f", sets), "-"},
            {"  largest gap error, every strum", fmt("%.2f ms", get(late, "set_gap_error")),
             "<= 1 ms (later only: a note not decoded, a stall > 30 ms)"},
            {"strum across a 2 s stop: strings heard",
             fmt("%.0f", get(late, "stop_heard")) + fmt(" of %.0f", 6 * stops), "all, " + heard},
            {"  gaps into strings after the stop, least", fmt("%.1f ms", get(late, "stop_gap_least")), ">= 59 ms"},
            {"  gaps after a late string, largest error", fmt("%.2f ms", get(late, "stop_gap_error")), "<= 1 ms"},
            {"  the next strum: strings heard",
             fmt("%.0f", get(late, "after_stop_heard")) + fmt(" of %.0f", 6 * stops), "all"},
            {"  the next strum: largest gap error", fmt("%.2f ms", get(late, "after_stop_gap_error")), "<= 1 ms"},
        });
        rows.push_back({"neck click: click to its note mixed (median)", fmt("%.1f ms", get(f, "click_mixed_median")),
                        fmt("of %.0f clicks", get(f, "click_found"))});
        rows.push_back({"neck click: click to its note mixed, largest", fmt("%.1f ms", get(f, "click_mixed_max")), "-"});
        for (const char* interval : {"600", "200"}) {
            const std::string n = std::string("beats") + interval;
            rows.push_back({"beats at " + std::string(interval) + " ms: found",
                            fmt("%.0f", get(f, (n + "_found").c_str())) + fmt(" of %.0f", get(f, "beats_expected")),
                            "all"});
            rows.push_back({"beats at " + std::string(interval) + " ms: spacing error (median)",
                            fmt("%.2f ms", get(f, (n + "_error_median").c_str())), "<= 1 ms"});
            rows.push_back({"beats at " + std::string(interval) + " ms: largest spacing error",
                            fmt("%.2f ms", get(f, (n + "_error_max").c_str())), "<= 1 ms"});
        }
    };
    rows.push_back({"disk driver's own rate in frames/s (used below)", fmt("%.0f", get(sound, "device_rate")),
                    "44100 nominal"});
    // The disk driver keeps time by sleeping, so its rate moves with the machine's load; a strum
    // placed at one rate is heard at another when it moves within the strum.
    rows.push_back({"  around the presses, lowest to highest", fmt("%.0f", get(sound, "device_rate_low")) + fmt("-%.0f", get(sound, "device_rate_high")), "-"});
    soundRows("disk driver", sound, soundLate, "in the mixed stream");
    // What a halt leaves heard, beside what the timers say: a second press 300 ms after the first
    // halts strings 1 and 2 and leaves 20 ms before string 3; a neck note change lets the older
    // note ring 150 ms into the new one. Median (least-most) in ms as the disk driver's file plays.
    const auto spread = [&get](std::map<std::string, double>& f, const std::string& name) {
        return fmt("%.1f ms", get(f, (name + "_median").c_str())) + fmt(" (%.1f", get(f, (name + "_low").c_str()))
               + fmt("-%.1f)", get(f, (name + "_high").c_str()));
    };
    rows.insert(rows.end(), {
        {"second press 300 ms into a strum (disk driver): found",
         fmt("%.0f", get(halts, "second_press_found")) + fmt(" of %.0f", get(halts, "second_press_expected")),
         fmt("all; pressed %.1f ms apart", get(halts, "second_press_apart"))},
        {"  string 2 sounds", spread(halts, "string_two"), "40 ms"},
        {"  halt to string 3 (silence, the 3 ms fade first)", spread(halts, "silence"), "20 ms"},
        {"  largest error against each press's own moment",
         fmt("%.1f", get(halts, "string_two_off")) + fmt(" / %.1f ms", get(halts, "silence_off")), "<= 1 ms"},
        {"  silence with no sound at all (median)", fmt("%.1f ms", get(halts, "silent_median")), "17 ms (20 less the fade)"},
        {"halts (disk driver): largest step beyond the fade",
         fmt("%.0f", get(halts, "halt_step_beyond")) + fmt(" of 32768, %.0f halts", get(halts, "halts_found")),
         "<= 0 (no click)"},
        {"neck note change (disk driver): older beside newer",
         spread(halts, "overlap") + fmt(", %.0f", get(halts, "overlap_found")) + fmt(" of %.0f", get(halts, "overlap_expected")),
         "150 ms (+ the tick's lateness, < 1 buffer)"},
    });
    rows.push_back({"null sink: the mixer's thread ran real-time",
                    std::isnan(get(pulse, "mixer_realtime")) ? "n/a" : get(pulse, "mixer_realtime") > 0 ? "yes" : "no",
                    "yes, where allowed"});
    // The server's own doing, which no placement can mend: the time it played silence because the
    // stream ran dry, and how far its lag behind the mixer moved meanwhile.
    rows.push_back({"null sink: the stream ran dry, in all", fmt("%.1f ms", get(pulse, "sink_dry_ms")), "-"});
    rows.push_back({"null sink: its lag behind the mixer moved by", fmt("%.1f ms", get(pulse, "sink_lag_moved_ms")), "-"});
    soundRows("PulseAudio null sink", pulse, pulseLate, "as the sink played");
    // What a user hears of a click: from the click to its note's first frame where the sink played
    // it, both on the system's clock.
    // Fresh starts: the stream clock has followed the device only for a moment at the first strum.
    auto startRows = [&rows](const std::string& which, const std::vector<double>& runs) {
        const auto heard = std::count_if(runs.begin(), runs.end(), [](double e) { return !std::isnan(e); });
        const auto even = std::count_if(runs.begin(), runs.end(), [](double e) { return e <= 1; });
        double worst = NAN;
        for (double e : runs)
            if (!std::isnan(e))
                worst = std::isnan(worst) ? e : std::max(worst, e);
        rows.push_back({which + ": every gap within 1 ms", fmt("%.0f", static_cast<double>(even)) + fmt(" of %.0f", static_cast<double>(runs.size())),
                        "all"});
        rows.push_back({"  all six found / largest gap error", fmt("%.0f", static_cast<double>(heard)) + fmt(" / %.2f ms", worst), "<= 1 ms"});
    };
    startRows(fmt("null sink: first strum %.1f", kFirstStrumAfterMs[0] / 1000.0)
                  + fmt("-%.0f s after start-up", kFirstStrumAfterMs[std::size(kFirstStrumAfterMs) - 1] / 1000.0),
              firstStrums);
    startRows(fmt("null sink: the strum %.1f s after it", kSecondStrumMs / 1000.0), secondStrums);
    rows.push_back({"null sink: the server holds ahead (buffer + sink)", fmt("%.1f ms", get(pulse, "click_server_ahead")),
                    fmt("%.0f ms asked", static_cast<double>(SdlAudio::kServerAhead.count()))});
    rows.push_back({"null sink: neck click to its note heard (median)", fmt("%.1f ms", get(pulse, "click_heard_median")),
                    fmt("<= 60 ms, %.0f clicks found", get(pulse, "click_heard_found"))});
    rows.push_back({"null sink: neck click to its note heard, largest", fmt("%.1f ms", get(pulse, "click_heard_max")),
                    "-"});
    // How long a stall of the mixer the server rode through: from a buffer mixed to its first frame
    // played, buffer by buffer after the clicks.
    rows.push_back({"null sink: a buffer mixed to played (median / least)",
                    fmt("%.1f", get(pulse, "sink_held_median")) + fmt(" / %.1f ms", get(pulse, "sink_held_least")),
                    "> 30 ms (stalls ridden through)"});
    // Host stalls as a real-time probe beside the program felt them, and the strums they hit.
    rows.push_back({"stall probe: ran at SCHED_FIFO", std::isnan(get(pulse, "stall_probe_fifo")) ? "n/a" : get(pulse, "stall_probe_fifo") > 0 ? "yes" : "no",
                    "yes, where allowed"});
    rows.push_back({"stall probe: latest wake", fmt("%.1f ms", get(pulse, "stall_probe_worst")), "-"});
    rows.push_back({"stall probe: wakes over 10 ms late / over 30 ms",
                    fmt("%.0f", get(pulse, "stall_probe_over10")) + fmt(" / %.0f", get(pulse, "stall_probe_over")), "-"});
    rows.push_back({"null sink: strums hit by a stall over 30 ms", fmt("%.0f", get(pulse, "stall_hit")) + fmt(" of %.0f", get(pulse, "strum_expected") / 6),
                    "- (the machine's)"});
    rows.push_back({"null sink: strums not hit, every gap within 1 ms",
                    fmt("%.0f", get(pulse, "stall_clear_even")) + fmt(" of %.0f", get(pulse, "stall_clear")), "all"});
    // PipeWire resamples the stream to its graph's rate, so each string is found by its likeness
    // to the note rather than sample for sample; the late strums' search cannot follow that.
    for (PipeWireRun& run : pipewireRuns) {
        std::map<std::string, double>& f = run.f;
        rows.insert(rows.end(), {
            {fmt("PipeWire %.0f Hz", PipeWireSink::kRate) + fmt(", quantum %.0f, ", run.quantum) + "SDL's " + run.driver
                 + ": strings found",
             fmt("%.0f", get(f, "strum_found")) + fmt(" of %.0f", get(f, "strum_expected")), "all"},
            {"  gap between strings, error median / largest",
             fmt("%.2f", get(f, "strum_gap_error_median")) + fmt(" / %.2f ms", get(f, "strum_gap_error_max")), "<= 1 ms"},
            {"  strums with every gap within 1 ms",
             fmt("%.0f", get(f, "strum_even")) + fmt(" of %.0f", get(f, "strum_expected") / 6), "all"},
            {"  beats at 600 / 200 ms, largest spacing error",
             fmt("%.2f", get(f, "beats600_error_max")) + fmt(" / %.2f ms", get(f, "beats200_error_max")), "<= 1 ms"},
            {"  the stream ran dry, in all", fmt("%.1f ms", get(f, "sink_dry_ms")), "-"},
            {"  neck click to its note heard (median / largest)",
             fmt("%.1f", get(f, "click_heard_median")) + fmt(" / %.1f ms", get(f, "click_heard_max")),
             fmt("%.0f clicks found", get(f, "click_heard_found"))},
        });
    }
    rows.push_back({"peak memory after 50 lookups and strums", fmt("%.1f MB", get(lookups, "peak_kb") / 1024), "-"});

    std::printf("%-54s %-22s %s\n", "figure (medians; start-up: range of runs)", "measured", "goal");
    for (const Row& r : rows)
        std::printf("%-54s %-22s %s\n", r.figure.c_str(), r.measured.c_str(), r.goal.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string part = argc > 1 ? argv[1] : "";
    if (part == "--saves" && argc > 2)
        return savesChild(argv[2]);
    if (part == "--lookups" || part == "--sound" || part == "--late-strums" || part == "--first-strum" || part == "--halts") {
        SdlAudio::askServerLatency(); // as the program's own main() does, before any thread
        QApplication app(argc, argv);
        if (part == "--lookups")
            return lookupsChild();
        if (part == "--halts")
            return haltsChild();
        if (part == "--first-strum" && argc > 4)
            return firstStrumChild(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
        const std::optional<std::string> monitor = argc > 2 ? std::optional<std::string>(argv[2]) : std::nullopt;
        if (part == "--late-strums")
            return lateStrumsChild(monitor);
        // --sound [monitor-source]
        return soundChild(monitor);
    }
    return orchestrate(fs::canonical("/proc/self/exe"));
}
