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
#include <map>
#include <set>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

using std::chrono::duration;
using test::at;
constexpr double kNominal = test::SimulatedDevice::kNominal;
constexpr double kLatency = duration<double>(SdlAudio::kLatency).count();
// Buffers of the size a sound server's rhythm was measured with.
constexpr int kSmallBuffer = 512;
constexpr double kStrumDelay = 0.2, kStrumStep = 0.06;
// What a listener hears between two strings: 60 ms at the rate the device was opened at.
constexpr int64_t kGap = 2646;
static_assert(kGap == static_cast<int64_t>(kStrumStep * kNominal + 0.5));
constexpr int64_t kNoteFrames = 64;

// Notes played on a simulated device through the mixer, as the backend plays them: the window's
// thread gives a tick's note to the mixer when it handles the tick, and the mixer places it when
// it takes it, at the start of the next buffer it mixes and at that buffer's moment. Times in
// seconds.
struct Timeline : test::SimulatedDevice {
    std::unique_ptr<VoiceMixer> voices =
        std::make_unique<VoiceMixer>(kNominal, SdlAudio::kLatency, std::chrono::milliseconds(1000));
    int given = 0;

    explicit Timeline(double pace, std::function<double(int64_t)> lateness = [](int64_t) { return 0.0; })
        : SimulatedDevice{pace, std::move(lateness)}
    {
        mixer = voices.get();
    }
    // The tick due at `due` is handled at `handled`, and its note given to the mixer: the voice it
    // plays on. `chain`: when the first tick of its chain was due; none: it begins a chain.
    int give(double due, double handled, std::optional<double> chain = std::nullopt)
    {
        static const std::vector<int16_t> silence(kNoteFrames * VoiceMixer::kChannels);
        runUntil(handled);
        VoiceMixer::Order order;
        order.kind = VoiceMixer::Order::Kind::Play;
        order.voice = static_cast<uint16_t>(given++ % VoiceMixer::kVoices);
        order.samples = silence.data();
        order.frames = kNoteFrames;
        order.at = VoiceMixer::Order::At::Tick;
        order.tick = TickNote{at(due), at(chain.value_or(due))};
        EXPECT_TRUE(voices->give(order));
        return order.voice;
    }
    // Gives `order` to the mixer when the window's thread handles it at `handled`.
    void send(const VoiceMixer::Order& order, double handled)
    {
        runUntil(handled);
        EXPECT_TRUE(voices->give(order));
    }
    // The frame the note on `voice` starts at, once the mixer has taken it.
    int64_t startOf(int voice)
    {
        while (voices->taken() < voices->pushed())
            mixNext();
        return voices->startsAt(voice);
    }
    int64_t play(double due, double handled) { return startOf(give(due, handled)); }
    // A strum's ticks given one after another, each handled when its pair says: where their notes
    // start. Its chain begins with the first.
    std::vector<int64_t> play(const std::vector<std::pair<double, double>>& dueAndHandled)
    {
        std::vector<int> onVoices;
        for (const auto& [due, handled] : dueAndHandled)
            onVoices.push_back(give(due, handled, dueAndHandled.front().first));
        std::vector<int64_t> starts;
        for (int voice : onVoices)
            starts.push_back(startOf(voice));
        return starts;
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
    std::vector<std::pair<double, double>> ticks;
    for (int s = 0; s < 6; ++s) {
        const double due = press + kStrumDelay + kStrumStep * s;
        ticks.emplace_back(due, due + std::uniform_real_distribution<double>(0, handling)(random));
    }
    return line.play(ticks);
}

// Every string of a strum `kGap` frames after the one before for each string from that one to it,
// give or take `most`. `strings`: the string each frame is of; none given, all six.
void expectGaps(const std::vector<int64_t>& frames, int64_t most = 0, const std::vector<int>& strings = {})
{
    const auto string = [&](size_t k) { return strings.empty() ? static_cast<int>(k) + 1 : strings[k]; };
    for (size_t k = 1; k < frames.size(); ++k)
        EXPECT_NEAR(static_cast<double>(frames[k] - frames[k - 1]), static_cast<double>(kGap * (string(k) - string(k - 1))),
                    static_cast<double>(most))
            << "strings " << string(k - 1) << " and " << string(k);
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

// With no clock to tell a note's moment, it is placed as far ahead of the buffer that takes it as
// its moment is ahead of the moment that buffer is mixed, so that the strings after it still find
// their places in its chain ahead of the stream; a tick handled later than that starts at once.
TEST(NotePlacement, UntilTheClockIsTrustedANoteIsPlacedFromTheMomentItsBufferIsMixed)
{
    for (double late : {0.0, 0.02, kLatency, 0.5}) {
        SCOPED_TRACE(late);
        Timeline line{kNominal};
        line.runUntil(0.05); // five buffers: not yet locked
        const double taken = line.mixedAt(line.buffers);
        const int64_t next = line.clock.frames();
        const int64_t frame = line.play(0.05 - late, 0.05);
        EXPECT_FALSE(line.clock.frameAt(at(taken))) << "the clock was trusted already";
        EXPECT_NEAR(static_cast<double>(frame), static_cast<double>(next) + std::max(0.0, 0.05 - late + kLatency - taken) * kNominal, 1);
    }
}

// On a steady device a strum's first string lands on its own frame, to the frame, whichever buffer
// the mixer fills when its tick is handled, and every string after it a gap after the one before,
// however fast the device runs.
TEST(NotePlacement, AStrumsFirstStringLandsOnItsFrameAndTheOthersAGapAfterIt)
{
    constexpr double kLag = 0.001;
    for (double rate : {kNominal, 45900.0, 43300.0}) {
        SCOPED_TRACE(rate);
        Timeline line{rate, [](int64_t) { return kLag; }};
        std::mt19937 random(3);
        line.runUntil(2);
        // Presses at every phase of the buffers, each tick handled up to 3 ms late.
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE("strum " + std::to_string(k));
            const double press = 2 + 0.9137 * k;
            const std::vector<int64_t> frames = strum(line, press, random, 0.003);
            EXPECT_NEAR(static_cast<double>(frames[0]), line.dueFrame(press + kStrumDelay, kLag), 1.5);
            expectGaps(frames);
        }
    }
}

// Buffers mixed up to 2 ms late put the clock about a millisecond behind the device, and their
// jitter wanders it a little: a strum's first string lands near its frame, and the jitter never
// reaches its gaps.
TEST(NotePlacement, OnAJitteryDeviceAStrumKeepsItsGaps)
{
    for (double rate : {kNominal, 45900.0}) {
        SCOPED_TRACE(rate);
        Timeline line{rate, jitter(11, 0.002)};
        std::mt19937 random(5);
        line.runUntil(3);
        for (int k = 0; k < 20; ++k) {
            SCOPED_TRACE("strum " + std::to_string(k));
            const double press = 3 + 0.8311 * k;
            const std::vector<int64_t> frames = strum(line, press, random, 0.003);
            EXPECT_NEAR(static_cast<double>(frames[0]), line.dueFrame(press + kStrumDelay, 0.001), 0.0008 * rate);
            expectGaps(frames);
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
        Timeline line{kNominal, [](int64_t b) { return static_cast<double>((b - 1) % 8) * kStep; }};
        line.buffer = kSmallBuffer; // the rhythm was seen with these
        line.runUntil(line.dueAt(filled - 1) + line.late(filled - 1));
        line.stall(1.9);
        std::mt19937 random(31);
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE("strum " + std::to_string(k));
            const double press = 2.9 + 0.9 * k;
            const std::vector<int64_t> frames = strum(line, press, random, 0.003);
            EXPECT_NEAR(static_cast<double>(frames[0]), line.dueFrame(press + kStrumDelay, 3.5 * kStep), 0.0008 * kNominal);
            expectGaps(frames);
        }
    }
}

// A host stall holds the window's ticks and the mixer's buffers alike, anywhere in a strum, for up
// to the tolerance the device's latency and the sound server's hold allow. A tick held is handled
// at the stall's end, after the buffers held have been mixed: every string still lands on its
// frame, a gap after the one before.
TEST(NotePlacement, AHostStallUpToTheToleranceMovesNoString)
{
    constexpr double kTolerance = 0.04;
    for (double length : {0.01, 0.02, 0.03, kTolerance}) {
        for (int phase = 0; phase < 24; ++phase) {
            SCOPED_TRACE(std::to_string(length) + " s from " + std::to_string(phase * 0.0137) + " s into the strum");
            Timeline line{kNominal};
            line.runUntil(3);
            const double press = 3.0;
            line.hostStalls.push_back({press + kStrumDelay - 0.03 + phase * 0.0137, length});
            std::vector<std::pair<double, double>> ticks;
            for (int s = 0; s < 6; ++s) {
                const double due = press + kStrumDelay + kStrumStep * s;
                ticks.emplace_back(due, line.held(due) + 1e-4);
            }
            const std::vector<int64_t> frames = line.play(ticks);
            for (int s = 0; s < 6; ++s)
                EXPECT_NEAR(static_cast<double>(frames[s]), line.dueFrame(press + kStrumDelay + kStrumStep * s, 0),
                            0.001 * kNominal) << "string " << s + 1;
            expectGaps(frames);
        }
    }
}

// A strum on a device a few per cent fast whose ticks are handled late: the notes were not ready
// (a sound set just chosen is still decoded, each note taking its while) or the window's thread
// stalled. In each case, ticks due from `from` on wait until `until` after string 1's tick, and
// string k's note is ready `step` after string k - 1's. String 1 starts at its own frame, or as
// soon as it can once the stream is past that; every string after it a gap after the one before,
// or, when its tick was handled so late that the stream had passed even that (its note was not
// ready), as soon as it can. Never sooner than a gap after the one before.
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
            Timeline line{kRate};
            const double press = 3 + 0.0029 * k;
            line.runUntil(press);
            const double tick1 = press + kStrumDelay;
            double handled = 0;
            std::vector<int> voices;
            std::vector<int64_t> next;
            for (int s = 0; s < 6; ++s) {
                const double due = tick1 + kStrumStep * s;
                const double waits = c.until + c.step * s;
                if (due >= tick1 + c.from && due < tick1 + waits)
                    handled = std::max(handled, tick1 + waits);
                handled = std::max(handled, due);
                voices.push_back(line.give(due, handled, tick1));
                next.push_back(line.clock.frames()); // the buffer that takes it begins there
            }
            std::optional<int64_t> before;
            for (int s = 0; s < 6; ++s) {
                const int64_t frame = line.startOf(voices[static_cast<size_t>(s)]);
                const auto stream = static_cast<double>(next[static_cast<size_t>(s)]);
                if (before) {
                    EXPECT_EQ(static_cast<double>(frame), std::max(static_cast<double>(*before + kGap), stream))
                        << "string " << s + 1;
                } else {
                    EXPECT_NEAR(static_cast<double>(frame), std::max(line.dueFrame(tick1, 0), stream), 0.001 * kRate);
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
// next strum's first string lands on its frame again, on the device's pace as the clock read it
// before the stop.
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
            Timeline line{d.rate, d.late};
            line.buffer = kSmallBuffer;
            line.runUntil(3);
            const double press = 3.0, stopped = press + into;
            std::vector<int> voices;
            for (int s = 0; s < 6; ++s) {
                const double due = press + kStrumDelay + kStrumStep * s;
                if (due >= stopped && line.hostStalls.empty()) {
                    line.runUntil(stopped);
                    line.stall(kStop - kHold); // the server ran dry for all but what it held
                    line.hostStalls.push_back({stopped, kStop});
                }
                // The ticks due meanwhile one after another, while the mixer fills the device.
                const double handled = due >= stopped && due < stopped + kStop ? stopped + kStop + 0.002 * (s + 1) : due + 1e-4;
                voices.push_back(line.give(due, handled, press + kStrumDelay));
            }
            std::vector<int64_t> frames;
            for (int voice : voices)
                frames.push_back(line.startOf(voice));
            expectGaps(frames);
            for (double after : {1.0, 2.5}) {
                SCOPED_TRACE("the strum " + std::to_string(after) + " s after");
                const double next = stopped + kStop + after;
                std::mt19937 random(7);
                const std::vector<int64_t> again = strum(line, next, random, 1e-4);
                EXPECT_NEAR(static_cast<double>(again[0]), line.dueFrame(next + kStrumDelay, d.lag), d.near * d.rate);
                expectGaps(again);
            }
        }
    }
}

