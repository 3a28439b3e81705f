// What a user feels, in one table: start-up to the first painted frame against a bare Qt window,
// a lookup to the repainted window and its notes loaded, the strum's strings and a progression's
// beats where they land in the mixed stream of SDL's disk driver and in what a PulseAudio null
// sink played, and peak memory. Each part runs in a process of its own, so each starts from a
// fresh program with its own audio driver. Reports only: nothing here fails on a number.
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
using test::Clock;

namespace {

namespace fs = std::filesystem;

constexpr int kStartupRuns = 21;
constexpr int kLookupRuns = 7;
constexpr int kStrums = 30;
constexpr int kMemoryRounds = 50;
constexpr double kFrameMs = 1000.0 / 60; // one frame of a 60 Hz screen

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double largest(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return v.empty() ? NAN : m;
}

// ---- Child processes ----------------------------------------------------------------------------

struct Child {
    std::string out;
    Clock::time_point launched;
    bool ok = false;
};

// Runs a program with the environment changed as given (no value: removed) and collects its
// standard output; `launched` is taken just before the process is made. What it says on standard
// error (an audio library's complaints, a driver's notice) is shown only when it fails.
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
        std::rewind(errors);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, errors)) > 0;)
            std::fwrite(buf, 1, n, stderr);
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

void report(const char* name, double value)
{
    std::printf("%s %.6f\n", name, value);
}

// ---- Inside a child: the real window on the event loop -------------------------------------------

