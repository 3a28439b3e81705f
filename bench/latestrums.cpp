// Strums whose notes come late, as a user meets them: pressed right after choosing another sound
// set, while the new set's notes are still being decoded, and across a stop of the whole process
// (as a suspend of the machine or a debugger makes one), each stop followed by an ordinary strum.
// Every string is found in the mixed stream; with a monitor source it is timed where the sound
// server played it.
#include "benchcommon.h"
#include "listening.h"
#include "sinkmonitor.h"
#include "stallprobe.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QPushButton>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <limits>
#include <map>

namespace quorvel::bench {

namespace {

constexpr int kReferenceStrums = 3;
constexpr int kSetStrums = 8;
// Where the process stops, in ms after the press: after string 2's tick (260) or string 3's (320),
// while their notes may still wait to be mixed.
constexpr int kStopAfter[] = {280, 310, 340};
constexpr auto kStopFor = std::chrono::milliseconds(2000);
// What the mixer mixed this close to a stop may reach the sound server only after it.
constexpr auto kNearStop = std::chrono::milliseconds(200);
constexpr double kDelay = SoundEngine::kStrumDelayMs, kStep = SoundEngine::kStrumStepMs;
// A gap within this of the step is even; one below the step less this brings two strings together.
constexpr double kEven = 1;
// A string this far past where an ordinary strum puts it came late; further where the ordinary
// strums' own strings spread more (three times their median distance from their place), as on the
// disk driver, whose rate wanders with the machine's load.
constexpr double kLateBy = 3;

enum class Kind { Reference, SetChange, Stopped, AfterStop };

struct Press {
    Kind kind = Kind::Reference;
    Clock::time_point at;
    std::vector<std::string> files; // each string's note file, in the order they sound
    // A set change's: when the window's thread had taken up every note the new set asked for.
    std::optional<Clock::time_point> ready;
    double stoppedAfter = 0; // a stopped strum's: ms from the press to the stop
    double frame = -1;       // where the mixed stream was at the press

    // ms from the press to string s's tick
    static double tick(size_t s) { return kDelay + kStep * static_cast<double>(s); }
};

// Runs the event loop for `ms`, then on until every note asked for is decoded and taken up (5 s
// at most): when that was, as the window's thread saw it.
std::optional<Clock::time_point> runWhileDecoding(SdlAudio& audio, int ms)
{
    std::optional<Clock::time_point> ready;
    QObject watcher;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watcher, [&] {
        if (!ready && !audio.decoding())
            ready = Clock::now();
    });
    runEvents(ms);
    for (int waited = 0; !ready && waited < 5000; waited += 10)
        runEvents(10);
    return ready;
}

timespec monotonic(Clock::time_point t)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Stops this whole process at `at` and lets it go on `length` later, from a small process of its
// own that the stop does not hold.
pid_t stopFor(Clock::time_point at, std::chrono::milliseconds length)
{
    static_assert(std::is_same_v<Clock, std::chrono::steady_clock>, "CLOCK_MONOTONIC is steady_clock's");
    const pid_t self = getpid();
    const timespec stop = monotonic(at), go = monotonic(at + length);
    const pid_t helper = fork();
    if (helper == 0) {
        // The child of a threaded process: only calls safe in a signal handler.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &stop, nullptr) == EINTR) {
        }
        kill(self, SIGSTOP);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &go, nullptr) == EINTR) {
        }
        kill(self, SIGCONT);
        _exit(0);
    }
    return helper;
}

// Where the strings of a strum start in what is left of the mixed stream, in order, up to the
// first one not found; each found is taken away up to `until`, where the program halted it. The
// first is looked for in [from, to), each next one from 1 ms before the one before (strings may
// come together) to `latest` ms after it. The mixed stream is the notes added sample for sample, so
// a string starts where taking its first 40 ms away leaves the least, counting what sounds in the
// 10 ms before it (nothing, where the strings before it are taken away); it is found when that
// explains at least a quarter of what sounds there, as it still does where the next string starts
// with it. Not where taking it away removes the most: a note that swells after its attack removes
// more a period or two later.
std::vector<int64_t> findStrings(std::vector<float>& left, const std::vector<const std::vector<float>*>& notes,
                                 double perMs, double from, double to, double latest, int64_t until)
{
    test::NoteRun run{notes, from, to, -perMs, latest * perMs, until};
    run.found = 0.25;
    run.windowMs = 40;
    return test::findNotes(left, static_cast<int>(std::lround(perMs * 1000)), run);
}

