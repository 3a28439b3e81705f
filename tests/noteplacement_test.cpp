#include "audio/noteplacement.h"
#include "audio/sdlaudio.h"
#include "audio/streamclock.h"
#include "support/rig.h"
#include "support/simulateddevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using std::chrono::duration;
using test::at;
constexpr double kNominal = test::SimulatedDevice::kNominal;
constexpr double kLatency = duration<double>(SdlAudio::kLatency).count();
// The furthest ahead of the stream the mixer places a note.
constexpr auto kMostAhead = static_cast<int64_t>(kNominal);
// Buffers smaller than the mixer's: a sound server's rhythm was measured with them, and with them
// the clock finds a stalled stream again before a note placed just ahead of the stall sounds.
constexpr int kSmallBuffer = 512;
constexpr double kStrumDelay = 0.2, kStrumStep = 0.06;

// Notes played on a simulated device as the backend plays them, at the frame the placement
// chooses. Times in seconds.
struct Timeline : test::SimulatedDevice {
    NotePlacement placement{SdlAudio::kLatency};

    // The note of a tick due at `due` and handled at `handled`: the frame it starts at.
    int64_t play(double due, double handled)
    {
        runUntil(handled);
        return placement.start(clock, at(due), clock.frames(), at(handled), kMostAhead);
    }
    // Where a tick's note belongs: the frame the device mixes one latency after the tick was
    // due, less the lateness `lag` every buffer has on the whole.
    double dueFrame(double due, double lag) const { return (due + kLatency - stalled - lag) * rate; }
};

std::string ms(double seconds)
{
    return std::to_string(std::lround(seconds * 1000)) + " ms";
}

// Lateness up to `most` seconds, drawn afresh for every buffer.
std::function<double(int64_t)> jitter(unsigned seed, double most)
{
    auto random = std::make_shared<std::mt19937>(seed);
    return [random, most](int64_t) { return std::uniform_real_distribution<double>(0, most)(*random); };
}

// A strum's six ticks pressed at `press`, each handled up to `handling` seconds late.
std::vector<int64_t> strum(Timeline& line, double press, std::mt19937& random, double handling)
{
    std::vector<int64_t> frames;
    for (int s = 0; s < 6; ++s) {
        const double due = press + kStrumDelay + kStrumStep * s;
        frames.push_back(line.play(due, due + std::uniform_real_distribution<double>(0, handling)(random)));
    }
    return frames;
}

TEST(NotePlacement, LeadIsTheWaitUpToTheFrameAtMostTheMostLeadAndNoneOncePast)
{
    struct Case {
        std::optional<double> at;
        int64_t next, mostLead, lead;
    };
    const Case cases[] = {
        {1000.0, 400, 2205, 600},   // the note waits for its frame
        {1000.4, 1000, 2205, 0},    // rounded to the nearest frame
        {1000.6, 1000, 2205, 1},    //
        {900.0, 1000, 2205, 0},     // the stream is past it: at once
        {90000.0, 1000, 2205, 2205}, // never more than the room in front of the note
        {std::nullopt, 1000, 2205, 0}, // no frame: at once
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotePlacement::lead(c.at, c.next, c.mostLead), c.lead)
            << (c.at ? *c.at : -1) << " from " << c.next;
}

// With no clock to tell a note's moment, it is placed as far ahead of the buffer mixed now as its
// moment is ahead of now, so that the strings after it still find their places in its chain ahead
// of the stream; a tick handled later than that starts at once.
TEST(NotePlacement, UntilTheClockIsTrustedANoteIsPlacedFromTheMomentItsBufferIsMixed)
{
    for (double late : {0.0, 0.02, kLatency, 0.5}) {
        SCOPED_TRACE(late);
        Timeline line{{kNominal}};
        line.runUntil(0.05); // five buffers: not yet locked
        EXPECT_FALSE(line.clock.frameAt(at(0.04)));
        EXPECT_EQ(line.play(0.05 - late, 0.05), line.clock.frames() + std::llround(std::max(0.0, kLatency - late) * kNominal));
    }
}