// A progression's beats are each placed on their own tick, at every tempo down to the fastest,
// also on a device a few per cent off its nominal rate (a driver that paces itself by sleeping):
// each lands near its frame and the spacing holds, however many beats there are.
TEST(NotePlacement, BeatsLandOnTheirFramesAtEveryTempo)
{
    for (double interval : {0.1, 0.2, 0.6}) {
        SCOPED_TRACE(interval);
        Timeline line{45900.0, jitter(17, 0.002)};
        std::mt19937 random(19);
        line.runUntil(3);
        std::vector<int64_t> frames;
        for (int b = 0; b < 24; ++b) {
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
        Timeline line{kNominal};
        line.runUntil(3);
        const double due = 3.0, handled = due + kLatency + c.late;
        std::vector<int> voices;
        for (int s = 0; s < 5; ++s)
            voices.push_back(line.give(due, handled));
        const int last = line.give(due, handled + c.after);
        const int64_t next = line.clock.frames();
        std::vector<int64_t> frames;
        for (int voice : voices)
            frames.push_back(line.startOf(voice));
        ASSERT_TRUE(std::all_of(frames.begin(), frames.end(), [&](int64_t f) { return f == frames[0]; }));
        if (c.with) {
            EXPECT_EQ(line.startOf(last), frames[0]);
        } else {
            EXPECT_EQ(line.startOf(last), next) << "a note left behind starts as soon as it can";
        }
    }
}

// Whatever the clock makes of the buffers between two ticks of a chain, the second note starts as
// far after the first as its tick was due after the first's, also when a string between them
// played nothing or a note of another chain came between them; only when the stream has already
// passed that frame does it start as soon as it can. A tick that begins a chain of its own (a beat,
// the next strum's first string) starts where the clock puts its moment, however close it comes
// after the note before.
TEST(NotePlacement, AChainedNoteNeverMovesToTheClocksAnswer)
{
    enum class Expect { Chain, AsSoonAsItCan, Clock };
    struct Case {
        const char* what;
        double pace;    // times the nominal rate
        double stall;   // the stream stops this long between the ticks (ahead, when negative)
        double lateBuffer; // the buffer before the second tick mixed this late
        double apart;   // between the two ticks
        double handled; // the second tick, after it was due
        bool chained;   // the second tick is of the first's chain
        bool between;   // a beat, a chain of its own, comes between them
        Expect expect;
    };
    const Case cases[] = {
        {"the stream stalled between them", 1, 0.03, 0, kStrumStep, 1e-4, true, false, Expect::Chain},
        {"the stream moved ahead between them", 1, -0.03, 0, kStrumStep, 1e-4, true, false, Expect::Chain},
        {"a buffer mixed late between them", 1, 0, 0.008, kStrumStep, 1e-4, true, false, Expect::Chain},
        {"a device 8 per cent fast", 1.08, 0, 0, kStrumStep, 1e-4, true, false, Expect::Chain},
        {"a device 5 per cent slow", 0.95, 0, 0, kStrumStep, 1e-4, true, false, Expect::Chain},
        {"a string between them played nothing", 1.08, 0, 0, 2 * kStrumStep, 1e-4, true, false, Expect::Chain},
        {"three strings between them played nothing", 0.95, 0, 0, 4 * kStrumStep, 1e-4, true, false, Expect::Chain},
        {"a beat between them", 1.05, 0, 0, kStrumStep, 1e-4, true, true, Expect::Chain},
        {"the second tick handled after its frame was mixed", 1, 0, 0, kStrumStep, kLatency + 0.02, true, false, Expect::AsSoonAsItCan},
        {"the next strum's first string right after", 1.05, 0, 0, kStrumStep, 1e-4, false, false, Expect::Clock},
        {"the next beat at the fastest tempo", 1.05, 0, 0, 0.1, 1e-4, false, false, Expect::Clock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline line{c.pace * kNominal};
        line.runUntil(3);
        const int64_t one = line.play(3.0, 3.0 + 1e-4);
        line.stall(c.stall);
        const int64_t late = line.buffers;
        line.late = [late, c](int64_t b) { return b == late ? c.lateBuffer : 0.0; };
        const double second = 3.0 + c.apart;
        if (c.between)
            line.play(3.0 + c.apart / 2, 3.0 + c.apart / 2 + 1e-4);
        const int voice = line.give(second, second + c.handled, c.chained ? std::optional(3.0) : std::nullopt);
        // Where the stream and the clock are when the mixer takes it.
        const int64_t next = line.clock.frames();
        const std::optional<double> own = line.clock.frameAt(at(second + kLatency));
        const int64_t two = line.startOf(voice);
        switch (c.expect) {
        case Expect::Chain:
            EXPECT_EQ(two, one + std::llround(c.apart * kNominal));
            break;
        case Expect::AsSoonAsItCan:
            ASSERT_LT(one + std::llround(c.apart * kNominal), next);
            EXPECT_EQ(two, next);
            break;
        case Expect::Clock: {
            ASSERT_TRUE(own);
            ASSERT_GT(std::abs(*own - static_cast<double>(one) - c.apart * kNominal), 22) << "the clock agrees with a chain";
            EXPECT_EQ(two, std::llround(*own));
            break;
        }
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

// A fresh start's first strum, pressed at any moment after the device starts, on a device at its
// nominal rate or one that paces itself per cents off it, with a sound server's rhythm of asking
// for buffers, and also when the stream stalled or the whole process stopped in its first seconds:
// the strings are as far apart as a listener hears 60 ms, whatever the clock made of the buffers
// so far, also when a string plays nothing (its cell names no fret, its note cannot be decoded):
// the string after it comes twice as far after the one before. Gaps are counted in the device's
// frames, which it plays at the rate it was opened at.
TEST(NotePlacement, TheFirstStrumsGapsHoldFromTheStart)
{
    // A dozen buffers 12.6 ms apart and one at once, as a sound server asks for them at first.
    const auto dozenThenOne = [](int64_t b) {
        const double period = kSmallBuffer / kNominal;
        const int64_t p = b % 13;
        return static_cast<double>(std::min<int64_t>(p, 11)) * 13 * period / 12 - static_cast<double>(p) * period;
    };
    const auto steady = [](int64_t) { return 0.0; };
    struct Device {
        std::string what;
        double pace; // times the nominal rate
        std::function<double(int64_t)> late;
    };
    std::vector<Device> devices;
    for (int permille : {950, 980, 1000, 1035, 1050, 1080})
        devices.push_back({"a device at " + std::to_string(permille) + " per mille of its nominal rate", permille / 1000.0, steady});
    devices.push_back({"a dozen buffers 12.6 ms apart, then one at once", 1, dozenThenOne});
    devices.push_back({"as a PulseAudio null sink asked for them", 1, recordedRhythm()});
    enum class Stall { None, Stream, Process };
    struct Stop {
        std::string what;
        Stall kind;
        double at, length;
    };
    std::vector<Stop> stops{{"no stall", Stall::None, 0, 0}};
    for (const auto& [from, length] : {std::pair{0.2, 0.5}, {0.5, 0.2}, {0.5, 2.0}}) {
        const std::string when = " " + ms(length) + " at " + ms(from);
        stops.push_back({"the process stopped" + when, Stall::Process, from, length});
        stops.push_back({"the stream stalled" + when, Stall::Stream, from, length});
    }
    constexpr double kHold = 0.05; // what the server holds ahead
    constexpr int64_t kMost = 22;  // half a millisecond
    // The first strum, pressed at `press`, whose string `silent` (if any) plays nothing: where its
    // other strings start.
    const auto firstStrum = [](const Device& device, const Stop& stop, double press, int silent) {
        Timeline line{device.pace * kNominal, device.late};
        line.buffer = kSmallBuffer;
        bool stalled = stop.kind == Stall::None;
        const auto handle = [&](double t) {
            if (!stalled && t >= stop.at) {
                line.runUntil(stop.at);
                if (stop.kind == Stall::Process) {
                    // The server plays out what it holds, and waits.
                    line.stall(stop.length - kHold);
                    line.hostStalls.push_back({stop.at, stop.length});
                } else {
                    line.stall(stop.length);
                }
                stalled = true;
            }
            return line.held(t);
        };
        // A press while the process stands still is handled once it runs again.
        const double pressed = handle(press);
        std::vector<int> voices;
        for (int s = 0; s < 6; ++s) {
            const double due = pressed + kStrumDelay + kStrumStep * s;
            const double handled = handle(due);
            if (s + 1 != silent)
                voices.push_back(line.give(due, handled > due ? handled + 0.002 * (s + 1) : due + 1e-4, pressed + kStrumDelay));
        }
        std::vector<int64_t> frames;
        for (int voice : voices)
            frames.push_back(line.startOf(voice));
        return frames;
    };
    constexpr int kAllSound = 0;
    for (int silent : {kAllSound, 1, 2, 3, 5}) {
        std::vector<int> strings;
        for (int s = 1; s <= 6; ++s)
            if (s != silent)
                strings.push_back(s);
        const std::string nothing = silent == kAllSound ? "" : ", string " + std::to_string(silent) + " plays nothing";
        for (const Device& device : devices) {
            for (const Stop& stop : stops) {
                for (double press : {0.05, 0.3, 0.6, 0.9, 1.5, 3.0}) {
                    SCOPED_TRACE(device.what + ", " + stop.what + ", pressed at " + ms(press) + nothing);
                    expectGaps(firstStrum(device, stop, press, silent), kMost, strings);
                }
            }
        }
        // A press at every moment of the server's first second, where the clock locks.
        for (int k = 0; k <= 120; ++k) {
            const double press = 0.2 + 0.005 * k;
            SCOPED_TRACE(devices.back().what + ", pressed at " + ms(press) + nothing);
            expectGaps(firstStrum(devices.back(), stops.front(), press, silent), kMost, strings);
        }
    }
}


// ---- Halts ---------------------------------------------------------------------------------------

constexpr int kFade = VoiceMixer::kFadeFrames;
constexpr double kNoteSeconds = 2;

// String s's note in the tests of halts: a steady level of its own, a power of two, so that the
// levels of the strings sounding at a frame add up to a sum that tells which they are.
int16_t levelOf(int s)
{
    return static_cast<int16_t>(128 << s);
}
const std::vector<int16_t>& steadyNote(int s)
{
    static std::array<std::vector<int16_t>, 8> notes;
    auto& note = notes[static_cast<size_t>(s)];
    if (note.empty())
        note.assign(static_cast<size_t>(kNoteSeconds * kNominal) * VoiceMixer::kChannels, levelOf(s));
    return note;
}

// The players of a strum's six strings (and of a string pair's two voices) on the simulated device,
// as the backend gives their orders: a play takes a fresh voice, and restarts the player's note
// sounding before, which stops where the new one starts; a halt halts the player's note, when it
// still plays, at its tick's frame.
struct Players {
    Timeline& line;
    struct Player {
        int voice = -1;
        bool plays = false;
        int64_t frame = -1; // where its latest note starts, once the mixer took it
    };
    std::map<int, Player> players{};

    void play(int player, const VoiceMixer::Order::At at, TickNote tick, double handled, int note)
    {
        Player& p = players[player];
        VoiceMixer::Order order;
        order.kind = VoiceMixer::Order::Kind::Play;
        order.at = at;
        order.voice = static_cast<uint16_t>(line.given++ % VoiceMixer::kVoices);
        order.samples = steadyNote(note).data();
        order.frames = static_cast<int64_t>(steadyNote(note).size() / VoiceMixer::kChannels);
        order.tick = tick;
        order.stops = p.plays ? p.voice : -1;
        line.send(order, handled);
        p = Player{order.voice, true};
    }
    void halt(int player, TickNote tick, double handled)
    {
        Player& p = players[player];
        if (!p.plays)
            return;
        VoiceMixer::Order order;
        order.at = VoiceMixer::Order::At::Tick;
        order.voice = static_cast<uint16_t>(p.voice);
        order.tick = tick;
        line.send(order, handled);
        p.plays = false;
    }
    // Where the latest note of `player` starts.
    int64_t startOf(int player) { return line.startOf(players[player].voice); }
};

// What a player sounds in the stream: its note from `from`, up to `halted` (then fading out over
// the fade's frames) or to `cut` (where a play restarting it starts, from which it fades out too).
struct Sounded {
    int note;
    int64_t from;
    int64_t halted = INT64_MAX;
};

// The stream the notes make, sample for sample, as the mixer adds them: one channel.
std::vector<int32_t> streamOf(const std::vector<Sounded>& notes, size_t frames)
{
    std::vector<int32_t> sum(frames, 0);
    for (const Sounded& n : notes) {
        const int64_t end = std::min(n.from + static_cast<int64_t>(kNoteSeconds * kNominal),
                                     n.halted == INT64_MAX ? INT64_MAX : n.halted + kFade);
        for (int64_t f = std::max<int64_t>(n.from, 0); f < end && f < static_cast<int64_t>(frames); ++f)
            sum[static_cast<size_t>(f)] += f < n.halted ? levelOf(n.note) : levelOf(n.note) * static_cast<int32_t>(n.halted + kFade - f) / kFade;
    }
    return sum;
}

// The first channel of a recording.
std::vector<int32_t> leftOf(const std::vector<int16_t>& recording)
{
    std::vector<int32_t> left;
    for (size_t i = 0; i < recording.size(); i += VoiceMixer::kChannels)
        left.push_back(recording[i]);
    return left;
}

// The frames in [from, to) at which string s sounds at its full level, in the stream (the sum
// of the levels tells, outside a fade).
int64_t framesSounding(const std::vector<int32_t>& stream, int s, int64_t from, int64_t to)
{
    int64_t n = 0;
    for (int64_t f = from; f < to; ++f)
        n += (stream[static_cast<size_t>(f)] & levelOf(s)) != 0 && stream[static_cast<size_t>(f)] % 256 == 0 ? 1 : 0;
    return n;
}

// The frames at which the stream steps by more than the fades under way allow (a note's level
// over the fade's frames, for each note fading there), but where a note starts.
int64_t stepsBeyondTheFades(const std::vector<int32_t>& stream, const std::vector<Sounded>& notes)
{
    std::vector<int32_t> allowed(stream.size(), 0);
    for (const Sounded& n : notes) {
        if (n.from >= 0 && n.from < static_cast<int64_t>(stream.size()))
            allowed[static_cast<size_t>(n.from)] = INT32_MAX;
        if (n.halted > n.from && n.halted != INT64_MAX)
            for (int64_t f = n.halted + 1; f <= n.halted + kFade && f < static_cast<int64_t>(stream.size()); ++f)
                allowed[static_cast<size_t>(f)] = std::min<int64_t>(INT32_MAX, int64_t(allowed[static_cast<size_t>(f)]) + levelOf(n.note) / kFade + 1);
    }
    int64_t beyond = 0;
    for (size_t f = 1; f < stream.size(); ++f)
        beyond += std::abs(stream[f] - stream[f - 1]) > allowed[f] ? 1 : 0;
    return beyond;
}

int64_t framesOf(double seconds)
{
    return std::llround(seconds * kNominal);
}

// A second press during a strum halts what it sounds at the press's moment, placed as a tick's
// note is: each string whose tick came before the press sounds from its own frame up to the
// press's (strings 1 and 2 sound 100 and 40 ms when the press comes 300 ms after the first), the
// strings still to come sound at theirs after the silence between (20 ms, less the fade), and the
// second strum begins one latency after its first tick, 200 ms after the press. Checked frame by
// frame in the mixed stream, on a steady device, a fast and jittery one whose ticks come up to
// 3 ms late, and in the first second of a sound server's stream, before the clock has followed it;
// no sample steps by more than the fade allows.
TEST(Halts, ASecondPressDuringAStrumHaltsWhatSoundsAtItsMoment)
{
    struct Device {
        std::string what;
        double rate;
        std::function<double(int64_t)> late;
        double handling; // how late each tick is handled, at most
        double press;    // the first press, after the device started
        std::optional<double> lag; // how late its buffers are on the whole, once the clock follows it
    };
    const std::vector<Device> devices{
        {"steady", kNominal, [](int64_t) { return 0.0; }, 0.0001, 3, 0.0},
        {"fast and jittery", 45900, jitter(23, 0.002), 0.003, 3, 0.001},
        {"the first second of a sound server's stream", kNominal, recordedRhythm(), 0.001, 0.05, std::nullopt},
    };
    for (const Device& d : devices) {
        for (int delta : {250, 300, 360, 450}) {
            SCOPED_TRACE(d.what + ", the second press " + std::to_string(delta) + " ms after the first");
            Timeline line{d.rate, d.late};
            line.buffer = kSmallBuffer;
            std::vector<int16_t> recording;
            line.recording = &recording;
            Players strings{line};
            std::mt19937 random(static_cast<unsigned>(delta));
            const auto handled = [&](double due) { return due + std::uniform_real_distribution<double>(0, d.handling)(random); };
            line.runUntil(d.press);
            const double first = d.press, second = d.press + delta / 1000.0;
            // What the window does, in the order of the ticks and the press.
            struct Event {
                double at;
                int strum; // 1 or 2: a string's tick; 0: the second press
                int s;
            };
            std::vector<Event> events{{second, 0, 0}};
            for (int s = 1; s <= 6; ++s) {
                events.push_back({first + kStrumDelay + kStrumStep * (s - 1), 1, s});
                events.push_back({second + kStrumDelay + kStrumStep * (s - 1), 2, s});
            }
            std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
            std::map<std::pair<int, int>, int64_t> starts; // (strum, string) to frame
            const auto startOf = [&starts](int strum, int s) { return starts[std::pair(strum, s)]; };
            for (const Event& e : events) {
                if (e.strum == 0) {
                    for (int s = 1; s <= 6; ++s)
                        strings.halt(s, TickNote::startsChain(at(second)), handled(second));
                    continue;
                }
                const double chain = (e.strum == 1 ? first : second) + kStrumDelay;
                strings.play(e.s, VoiceMixer::Order::At::Tick, TickNote{at(e.at), at(chain)}, handled(e.at), e.s);
                starts[std::pair(e.strum, e.s)] = strings.startOf(e.s);
            }
            line.runUntil(second + kStrumDelay + 0.6);

            // The timeline the ticks give, in frames from where the first string started.
            const int64_t one = startOf(1, 1), two = startOf(2, 1);
            const int64_t halt = one + framesOf(second - first - kStrumDelay);
            std::vector<Sounded> heard;
            for (int s = 1; s <= 6; ++s) {
                const double due = first + kStrumDelay + kStrumStep * (s - 1);
                EXPECT_EQ(startOf(1, s), one + kGap * (s - 1)) << "string " << s;
                EXPECT_EQ(startOf(2, s), two + kGap * (s - 1)) << "string " << s << " of the second strum";
                heard.push_back({s, startOf(1, s), due < second ? halt : startOf(2, s)});
                heard.push_back({s, startOf(2, s)});
            }
            // Each strum's first string a latency after its tick, to within a buffer.
            if (d.lag) {
                EXPECT_NEAR(static_cast<double>(one), line.dueFrame(first + kStrumDelay, *d.lag), kSmallBuffer);
                EXPECT_NEAR(static_cast<double>(two), line.dueFrame(second + kStrumDelay, *d.lag), kSmallBuffer);
            }
            const std::vector<int32_t> stream = leftOf(recording);
            EXPECT_EQ(stream, streamOf(heard, stream.size())) << "the stream is not the notes at their frames";

            // As a listener hears it: each string before the press up to the press, then silence,
            // then the next string of the first strum.
            const int cut = 1 + (delta - 200) / 60; // the last string whose tick came before the press
            for (int s = 1; s <= cut; ++s)
                EXPECT_EQ(framesSounding(stream, s, one, halt + 1), halt - startOf(1, s) + 1)
                    << "string " << s << " sounds " << static_cast<double>(halt - startOf(1, s)) * 1000 / kNominal
                    << " ms, up to its fade's first frame";
            int64_t silent = 0;
            for (int64_t f = halt; f < startOf(1, cut + 1); ++f)
                silent += stream[static_cast<size_t>(f)] == 0 ? 1 : 0;
            EXPECT_EQ(silent, startOf(1, cut + 1) - halt - kFade) << "the silence after the press, its fade left out";
            EXPECT_EQ(startOf(1, cut + 1) - halt, framesOf(kStrumDelay + kStrumStep * cut - delta / 1000.0))
                << "the silence the ticks give";
            EXPECT_EQ(stepsBeyondTheFades(stream, heard), 0);
        }
    }
}

// A note changed on the neck sounds the new note at once, and its stop timer halts the older voice
// 150 ms later: heard, the two notes sound together for 150 ms from where the new one starts, also
// when the new note waited to be decoded, and the older fades out then. A mute click plays no note:
// its stop timer halts the older voice where the clock puts its moment, as a tick's note; so does
// the tick of a click whose note is still decoded by then.
TEST(Halts, AStopTimerHaltsTheOlderVoice150msAfterTheNewNoteStarts)
{
    constexpr double kOverlap = 0.15;
    struct Case {
        const char* what;
        double waited; // the new note's play after the click: its note was decoded first
        bool sounds;   // the click sounds a note (a mute click does not)
    };
    const Case cases[] = {
        {"a click whose note is at hand", 0.0002, true},
        {"a click whose note was decoded first", 0.04, true},
        {"a click whose note was decoded for longer than the timer", 0.2, true},
        {"a mute click", 0, false},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(std::string(c.what) + ", click " + std::to_string(k));
            Timeline line{kNominal, jitter(static_cast<unsigned>(k), 0.002)};
            line.buffer = kSmallBuffer;
            std::vector<int16_t> recording;
            line.recording = &recording;
            Players voices{line};
            line.runUntil(3);
            const double clicked = 3 + 0.0093 * k;
            voices.play(1, VoiceMixer::Order::At::Soon, {}, 2.5, 1); // the older voice's note
            if (c.sounds && c.waited < kOverlap)
                voices.play(2, VoiceMixer::Order::At::Press, TickNote::startsChain(at(clicked)), clicked + c.waited, 2);
            voices.halt(1, TickNote{at(clicked + kOverlap), at(clicked)}, clicked + kOverlap + 0.001);
            if (c.sounds && c.waited >= kOverlap)
                voices.play(2, VoiceMixer::Order::At::Press, TickNote::startsChain(at(clicked)), clicked + c.waited, 2);
            line.runUntil(clicked + 1);
            const std::vector<int32_t> stream = leftOf(recording);
            const int64_t older = voices.startOf(1);
            const int64_t halted = line.voices->endsAt(voices.players[1].voice) - kFade;
            if (!c.sounds || c.waited >= kOverlap) {
                EXPECT_NEAR(static_cast<double>(halted), line.dueFrame(clicked + kOverlap, 0.001), kSmallBuffer);
            }
            if (!c.sounds)
                continue;
            const int64_t newer = voices.startOf(2);
            EXPECT_EQ(stream, streamOf({{1, older, halted}, {2, newer}}, stream.size()));
            if (c.waited >= kOverlap)
                continue;
            if (c.waited > 0.01) {
                // The note started that much later, and the halt's frame was still ahead.
                EXPECT_EQ(halted - newer, framesOf(kOverlap)) << "the notes sound together 150 ms";
                EXPECT_EQ(framesSounding(stream, 1, newer, halted + 1), framesOf(kOverlap) + 1);
            } else {
                // The note started at once, so its tick, handled a little late, finds its frame
                // just passed: the halt comes at once, within a buffer.
                EXPECT_GE(halted - newer, framesOf(kOverlap));
                EXPECT_LE(halted - newer, framesOf(kOverlap) + kSmallBuffer + framesOf(0.001));
            }
        }
    }
}

} // namespace
} // namespace quorvel