// Where the sink played each of `onsets` (frames of the mixed stream, in order): the stream
// around it found sample for sample in what the sink played. The sink plays the stream in order,
// with silence where it ran dry, so each is looked for from where the one before was played, and
// no further on than the time the mixer took over the frames between them allows, or a stop of
// the process (`stops`) close by: a buffer mixed just before it reaches the server only after it.
std::vector<std::optional<int64_t>> playedAt(const std::vector<int64_t>& onsets, const test::MixedStream& stream,
                                             const std::vector<float>& mixed, const std::vector<float>& played,
                                             const std::vector<Clock::time_point>& stops)
{
    // kLeast frames from the onset on are the start of a note, which nothing else repeats so close
    // to where it is looked for.
    constexpr int64_t kBefore = 64, kAfter = 448, kLeast = 32;
    const double rate = SinkMonitor::kRate;
    std::vector<std::optional<int64_t>> out;
    std::optional<std::pair<int64_t, int64_t>> last; // a mixed frame and where it was played
    for (const int64_t f : onsets) {
        out.emplace_back();
        int64_t from = 0, to = static_cast<int64_t>(played.size());
        if (last) {
            const int64_t expected = last->second + f - last->first;
            const auto a = stream.bufferMixed(last->first), b = stream.bufferMixed(f);
            double dry = 3;
            if (a && b) {
                dry = std::chrono::duration<double>(*b - *a).count() - static_cast<double>(f - last->first) / rate;
                for (const Clock::time_point stop : stops)
                    if (stop > *a - kNearStop && stop < *b + kNearStop)
                        dry = std::max(dry, std::chrono::duration<double>(kStopFor).count());
            }
            from = expected - static_cast<int64_t>(0.05 * rate);
            to = expected + static_cast<int64_t>((std::max(dry, 0.0) + 0.2) * rate);
        }
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, static_cast<int64_t>(played.size()));
        // The first place with the longest run of the stream around the onset played unchanged,
        // within kBefore frames before it and kAfter after it, and at least kLeast of them from
        // the onset on: the sink may have run dry next to the onset, and dropped a few frames
        // that came late for it.
        const auto same = [&](int64_t j, int64_t i) {
            return j + i >= 0 && j + i < static_cast<int64_t>(played.size()) && f + i >= 0
                   && f + i < static_cast<int64_t>(mixed.size())
                   && played[static_cast<size_t>(j + i)] == mixed[static_cast<size_t>(f + i)];
        };
        int64_t best = 0;
        for (int64_t j = from; j < to && best < kBefore + kAfter; ++j) {
            int64_t covered = -kBefore;
            for (const int64_t anchor : {0, 64, 128, 256}) {
                if (anchor < covered || !same(j, anchor))
                    continue;
                int64_t first = anchor, end = anchor + 1;
                while (first > -kBefore && same(j, first - 1))
                    --first;
                while (end < kAfter && same(j, end))
                    ++end;
                covered = end;
                if (end - std::max<int64_t>(first, 0) >= kLeast && end - first > best) {
                    best = end - first;
                    out.back() = j;
                }
            }
        }
        if (out.back())
            last = {f, *out.back()};
    }
    return out;
}

std::string fmtMs(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, " %.1f", ms);
    return text;
}

// A strum as heard: which of the strings found were heard, and the gap into each after the first,
// in ms; none where either string was not heard.
using Gaps = std::vector<std::optional<double>>;
struct Heard {
    std::vector<bool> strings;
    Gaps gaps;
};

// Strums of one kind: strings heard, gaps that count, and how far those that must keep the step
// are off it.
struct Figures {
    int heard = 0, strums = 0, allHeard = 0;
    std::vector<double> gaps, errors;
    void add(const std::vector<bool>& strings)
    {
        ++strums;
        const auto n = std::count(strings.begin(), strings.end(), true);
        heard += static_cast<int>(n);
        allHeard += n == kStrings ? 1 : 0;
    }
    double least() const { return gaps.empty() ? NAN : *std::min_element(gaps.begin(), gaps.end()); }
};

} // namespace