// On a steady device every note lands on its own frame, to the frame, whichever buffer the mixer
// fills when its tick is handled and however fast the device runs.
TEST(NotePlacement, AStrumsStringsLandOnTheirFramesOnASteadyDevice)
{
    constexpr double kLag = 0.001;
    for (double rate : {kNominal, 45900.0, 43300.0}) {
        SCOPED_TRACE(rate);
        Timeline line{{rate, [](int64_t) { return kLag; }}};
        std::mt19937 random(3);
        line.runUntil(2);
        // Presses at every phase of the buffers, each tick handled up to 3 ms late.
        for (int k = 0; k < 12; ++k) {
            const double press = 2 + 0.9137 * k;
            const std::vector<int64_t> frames = strum(line, press, random, 0.003);
            for (int s = 0; s < 6; ++s)
                EXPECT_NEAR(static_cast<double>(frames[s]), line.dueFrame(press + kStrumDelay + kStrumStep * s, kLag), 1.5)
                    << "strum " << k << " string " << s + 1;
        }
    }
}

// Buffers mixed up to 2 ms late put the clock about a millisecond behind the device, and their
// jitter wanders it a little; the strings of one strum are placed from one another, bending
// towards the clock by a few frames at most, so its gaps keep to a fraction of a millisecond.
TEST(NotePlacement, OnAJitteryDeviceAStrumKeepsItsGaps)
{
    for (double rate : {kNominal, 45900.0}) {
        SCOPED_TRACE(rate);
        Timeline line{{rate, jitter(11, 0.002)}};
        std::mt19937 random(5);
        line.runUntil(3);
        for (int k = 0; k < 20; ++k) {
            const double press = 3 + 0.8311 * k;
            const std::vector<int64_t> frames = strum(line, press, random, 0.003);
            const double first = press + kStrumDelay;
            EXPECT_NEAR(static_cast<double>(frames[0]), line.dueFrame(first, 0.001), 0.0008 * rate) << "strum " << k;
            for (int s = 1; s < 6; ++s)
                EXPECT_NEAR(static_cast<double>(frames[s] - frames[0]), kStrumStep * s * rate, 0.0004 * rate)
                    << "strum " << k << " string " << s + 1;
        }
    }
}

// A sound server fills its buffer of one or a few mixer buffers when the stream opens and asks
// for the rest only once it starts playing, seconds later, and then in a rhythm of its own: seven
// buffers a little slow, one early. Strums soon after keep their gaps and their latency.
TEST(NotePlacement, ASoundServersLateStartAndRhythmLeaveAStrumsGapsAlone)
{
    constexpr double kStep = 0.00029; // each of seven buffers this much later than the one before
    for (int filled : {1, 2, 3}) {
        SCOPED_TRACE(filled);
        Timeline line{{kNominal, [](int64_t b) { return static_cast<double>((b - 1) % 8) * kStep; }}};
        line.buffer = kSmallBuffer; // the rhythm was seen with these
        line.runUntil(line.dueAt(filled - 1) + line.late(filled - 1));
        line.stall(1.9);
        std::mt19937 random(31);
        for (int k = 0; k < 12; ++k) {
            const double press = 2.9 + 0.9 * k;
            const std::vector<int64_t> frames = strum(line, press, random, 0.003);
            EXPECT_NEAR(static_cast<double>(frames[0]), line.dueFrame(press + kStrumDelay, 3.5 * kStep), 0.0008 * kNominal)
                << "strum " << k;
            for (int s = 1; s < 6; ++s)
                EXPECT_NEAR(static_cast<double>(frames[s] - frames[0]), kStrumStep * s * kNominal, 0.0004 * kNominal)
                    << "strum " << k << " string " << s + 1;
        }
    }
}

