#include "audio/noteplacement.h"
#include "audio/sdlaudio.h"
#include "audio/streamclock.h"
#include "support/simulateddevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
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

// Notes played on a simulated device as the backend plays them: at the frame the placement
// chooses, behind as much silence as the next buffer must still pass. Times in seconds.
struct Timeline : test::SimulatedDevice {
    NotePlacement placement{SdlAudio::kLatency};

    // The note of a tick due at `due` and handled at `handled`: the frame it starts at.
    int64_t play(double due, double handled)
    {
        runUntil(handled);
        const int64_t next = clock.frames();
        return next + NotePlacement::lead(placement.frameFor(clock, at(due), next), next, kMostAhead);
    }
    // Where a tick's note belongs: the frame the device mixes one latency after the tick was
    // due, less the lateness `lag` every buffer has on the whole.
    double dueFrame(double due, double lag) const { return (due + kLatency - stalled - lag) * rate; }
};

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

TEST(NotePlacement, LeadIsTheSilenceUpToTheFrameAtMostTheMostLeadAndNoneOncePast)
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

TEST(NotePlacement, UntilTheClockIsTrustedANoteStartsAtOnce)
{
    Timeline line{{kNominal}};
    line.runUntil(0.05); // five buffers: not yet locked
    EXPECT_FALSE(line.clock.frameAt(at(0.04)));
    EXPECT_EQ(line.play(0.05, 0.05), line.clock.frames());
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

// A tick handled later than the latency allows starts its note with the next buffer; the ticks
// after it land on their own frames again, and none before an earlier tick's note.
TEST(NotePlacement, ALateTicksNoteStartsAsSoonAsPossibleAndNeverBeforeAnEarlierOnes)
{
    Timeline line{{kNominal}};
    line.runUntil(2);
    const double press = 2.0;
    std::vector<int64_t> frames;
    for (int s = 0; s < 6; ++s) {
        const double due = press + kStrumDelay + kStrumStep * s;
        const double handled = due + (s == 2 ? kLatency + 0.02 : 0.001);
        const int64_t frame = line.play(due, handled);
        if (s == 2) {
            EXPECT_LT(line.dueFrame(due, 0), static_cast<double>(frame)) << "not late enough to test";
            EXPECT_EQ(frame, line.clock.frames()) << "a late note waits for nothing";
        } else {
            EXPECT_NEAR(static_cast<double>(frame), line.dueFrame(due, 0), 1.5) << "string " << s + 1;
        }
        frames.push_back(frame);
    }
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));

    // The stream stalls for 100 ms just after a note is placed, and the next tick, due 30 ms
    // after, is handled once the clock has found the stream again: the clock's answer for it falls
    // before the first note, which has not sounded yet.
    Timeline small{{kNominal}};
    small.buffer = kSmallBuffer / 2;
    const double first = 4.0;
    const int64_t before = small.play(first, first);
    small.stall(0.1);
    const double second = first + 0.03;
    double handled = first + 0.1;
    for (small.runUntil(handled); *small.clock.frameAt(at(second + kLatency)) >= static_cast<double>(small.clock.frames());)
        small.runUntil(handled += 0.001);
    ASSERT_LT(*small.clock.frameAt(at(second + kLatency)), static_cast<double>(small.clock.frames()));
    ASSERT_LT(small.clock.frames(), before) << "the first note sounds already";
    const int64_t after = small.play(second, handled);
    EXPECT_GE(after, before);
}

// Between notes of ticks close together, the clock's answer moves the chain by at most the bend;
// off by more than the slack or beyond the reach, a note takes the clock's own answer.
TEST(NotePlacement, TheChainBendsWithinItsReachAndSlackAndOtherwiseFollowsTheClock)
{
    const double slack = duration<double>(NotePlacement::kSlack).count() * kNominal;
    const double reach = duration<double>(NotePlacement::kReach).count();
    struct Case {
        const char* what;
        double apart; // between the two ticks
        double stall; // the stream stops this long between them
        bool chained; // the second note keeps to the chain
    };
    const Case cases[] = {
        {"within reach and slack: the chain holds", kStrumStep, 0.003, true},
        {"off by more than the slack: the clock's answer", 2 * kStrumStep, 0.03, false},
        {"beyond the reach: the clock's answer", reach + 0.1, 0.003, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline line{{kNominal}};
        line.runUntil(3);
        const double first = 3.0;
        const double one = line.placement.frameFor(line.clock, at(first), line.clock.frames());
        line.stall(c.stall);
        const double second = first + c.apart;
        line.runUntil(second + 0.02);
        const double fresh = *line.clock.frameAt(at(second + kLatency));
        const double chained = one + c.apart * line.clock.rate();
        const double bend = NotePlacement::kBend * c.apart * line.clock.rate();
        const double two = line.placement.frameFor(line.clock, at(second), line.clock.frames());
        if (c.chained) {
            ASSERT_GT(std::abs(fresh - chained), 2 * bend) << "the clock did not move";
            ASSERT_LT(std::abs(fresh - chained), slack);
            EXPECT_NEAR(two, chained + (fresh > chained ? bend : -bend), 1e-6);
        } else {
            ASSERT_GT(std::abs(fresh - chained), c.apart > reach ? 2 * bend : slack) << "the clock did not move";
            EXPECT_DOUBLE_EQ(two, fresh);
        }
    }
}

} // namespace
} // namespace quorvel