int lateStrumsChild(const std::optional<std::string>& monitorSource)
{
    Listening rig(60, monitorSource);
    if (!rig.ok)
        return 1;
    SoundEngine& sound = rig.program.window->sound();
    QPushButton* strum = rig.program.child<QPushButton>("cmdStrum");
    std::vector<Press> presses;
    const auto press = [&](Kind kind) -> Press& {
        Press& made = presses.emplace_back();
        made.kind = kind;
        made.files = strumFiles(sound);
        made.at = Clock::now();
        strum->click();
        return made;
    };

    // Ordinary strums first: where their strings land is where a string on time lands.
    for (int i = 0; i < kReferenceStrums; ++i) {
        runEvents(100);
        press(Kind::Reference);
        runEvents(800);
    }

    // Another set chosen with the keyboard, as a user can, between the last two sets, and the
    // strum pressed in the same moment: the set's notes are decoded while the strum's ticks run.
    QComboBox* sets = sound.cmbNotes();
    for (int i = 0; i < kSetStrums; ++i) {
        runEvents(100);
        const std::string was = sound.soundset;
        QTest::keyClick(sets, sets->currentIndex() + 1 < sets->count() ? Qt::Key_Down : Qt::Key_Up);
        if (sound.soundset == was) {
            std::fprintf(stderr, "bench: the key chose no other sound set\n");
            return 1;
        }
        Press& made = press(Kind::SetChange);
        made.ready = runWhileDecoding(rig.program.audio(), 700);
        // The last string comes some 360 ms after the first, which comes once its note is decoded.
        if (made.ready)
            runEvents(std::max(0, static_cast<int>(700 - msSince(*made.ready))));
    }

    // Stopped a little after the press, for 2 s, by a process beside it; then an ordinary strum.
    for (const int stopAfter : kStopAfter) {
        runEvents(300);
        Press& made = press(Kind::Stopped);
        made.stoppedAfter = stopAfter;
        const pid_t helper = stopFor(made.at + std::chrono::milliseconds(stopAfter), kStopFor);
        if (helper < 0) {
            std::fprintf(stderr, "bench: cannot start the process that stops this one\n");
            return 1;
        }
        runEvents(stopAfter + static_cast<int>(kStopFor.count()) + 1000);
        waitpid(helper, nullptr, 0);
        press(Kind::AfterStop);
        runEvents(800);
    }

    std::vector<float> played;
    if (rig.monitor) {
        played = rig.monitor->stop();
        if (played.empty())
            return 1;
    }

    // The strings in the mixed stream, strum by strum.
    const std::vector<float> mixed = rig.stream.mono();
    std::vector<float> left = mixed;
    std::map<std::string, std::vector<float>> decoded;
    for (Press& made : presses)
        made.frame = rig.stream.at(made.at).frame;
    // Where to look, in frames of the nominal rate; the device's own runs within a few percent.
    const double perMs = rig.stream.rate() / 1000.0;
    std::vector<std::vector<int64_t>> onsets;
    std::vector<int64_t> allOnsets;
    for (size_t k = 0; k < presses.size(); ++k) {
        const Press& made = presses[k];
        std::vector<const std::vector<float>*> notes;
        for (const std::string& file : made.files) {
            auto it = decoded.find(file);
            if (it == decoded.end())
                it = decoded.emplace(file, test::decodeNote(file)).first;
            notes.push_back(&it->second);
        }
        // A strum's notes may wait for decoding, and the strings after a late one wait for it.
        const bool waits = made.kind == Kind::SetChange;
        // The next press, or the set change just before it, halts everything within a buffer or two.
        const int64_t until = k + 1 < presses.size() ? static_cast<int64_t>(presses[k + 1].frame + 60 * perMs)
                                                     : static_cast<int64_t>(left.size());
        onsets.push_back(made.frame < 0 ? std::vector<int64_t>{}
                                        : findStrings(left, notes, perMs, made.frame + 150 * perMs,
                                                      made.frame + (waits ? 1500 : 350) * perMs,
                                                      waits ? 1000 : 300, until));
        allOnsets.insert(allOnsets.end(), onsets.back().begin(), onsets.back().end());
    }

    // Each strum as heard: on the disk driver, the mixed stream played at the rate it was opened
    // at, as a listener of its file hears it; through the sink, where it played the strings, on its
    // clock.
    std::vector<Clock::time_point> stops;
    for (const Press& made : presses)
        if (made.kind == Kind::Stopped)
            stops.push_back(made.at + std::chrono::milliseconds(static_cast<int>(made.stoppedAfter)));
    const auto onServer = rig.monitor ? playedAt(allOnsets, rig.stream, mixed, played, stops)
                                      : std::vector<std::optional<int64_t>>{};
    std::vector<Heard> heard;
    for (size_t k = 0, first = 0; k < presses.size(); first += onsets[k].size(), ++k) {
        const auto& o = onsets[k];
        Heard h;
        for (size_t s = 0; s < o.size(); ++s) {
            h.strings.push_back(!rig.monitor || onServer[first + s]);
            if (s == 0)
                continue;
            if (rig.monitor)
                h.gaps.push_back(onServer[first + s] && onServer[first + s - 1]
                                     ? std::optional(1000.0 * static_cast<double>(*onServer[first + s] - *onServer[first + s - 1])
                                                     / SinkMonitor::kRate)
                                     : std::nullopt);
            else
                h.gaps.push_back(static_cast<double>(o[s] - o[s - 1]) / perMs);
        }
        heard.push_back(std::move(h));
    }

    // Where a strum's strings land past their ticks, in the mixed stream; not across a stop. The
    // first one on the device's clock, each after it as a listener hears it after the first.
    const auto pastTick = [&](size_t k, size_t s) {
        const auto first = static_cast<double>(onsets[k][0]);
        return rig.stream.msBetween(presses[k].frame, first) + (static_cast<double>(onsets[k][s]) - first) / perMs
               - Press::tick(s);
    };
    std::vector<double> onTime;
    for (size_t k = 0; k < presses.size(); ++k)
        if (presses[k].kind == Kind::Reference)
            for (size_t s = 0; s < onsets[k].size(); ++s)
                onTime.push_back(pastTick(k, s));
    const double reference = median(onTime);
    std::vector<double> spread;
    for (const double t : onTime)
        spread.push_back(std::abs(t - reference));
    const double lateBy = std::max(kLateBy, 3 * median(spread));

    // Each strum's gaps and how late its strings came, for whoever runs this child by hand.
    for (size_t k = 0; k < presses.size(); ++k) {
        static const char* const kinds[] = {"ordinary", "after a set change", "stopped", "after a stop"};
        std::string line;
        for (const auto& gap : heard[k].gaps)
            line += gap ? fmtMs(*gap) : std::string(" -");
        if (rig.monitor) {
            line += " | as mixed:";
            for (size_t s = 1; s < onsets[k].size(); ++s)
                line += fmtMs(static_cast<double>(onsets[k][s] - onsets[k][s - 1]) / perMs);
        }
        if (presses[k].kind != Kind::Stopped) {
            line += " | past the tick:";
            for (size_t s = 0; s < onsets[k].size(); ++s)
                line += fmtMs(pastTick(k, s) - reference);
            line += " | host stall" + fmtMs(rig.probe.worstBetween(presses[k].at, presses[k].at + std::chrono::milliseconds(600)));
        }
        std::fprintf(stderr, "bench: %s strum, gaps%s\n", kinds[static_cast<int>(presses[k].kind)], line.c_str());
    }

    Figures set, stopped, after;
    std::vector<double> readyMs;
    int together = 0, wentLate = 0;
    for (size_t k = 0; k < presses.size(); ++k) {
        const Press& made = presses[k];
        const Gaps& gaps = heard[k].gaps;
        switch (made.kind) {
        case Kind::Reference:
            break;
        case Kind::SetChange: {
            set.add(heard[k].strings);
            if (made.ready)
                readyMs.push_back(std::chrono::duration<double, std::milli>(*made.ready - made.at).count());
            bool isLate = false, close = false;
            for (size_t s = 0; s < onsets[k].size(); ++s)
                isLate = isLate || pastTick(k, s) - reference > lateBy;
            for (size_t g = 0; g < gaps.size(); ++g) {
                if (!gaps[g])
                    continue;
                set.gaps.push_back(*gaps[g]);
                close = close || *gaps[g] < kStep - kEven;
                // A string may come later than the step after the one before when its tick came
                // before the set's notes were all decoded, or a host stall held its order past
                // its place.
                const auto tick = made.at + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double, std::milli>(Press::tick(g + 1)));
                const bool mayWait = !made.ready || tick < *made.ready
                                     || rig.probe.worstBetween(tick, tick + SdlAudio::kLatency) > kStallTolerance;
                if (!(mayWait && *gaps[g] > kStep))
                    set.errors.push_back(*gaps[g] - kStep);
            }
            wentLate += isLate ? 1 : 0;
            together += close ? 1 : 0;
            break;
        }
        case Kind::Stopped:
            stopped.add(heard[k].strings);
            // Into the strings whose ticks came after the stop: none closer than the step to the
            // one before, and after the first of them each one step after the one before.
            for (size_t g = 0; g < gaps.size(); ++g) {
                if (!gaps[g] || Press::tick(g + 1) < made.stoppedAfter)
                    continue;
                stopped.gaps.push_back(*gaps[g]);
                if (Press::tick(g) > made.stoppedAfter)
                    stopped.errors.push_back(*gaps[g] - kStep);
            }
            break;
        case Kind::AfterStop:
            after.add(heard[k].strings);
            for (const auto& gap : gaps)
                if (gap)
                    after.errors.push_back(*gap - kStep);
            break;
        }
    }
    report("set_strums", set.strums);
    report("set_all_heard", set.allHeard);
    report("set_ready_ms", median(readyMs));
    report("set_together", together);
    report("set_gap_least", set.least());
    report("set_late", wentLate);
    report("set_gap_error", largest(set.errors));
    report("stop_strums", stopped.strums);
    report("stop_heard", stopped.heard);
    report("stop_gap_least", stopped.least());
    report("stop_gap_error", largest(stopped.errors));
    report("after_stop_heard", after.heard);
    report("after_stop_gap_error", largest(after.errors));
    report("set_late_by", lateBy);
    return 0;
}

} // namespace quorvel::bench