// A host stall holds the window's ticks and the mixer's buffers alike, anywhere in a strum, for up
// to the tolerance the device's latency and the sound server's hold allow. A tick held is handled
// at the stall's end, after the buffers held have been mixed: every string still lands on its
// frame, and so on the strings before it.
TEST(NotePlacement, AHostStallUpToTheToleranceMovesNoString)
{
    constexpr double kTolerance = 0.04;
    for (double length : {0.01, 0.02, 0.03, kTolerance}) {
        for (int phase = 0; phase < 24; ++phase) {
            SCOPED_TRACE(std::to_string(length) + " s from " + std::to_string(phase * 0.0137) + " s into the strum");
            Timeline line{{kNominal}};
            line.runUntil(3);
            const double press = 3.0;
            line.hostStalls.push_back({press + kStrumDelay - 0.03 + phase * 0.0137, length});
            std::vector<int64_t> frames;
            for (int s = 0; s < 6; ++s) {
                const double due = press + kStrumDelay + kStrumStep * s;
                frames.push_back(line.play(due, line.held(due) + 1e-4));
            }
            // The buffers caught up after a stall pull the clock by a fraction of a millisecond,
            // which the chain bends towards by a few frames a string at most.
            for (int s = 0; s < 6; ++s)
                EXPECT_NEAR(static_cast<double>(frames[s]), line.dueFrame(press + kStrumDelay + kStrumStep * s, 0),
                            0.001 * kNominal) << "string " << s + 1;
            for (int s = 1; s < 6; ++s)
                EXPECT_NEAR(static_cast<double>(frames[s] - frames[s - 1]), kStrumStep * kNominal, 0.0002 * kNominal)
                    << "strings " << s << " and " << s + 1;
        }
    }
}

// Where a strum's string must start: at its own frame while the strum is on time; once a string
// came later than its own frame, 60 ms after the string before it, never sooner; later still only
// when its own tick was handled so late that the stream had passed even that (its note was not
// ready), and then as soon as it could.
struct StringCheck {
    double own, chained, next;
    double expected() const { return std::max({own, chained, next}); }
};

// A strum on a steady device whose ticks are handled late: the notes were not ready (a sound set
// just chosen is still decoded, each note taking its while) or the window's thread stalled. In
// each case, ticks due from `from` on wait until `until` after string 1's tick, and string k's
// note is ready `step` after string k - 1's.
TEST(NotePlacement, AStrumKeepsItsChainWhereverItsTicksComeLate)
{
    struct Case {
        std::string what;
        double from, until, step;
    };
    std::vector<Case> cases;
    constexpr double kAlways = -1;
    for (int r = -100; r <= 350; r += 10)
        cases.push_back({"notes ready " + ms(r / 1000.0) + " after tick 1", kAlways, r / 1000.0, 0});
    // Between the points above, where the strum's chain failed before.
    for (double r : {0.1, 0.17, 0.19, 0.23})
        for (double step : {0.036, 0.07})
            cases.push_back({"notes ready one by one " + ms(step) + " apart from " + ms(r), kAlways, r, step});
    for (double from : {0.03, 0.059, 0.09, 0.15, 0.21})
        for (double length : {0.05, 0.1, 0.2, 0.35})
            cases.push_back({"window's thread stalled " + ms(length) + " from " + ms(from), from, from + length, 0});
    constexpr double kRate = 45900; // a device a few per cent fast, as the clock has found
    for (const Case& c : cases) {
        // Presses at several phases of the buffers.
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(c.what + ", press " + std::to_string(k));
            Timeline line{{kRate}};
            const double press = 3 + 0.0029 * k;
            line.runUntil(press);
            const double tick1 = press + kStrumDelay;
            double handled = 0;
            std::optional<double> before;
            for (int s = 0; s < 6; ++s) {
                const double due = tick1 + kStrumStep * s;
                const double waits = c.until + c.step * s;
                if (due >= tick1 + c.from && due < tick1 + waits)
                    handled = std::max(handled, tick1 + waits);
                handled = std::max(handled, due);
                line.runUntil(handled);
                const StringCheck check{line.dueFrame(due, 0), before ? *before + kStrumStep * kRate : 0,
                                        static_cast<double>(line.clock.frames())};
                const auto frame = static_cast<double>(line.play(due, handled));
                EXPECT_NEAR(frame, check.expected(), 0.001 * kRate) << "string " << s + 1;
                if (before) {
                    EXPECT_GE(frame - *before, 0.059 * kRate) << "strings " << s << " and " << s + 1;
                }
                before = frame;
            }
        }
    }
}