// Runs the event loop for `ms`; not QTest::qWait, whose naps between rounds make timers late.
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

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
void clickEntry(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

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

// The note file each string of a strum pressed now sounds.
std::vector<std::string> strumFiles(SoundEngine& sound)
{
    std::vector<std::string> files;
    for (int s = 1; s <= kStrings; ++s) {
        const NotePlayer* p = sound.notesource[s] == kPreset ? sound.bankPlayer(sound.activebank, s) : sound.newestVoice(s);
        files.push_back(p ? p->loadpath() : "");
    }
    return files;
}

// A press and the notes it should start, in the order they sound; each after the one before by
// [earliest, latest] ms (the first: from `from` to `firstLatest` ms after the press).
struct Press {
    Clock::time_point at; // when it was made
    std::vector<std::vector<float>> notes;
    double from = 0, firstLatest = 0, earliest = 0, latest = 0;
    double frame = 0; // where the stream was then, once the buffers around it are mixed
    double perMs = 0; // the device's frames per millisecond around the press
};

// The stream as it was heard, and how to read it: where a moment falls in it and the ms between
// two of its frames on the device's own clock.
struct Heard {
    std::vector<float> samples;
    int rate = 0;
    std::function<test::MixedStream::Position(Clock::time_point)> at;
    std::function<double(double, double)> msBetween;
};

// Where the stream was at the press and how fast the device ran: read once the buffers on both
// sides of it are mixed, so that the fit is not drawn out past the last one.
void locate(Press& press, const Heard& heard)
{
    const auto position = heard.at(press.at);
    press.frame = position.frame;
    press.perMs = position.rate > 0 ? position.rate / 1000.0 : heard.rate / 1000.0;
}

// Where each press's notes started in the stream, press by press: each note found is taken away
// (up to a moment after the next press, which halts everything) before the next is looked for.
// Per press, the frames found in order, up to the first one missing.
std::vector<std::vector<int64_t>> findPresses(std::vector<float> left, int rate, const std::vector<Press>& presses)
{
    std::vector<std::vector<int64_t>> found;
    for (size_t k = 0; k < presses.size(); ++k) {
        const Press& press = presses[k];
        const double perMs = press.perMs;
        test::NoteRun run;
        for (const auto& note : press.notes)
            run.notes.push_back(&note);
        run.from = press.frame + press.from * perMs;
        run.to = press.frame + press.firstLatest * perMs;
        run.earliest = press.earliest * perMs;
        run.latest = press.latest * perMs;
        // The halt lands within a mixer buffer or two of the next press.
        run.until = k + 1 < presses.size() ? static_cast<int64_t>(presses[k + 1].frame + 60 * perMs)
                                           : static_cast<int64_t>(left.size());
        found.push_back(test::findNotes(left, rate, run));
    }
    return found;
}

// Turns `heard` to what the server played, on its clock, and places each press on it. The server
// plays the stream some way behind the mixer, and how far changes when it runs dry; that is the
// server's, so each press is placed from its own first note: found in the mixed stream, mixed at
// a moment the stream's buffers tell, and found again in what the server played. The press is
// as far before that note there as the mixer mixed it after the press. Reports how far the
// server's lag moved over the run.
bool hearOnTheServer(Heard& heard, std::vector<float> played, Clock::time_point recordingBegan,
                     std::vector<Press>& presses, const test::MixedStream& stream)
{
    const double rate = heard.rate;
    const auto since = [recordingBegan](Clock::time_point t) { return std::chrono::duration<double>(t - recordingBegan).count(); };
    std::optional<double> lag, firstLag; // seconds from a frame mixed to the same frame played
    for (Press& press : presses) {
        locate(press, heard);
        const std::vector<float>& note = press.notes.front();
        const auto mixed = test::findNote(heard.samples, heard.rate, note, press.frame + press.from * press.perMs,
                                          press.frame + press.firstLatest * press.perMs);
        const auto mixedAt = stream.mixedAt(static_cast<double>(mixed.frame));
        if (mixed.match >= 0.9 && mixedAt) {
            // The first time anywhere in the recording's first seconds, then near the last lag.
            const double expected = since(*mixedAt) + lag.value_or(0);
            const double reach = lag ? 0.1 : 1.0;
            const auto onServer = test::findNote(played, heard.rate, note, (expected - reach) * rate, (expected + reach) * rate);
            if (onServer.match >= 0.9) {
                lag = static_cast<double>(onServer.frame) / rate - since(*mixedAt);
                firstLag = firstLag.value_or(*lag);
            }
        }
        // Not found: the press keeps the last lag, or, before any, is not placed (nothing is found).
        press.frame = lag ? (since(press.at) + *lag) * rate : -1;
        press.perMs = rate / 1000;
    }
    if (!lag) {
        std::fprintf(stderr, "bench: no press's first note is in what the server played\n");
        return false;
    }
    report("sink_lag_moved_ms", 1000 * (*lag - *firstLag));
    heard.samples = std::move(played);
    heard.msBetween = [rate](double from, double to) { return 1000 * (to - from) / rate; };
    return true;
}

// What a sound server's null sink played, recorded off its monitor by parec from the moment this
// is made until stop(): on the server's clock, which is the system's.
class Monitor {
public:
    Monitor(const std::string& source, const QString& file)
    {
        parec_.setStandardOutputFile(file);
        parec_.start(QStringLiteral("parec"), {"--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                               "--latency-msec=10", "-d", QString::fromStdString(source)});
        began_ = Clock::now();
        file_ = file;
    }
    ~Monitor() { stop(); }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    Clock::time_point began() const { return began_; }
    // The recording, channels averaged; empty (and the cause told) when parec did not record.
    std::vector<float> stop()
    {
        if (parec_.state() == QProcess::NotRunning)
            return {};
        parec_.terminate();
        parec_.waitForFinished(5000);
        std::vector<float> mono;
        std::ifstream in(file_.toStdString(), std::ios::binary);
        for (int16_t lr[2]; in.read(reinterpret_cast<char*>(lr), sizeof lr);)
            mono.push_back((lr[0] + lr[1]) / 65536.0f);
        if (mono.empty())
            std::fprintf(stderr, "bench: parec recorded nothing: %s\n", parec_.readAllStandardError().constData());
        return mono;
    }

private:
    QProcess parec_;
    QString file_;
    Clock::time_point began_;
};

// Strums and a progression's beats, found in the mixed stream; with a monitor source, found in
// what the sound server played instead, placed on its clock from where the first string the
// mixer mixed is heard.
int soundChild(const std::optional<std::string>& monitorSource, const QString& monitorFile)
{
    test::MixedStream stream(90);
    Program p;
    if (!stream.attach(p.audio())) {
        std::fprintf(stderr, "bench: the mixer is not open as 16-bit stereo; no stream figures\n");
        return 1;
    }
    // A sound server may take a while after the opening to ask for the first buffers; the clock
    // has settled a second after they flow, as it has by the time a user strums.
    for (int waited = 0; stream.span().seconds < 1 && waited < 5000; waited += 50)
        runEvents(50);
    std::optional<Monitor> monitor;
    if (monitorSource)
        monitor.emplace(*monitorSource, monitorFile);
    SoundEngine& sound = p.window->sound();
    std::map<std::string, std::vector<float>> decoded;
    auto note = [&](const std::string& file) -> const std::vector<float>& {
        auto it = decoded.find(file);
        if (it == decoded.end())
            it = decoded.emplace(file, test::decodeNote(file)).first;
        return it->second;
    };

    std::vector<Press> presses;
    QPushButton* strum = p.child<QPushButton>("cmdStrum");
    for (int i = 0; i < kStrums; ++i) {
        runEvents(100);
        Press press{.at = {}, .notes = {}, .from = 150, .firstLatest = 350, .earliest = 30, .latest = 90};
        for (const std::string& file : strumFiles(sound))
            press.notes.push_back(note(file));
        press.at = Clock::now();
        strum->click();
        presses.push_back(std::move(press));
        runEvents(800);
    }

    // A progression of eight chords, one beat each, played at two tempos.
    Progressions& prog = p.window->progressions();
    QListWidget* roots = p.child<QListWidget>("lstRoot");
    const int chordRoots[] = {0, 5, 7, 9, 2, 4, 11, 0};
    for (int root : chordRoots) {
        clickEntry(roots, root);
        runEvents(200);
        p.dialogs->queue([&prog](QDialog&) {
            NameChordDialog& d = prog.frmNamechord();
            d.txtBeats()->setText(QStringLiteral("1"));
            d.optTab()->setChecked(true);
            d.cmdSave()->click();
        });
        p.child<QPushButton>("cmdAddtoP")->click();
        runEvents(100);
    }
    const int beats = static_cast<int>(std::size(chordRoots));
    std::vector<std::vector<float>> chords;
    for (int b = 1; b <= beats; ++b) {
        std::vector<std::vector<float>> six;
        for (int s = 1; s <= kStrings; ++s)
            if (const NotePlayer* player = prog.beatPlayer(b, s))
                six.push_back(note(player->loadpath()));
        chords.push_back(test::addNotes(six));
    }
    const std::vector<int> tempos{5, 9};
    QSlider* tempo = p.child<QSlider>("Slider1");
    for (int value : tempos) {
        tempo->setValue(value);
        runEvents(300);
        const double interval = 1100 - 100 * value;
        Press play{.at = {}, .notes = chords, .from = interval / 2, .firstLatest = interval * 1.5,
                   .earliest = interval / 2, .latest = interval * 1.5};
        play.at = Clock::now();
        p.child<QPushButton>("cmdPlay")->click();
        presses.push_back(std::move(play));
        runEvents(static_cast<int>(interval) * (beats + 1) + 300);
    }

    Heard heard{stream.mono(), stream.rate(), [&stream](Clock::time_point t) { return stream.at(t); },
                [&stream](double from, double to) { return stream.msBetween(from, to); }};
    if (monitor) {
        if (!hearOnTheServer(heard, monitor->stop(), monitor->began(), presses, stream))
            return 1;
        const auto span = stream.span();
        report("sink_dry_ms", 1000 * (span.seconds - static_cast<double>(span.frames) / stream.rate()));
    } else {
        for (Press& press : presses)
            locate(press, heard);
    }
    const auto found = findPresses(heard.samples, heard.rate, presses);

    // Strings: where each started against the press, and the gaps between them.
    int strings = 0;
    std::vector<double> gapErrors, latencies, fromPress; // fromPress: ms after the press less nominal
    for (int k = 0; k < kStrums; ++k) {
        const auto& six = found[static_cast<size_t>(k)];
        const double press = presses[static_cast<size_t>(k)].frame;
        strings += static_cast<int>(six.size());
        if (six.size() != kStrings)
            continue;
        for (size_t s = 0; s < six.size(); ++s) {
            fromPress.push_back(heard.msBetween(press, static_cast<double>(six[s])) - 200 - 60 * static_cast<double>(s));
            if (s > 0)
                gapErrors.push_back(heard.msBetween(static_cast<double>(six[s - 1]), static_cast<double>(six[s])) - 60);
        }
        latencies.push_back(fromPress[fromPress.size() - kStrings]);
    }
    const double latency = median(latencies);
    std::vector<double> fromNominal, gapSizes;
    for (double s : fromPress)
        fromNominal.push_back(s - latency);
    // Strums with every string within 1 ms of its place: against the press, one median latency
    // after it; and within the strum, 60 ms steps from where its first string landed.
    int holding = 0, even = 0;
    for (size_t k = 0; k + kStrings <= fromNominal.size(); k += kStrings) {
        const auto first = fromNominal.begin() + static_cast<long>(k);
        holding += largest({first, first + kStrings}) <= 1;
        std::vector<double> fromFirst;
        for (auto s = first; s != first + kStrings; ++s)
            fromFirst.push_back(*s - *first);
        even += largest(fromFirst) <= 1;
    }
    for (double g : gapErrors)
        gapSizes.push_back(std::abs(g));
    std::vector<double> rates;
    for (const Press& press : presses)
        rates.push_back(press.perMs * 1000);
    report("device_rate", median(rates));
    report("device_rate_low", rates.empty() ? NAN : *std::min_element(rates.begin(), rates.end()));
    report("device_rate_high", rates.empty() ? NAN : *std::max_element(rates.begin(), rates.end()));
    report("strum_found", strings);
    report("strum_expected", 6.0 * kStrums);
    report("strum_gap_error_median", median(gapSizes));
    report("strum_gap_error_max", largest(gapErrors));
    report("strum_latency", latency);
    report("strum_latency_spread", latencies.empty() ? NAN : *std::max_element(latencies.begin(), latencies.end())
                                                                 - *std::min_element(latencies.begin(), latencies.end()));
    report("strum_error_max", largest(fromNominal));
    report("strum_holding", holding);
    report("strum_even", even);

    for (size_t k = 0; k < tempos.size(); ++k) {
        const double interval = 1100 - 100 * tempos[k];
        const auto& beat = found[kStrums + k];
        std::vector<double> errors;
        for (size_t b = 1; b < beat.size(); ++b)
            errors.push_back(
                std::abs(heard.msBetween(static_cast<double>(beat[b - 1]), static_cast<double>(beat[b])) - interval));
        const std::string name = "beats" + std::to_string(static_cast<int>(interval));
        report((name + "_found").c_str(), static_cast<double>(beat.size()));
        report((name + "_error_median").c_str(), median(errors));
        report((name + "_error_max").c_str(), largest(errors));
    }
    report("beats_expected", beats);
    if (const std::optional<int> mixer = test::mixerThread())
        report("mixer_realtime", runsRealTime(*mixer) ? 1 : 0);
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
    if (std::isnan(value))
        return "n/a";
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
            why_ = "pulseaudio or parec is not installed";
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
    std::fprintf(stderr, "bench: %d strums and beats on the disk driver...\n", kStrums);
    auto sound = figures(runChild(self, {"--sound"},
                                  {{"QT_QPA_PLATFORM", "offscreen"},
                                   {"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", (scratch / "mixed.raw").string()}})
                             .out);
    std::fprintf(stderr, "bench: %d strums and beats on a PulseAudio null sink...\n", kStrums);
    std::map<std::string, double> pulse;
    {
        const fs::path serverDir = scratch / "pulse";
        fs::create_directory(serverDir);
        const NullSink sink(serverDir);
        if (sink.running()) {
            Env env = sink.clientEnv();
            env["QT_QPA_PLATFORM"] = "offscreen";
            pulse = figures(runChild(self, {"--sound", sink.monitor(), (scratch / "monitor.raw").string()}, env).out);
        } else {
            std::fprintf(stderr, "bench: no null sink (%s); its figures are left out\n", sink.why().c_str());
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
    });
    // The same figures through each driver, each on its device's own clock.
    auto soundRows = [&rows, &get](const std::string& where, std::map<std::string, double>& f) {
        const std::string in = " (" + where + ")";
        rows.insert(rows.end(), {
            {"strum: strings found" + in,
             fmt("%.0f", get(f, "strum_found")) + fmt(" of %.0f", get(f, "strum_expected")), "all"},
            {"strum: gap between strings, error (median)", fmt("%.2f ms", get(f, "strum_gap_error_median")), "<= 1 ms"},
            {"strum: gap between strings, largest error", fmt("%.2f ms", get(f, "strum_gap_error_max")), "<= 1 ms"},
            {"strum: press to string 1 beyond 200 ms (median)", fmt("%.1f ms", get(f, "strum_latency")), "< 30 ms"},
            {"strum: that latency's spread (max - min)", fmt("%.2f ms", get(f, "strum_latency_spread")), "<= 4 ms (+-2)"},
            {"strum: largest error of any string", fmt("%.2f ms", get(f, "strum_error_max")), "<= 2 ms"},
            {"strum: strums with every string within 1 ms of place",
             fmt("%.0f", get(f, "strum_holding")) + fmt(" of %.0f", get(f, "strum_expected") / 6), "all"},
            {"  its place counted from the strum's first string",
             fmt("%.0f", get(f, "strum_even")) + fmt(" of %.0f", get(f, "strum_expected") / 6), "all"},
        });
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
    soundRows("disk driver", sound);
    rows.push_back({"null sink: the mixer's thread ran real-time",
                    std::isnan(get(pulse, "mixer_realtime")) ? "n/a" : get(pulse, "mixer_realtime") > 0 ? "yes" : "no",
                    "yes, where allowed"});
    // The server's own doing, which no placement can mend: the time it played silence because the
    // stream ran dry, and how far its lag behind the mixer moved meanwhile.
    rows.push_back({"null sink: the stream ran dry, in all", fmt("%.1f ms", get(pulse, "sink_dry_ms")), "-"});
    rows.push_back({"null sink: its lag behind the mixer moved by", fmt("%.1f ms", get(pulse, "sink_lag_moved_ms")), "-"});
    soundRows("PulseAudio null sink", pulse);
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
    if (part == "--lookups" || part == "--sound") {
        QApplication app(argc, argv);
        if (part == "--lookups")
            return lookupsChild();
        // --sound [monitor-source recording-file]
        return argc > 3 ? soundChild(std::string(argv[2]), QString::fromLocal8Bit(argv[3])) : soundChild({}, {});
    }
    return orchestrate(fs::canonical("/proc/self/exe"));
}