// The process stopped for 2 s partway through a strum (a suspended machine, a debugger): the
// window's thread and the mixer stop, the sound server plays out what it holds and then waits, and
// once the process runs again it asks for a burst of buffers to fill what it holds, while the
// ticks due meanwhile are handled at once. The strings after the stop keep their chain, and the
// next strum lands on its frames again, on the device's rate as measured before the stop.
TEST(NotePlacement, AStopOfTheProcessLeavesTheStrumAndTheNextOneExact)
{
    constexpr double kStop = 2, kHold = 0.05; // what the server holds ahead
    struct Device {
        const char* what;
        double rate;
        std::function<double(int64_t)> late;
        double lag;  // how late its buffers are on the whole
        double near; // and how near its clock keeps to that, in seconds
    };
    constexpr double kPair = kSmallBuffer / kNominal;
    const Device devices[] = {
        {"steady", kNominal, [](int64_t) { return 0.0; }, 0, 0.0002},
        {"fast and jittery", 45900, jitter(41, 0.002), 0.001, 0.0008},
        // A sound server asking for two buffers at a time.
        {"buffers in pairs", kNominal, [](int64_t b) { return b % 2 == 0 ? kPair : 0.0; }, kPair / 2, 0.001},
        // A busy machine: its buffers, up to 10 ms late, leave the loop's own period per cents off,
        // and its clock wanders by milliseconds, stop or not.
        {"busy", kNominal, jitter(5, 0.01), 0.0025, 0.006},
    };
    for (const Device& d : devices) {
        for (double into : {0.25, 0.3, 0.35, 0.45}) {
            SCOPED_TRACE(std::string(d.what) + ", stopped " + ms(into) + " into the strum");
            Timeline line{{d.rate, d.late}};
            line.buffer = kSmallBuffer;
            line.runUntil(3);
            const double press = 3.0, stopped = press + into;
            std::vector<int64_t> frames;
            for (int s = 0; s < 6; ++s) {
                const double due = press + kStrumDelay + kStrumStep * s;
                if (due >= stopped && line.hostStalls.empty()) {
                    line.runUntil(stopped);
                    line.stall(kStop - kHold); // the server ran dry for all but what it held
                    line.hostStalls.push_back({stopped, kStop});
                }
                // The ticks due meanwhile one after another, while the mixer fills the device.
                const double handled = due >= stopped && due < stopped + kStop ? stopped + kStop + 0.002 * (s + 1) : due + 1e-4;
                frames.push_back(line.play(due, handled));
                if (s > 0) {
                    EXPECT_NEAR(static_cast<double>(frames[s] - frames[s - 1]), kStrumStep * d.rate, 0.001 * d.rate)
                        << "strings " << s << " and " << s + 1;
                }
            }
            for (double after : {1.0, 2.5}) {
                const double next = stopped + kStop + after;
                const std::vector<int64_t> again = [&] {
                    std::vector<int64_t> f;
                    for (int s = 0; s < 6; ++s) {
                        const double due = next + kStrumDelay + kStrumStep * s;
                        f.push_back(line.play(due, due + 1e-4));
                    }
                    return f;
                }();
                for (int s = 0; s < 6; ++s) {
                    EXPECT_NEAR(static_cast<double>(again[s]), line.dueFrame(next + kStrumDelay + kStrumStep * s, d.lag),
                                d.near * d.rate) << "the strum " << after << " s after, string " << s + 1;
                    if (s > 0) {
                        EXPECT_NEAR(static_cast<double>(again[s] - again[s - 1]), kStrumStep * d.rate, 0.001 * d.rate)
                            << "the strum " << after << " s after, strings " << s << " and " << s + 1;
                    }
                }
            }
        }
    }
}

// Beats 200 ms apart are placed from one another; 600 ms apart, beyond the reach, each takes the
// clock's own answer. Either way each lands near its frame and the spacing holds.
TEST(NotePlacement, BeatsLandOnTheirFramesAtEveryTempo)
{
    for (double interval : {0.2, 0.6}) {
        SCOPED_TRACE(interval);
        Timeline line{{45900.0, jitter(17, 0.002)}};
        std::mt19937 random(19);
        line.runUntil(3);
        std::vector<int64_t> frames;
        for (int b = 0; b < 8; ++b) {
            const double due = 3.3 + interval * b;
            frames.push_back(line.play(due, due + std::uniform_real_distribution<double>(0, 0.003)(random)));
            EXPECT_NEAR(static_cast<double>(frames.back()), line.dueFrame(due, 0.001), 0.0008 * line.rate) << "beat " << b + 1;
            if (b > 0) {
                EXPECT_NEAR(static_cast<double>(frames[b] - frames[b - 1]), interval * line.rate, 0.0008 * line.rate)
                    << "beats " << b << " and " << b + 1;
            }
        }
    }
}

// A beat's six strings share one tick. When it came late, a string that reaches the mixer a buffer
// or two after the others (the window's thread was held up between the plays) still starts with
// them, its first moments left out; one held up for longer starts as soon as it can.
TEST(NotePlacement, TheNotesOfOneTickStartTogetherAlsoWhenOneReachesTheMixerLater)
{
    const double together = duration<double>(NotePlacement::kTogether).count();
    struct Case {
        const char* what;
        double late;  // the tick's handling, after its note's moment
        double after; // the last string's play, after the others
        bool with;    // it starts with them
    };
    const Case cases[] = {
        {"on time, the last string a buffer after", -0.03, 0.012, true},
        {"late, the last string a buffer after", 0.02, 0.012, true},
        {"late, the last string two buffers after", 0.02, 0.024, true},
        {"late, the last string held up for longer", 0.02, together + 0.015, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline line{{kNominal}};
        line.runUntil(3);
        const double due = 3.0, handled = due + kLatency + c.late;
        std::vector<int64_t> frames;
        for (int s = 0; s < 5; ++s)
            frames.push_back(line.play(due, handled));
        const int64_t last = line.play(due, handled + c.after);
        ASSERT_TRUE(std::all_of(frames.begin(), frames.end(), [&](int64_t f) { return f == frames[0]; }));
        if (c.with) {
            EXPECT_EQ(last, frames[0]);
        } else {
            EXPECT_EQ(last, line.clock.frames()) << "a note left behind starts as soon as it can";
        }
    }
}

// Between notes of ticks close together, the clock's answer moves the chain by at most the bend,
// and the chain holds when the clock's answer comes sooner (the stream stalled between them: the
// first note sounds that much later too). A note takes the clock's own answer beyond the reach, or
// when that answer comes later than the chain by more than the slack (the stream moved ahead),
// unless the note before it came late.
TEST(NotePlacement, TheChainBendsWithinItsReachAndOtherwiseFollowsTheClockWhenItComesLater)
{
    const double slack = duration<double>(NotePlacement::kSlack).count() * kNominal;
    const double reach = duration<double>(NotePlacement::kReach).count();
    struct Case {
        const char* what;
        double apart;   // between the two ticks
        double stall;   // the stream stops this long between them (ahead, when negative)
        bool firstLate; // the first note's moment had passed when its tick was handled
        bool chained;   // the second note keeps to the chain
    };
    const Case cases[] = {
        {"within reach and slack: the chain holds", kStrumStep, 0.003, false, true},
        {"the clock's answer sooner by more than the slack: the chain holds", 0.45, 0.03, false, true},
        {"the clock's answer later by more than the slack: the clock's answer", 0.45, -0.03, false, false},
        {"later by more than the slack after a late note: the chain holds", 0.45, -0.03, true, true},
        {"beyond the reach: the clock's answer", reach + 0.1, 0.003, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline line{{kNominal}};
        line.runUntil(3);
        const double first = 3.0 - (c.firstLate ? kLatency + 0.02 : 0);
        const double one = line.placement.frameFor(line.clock, at(first), line.clock.frames(), at(3.0));
        line.stall(c.stall);
        const double second = first + c.apart;
        line.runUntil(second + 0.02);
        const std::optional<double> fresh = line.clock.frameAt(at(second + kLatency));
        ASSERT_TRUE(fresh) << "the clock has not found the stream again";
        // At the device's nominal rate, which it plays.
        const double chained = one + c.apart * kNominal;
        const double bend = NotePlacement::kBend * c.apart * kNominal;
        const double two = line.placement.frameFor(line.clock, at(second), line.clock.frames(), at(second + 0.02));
        if (c.chained) {
            ASSERT_GT(std::abs(*fresh - chained), 2 * bend) << "the clock did not move";
            EXPECT_NEAR(two, chained + (*fresh > chained ? bend : -bend), 1e-6);
        } else {
            ASSERT_GT(std::abs(*fresh - chained), c.apart > reach ? 2 * bend : slack) << "the clock did not move";
            EXPECT_DOUBLE_EQ(two, *fresh);
        }
    }
}

// When a sound server that has just started asked for each buffer, in seconds after the first:
// the recording beside the tests. A buffer past its end comes as late as its last one.
std::function<double(int64_t)> recordedRhythm()
{
    auto times = std::make_shared<std::vector<double>>();
    std::ifstream in(test::fixturesDir() / "pulseaudio_callbacks.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            times->push_back(std::stod(line) / 1000);
    return [times](int64_t b) {
        const int64_t last = static_cast<int64_t>(times->size()) - 1;
        const int64_t i = std::min(b, last);
        return times->at(static_cast<size_t>(i)) - static_cast<double>(i * kSmallBuffer) / kNominal;
    };
}

// A fresh start's first strum, pressed at any moment after the device starts, and also when the
// stream stalled or the whole process stopped in its first second: the strings are as far apart
// as a listener hears 60 ms, whatever the clock made of the buffers so far. Gaps are counted in
// the device's frames, which it plays at its nominal rate.
TEST(NotePlacement, TheFirstStrumsGapsHoldFromTheStart)
{
    // A dozen buffers 12.6 ms apart and one at once, as a sound server asks for them at first.
    const auto dozenThenOne = [](int64_t b) {
        const double period = kSmallBuffer / kNominal;
        const int64_t p = b % 13;
        return static_cast<double>(std::min<int64_t>(p, 11)) * 13 * period / 12 - static_cast<double>(p) * period;
    };
    const struct {
        const char* what;
        std::function<double(int64_t)> late;
    } rhythms[] = {
        {"steady", [](int64_t) { return 0.0; }},
        {"a dozen buffers 12.6 ms apart, then one at once", dozenThenOne},
        {"as a PulseAudio null sink asked for them", recordedRhythm()},
    };
    enum class Stall { None, Stream, Process };
    const struct {
        const char* what;
        Stall kind;
        double length;
    } stalls[] = {
        {"no stall", Stall::None, 0},
        {"the stream stalled 0.2 s", Stall::Stream, 0.2},
        {"the stream stalled 2 s", Stall::Stream, 2},
        {"the process stopped 0.2 s", Stall::Process, 0.2},
        {"the process stopped 2 s", Stall::Process, 2},
    };
    constexpr double kStallAt = 0.5, kHold = 0.05; // what the server holds ahead
    const double step = kStrumStep * kNominal, most = 0.0005 * kNominal;
    for (const auto& rhythm : rhythms) {
        for (const auto& stall : stalls) {
            for (double press : {0.3, 0.6, 1.0, 1.5, 2.5}) {
                SCOPED_TRACE(std::string(rhythm.what) + ", " + stall.what + " at " + ms(kStallAt) + ", pressed at "
                             + ms(press));
                Timeline line{{kNominal, rhythm.late}};
                line.buffer = kSmallBuffer;
                bool stalled = stall.kind == Stall::None;
                const auto handle = [&](double t) {
                    if (!stalled && t >= kStallAt) {
                        line.runUntil(kStallAt);
                        if (stall.kind == Stall::Process) {
                            // The server plays out what it holds, and waits.
                            line.stall(stall.length - kHold);
                            line.hostStalls.push_back({kStallAt, stall.length});
                        } else {
                            line.stall(stall.length);
                        }
                        stalled = true;
                    }
                    return line.held(t);
                };
                // A press while the process stands still is handled once it runs again.
                const double pressed = handle(press);
                std::vector<int64_t> frames;
                for (int s = 0; s < 6; ++s) {
                    const double due = pressed + kStrumDelay + kStrumStep * s;
                    const double handled = handle(due);
                    frames.push_back(line.play(due, handled > due ? handled + 0.002 * (s + 1) : due + 1e-4));
                }
                for (int s = 1; s < 6; ++s)
                    EXPECT_NEAR(static_cast<double>(frames[s] - frames[s - 1]), step, most)
                        << "strings " << s << " and " << s + 1;
            }
        }
    }
}

} // namespace
} // namespace quorvel
