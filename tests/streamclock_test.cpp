#include "audio/streamclock.h"
#include "support/simulateddevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace quorvel {
namespace {

using test::at;
using Device = test::SimulatedDevice;
constexpr double kNominal = Device::kNominal;
constexpr int kBuffer = Device::kBuffer;

double jitter(std::mt19937& random, double most)
{
    return std::uniform_real_distribution<double>(0, most)(random);
}

TEST(StreamClock, SaysNothingUntilItHasFollowedSomeBuffers)
{
    StreamClock clock(kNominal);
    EXPECT_FALSE(clock.frameAt(at(0)));
    for (int i = 0; i < StreamClock::kLockBuffers; ++i) {
        EXPECT_FALSE(clock.frameAt(at(0.01 * i))) << i;
        EXPECT_EQ(clock.frames(), i * kBuffer);
        clock.mixed(kBuffer, at(0.0116 * i));
    }
    EXPECT_TRUE(clock.frameAt(at(0.1)));
}

TEST(StreamClock, FindsTheDevicesOwnRateAndLeavesOutTheJitterOfSingleBuffers)
{
    // A device whose clock runs 4 per cent fast, as SDL's disk driver does, mixing each buffer up
    // to 2 ms late.
    for (double rate : {kNominal, 45900.0, 43300.0}) {
        SCOPED_TRACE(rate);
        std::mt19937 random(7);
        Device device{rate};
        device.late = [&](int64_t) { return jitter(random, 0.002); };
        device.runUntil(3);
        EXPECT_NEAR(device.clock.rate(), rate, rate * 1e-3);
        // Buffers mixed a millisecond late on the whole put the clock a millisecond behind the
        // device, and the jitter of single buffers hardly moves it.
        for (double t = 3; t < 5; t += 0.0137) {
            device.runUntil(t);
            EXPECT_NEAR(device.error(t), -0.001 * rate, 0.0007 * rate) << t;
        }
    }
}

TEST(StreamClock, OneLateBufferHardlyMovesIt)
{
    Device device{kNominal};
    device.runUntil(5);
    const double before = device.error(5.2);
    const int64_t late = device.buffers;
    device.late = [late](int64_t b) { return b == late ? 0.008 : 0.0; };
    device.runUntil(5.2);
    EXPECT_NEAR(device.error(5.2), before, 0.0005 * kNominal) << "8 ms late moved it by more than half a millisecond";
}

TEST(StreamClock, AStalledDeviceIsFoundAgain)
{
    // After a stall (a suspended machine) the stream goes on from where it stopped, later.
    Device device{kNominal};
    device.runUntil(3);
    const int64_t stalledAt = device.buffers;
    device.late = [stalledAt](int64_t b) { return b >= stalledAt ? 0.5 : 0.0; };
    device.runUntil(4);
    EXPECT_NEAR(*device.clock.frameAt(at(4.5)), 4.0 * kNominal, 0.001 * kNominal);
}

// A sound server that runs dry plays the rest of the stream later. The clock finds the new phase
// once the buffers have stayed off longer than a host stall the server rides through, saying
// nothing while it does, and keeps the device's pace meanwhile, which a chain's first note is
// placed by; one buffer as late on its own moves nothing.
TEST(StreamClock, AStepInTheStreamMovesItsPhaseOnceItLastsAndLeavesItsRate)
{
    for (double step : {0.03, 0.06}) {
        SCOPED_TRACE(step);
        std::mt19937 random(23);
        Device device{kNominal};
        device.late = [&](int64_t) { return jitter(random, 0.001); };
        device.runUntil(5);
        const double before = device.error(5.1);
        const int64_t from = device.buffers;
        device.late = [&](int64_t b) { return (b >= from ? step : 0.0) + jitter(random, 0.001); };
        device.runUntil(5.1 + step);
        EXPECT_FALSE(device.clock.frameAt(at(5.1 + step))) << "the clock answers while it finds the stream again";
        device.runUntil(5.5);
        EXPECT_NEAR(device.error(5.5), before - step * kNominal, 0.001 * kNominal);
        for (double t = 5.1; t < 7; t += 0.01) {
            device.runUntil(t);
            ASSERT_NEAR(device.clock.rate(), kNominal, kNominal * 1e-3) << t;
        }

        const double steady = device.error(7.1);
        const int64_t once = device.buffers;
        device.late = [&](int64_t b) { return step + (b == once ? step : 0.0) + jitter(random, 0.001); };
        device.runUntil(7.1);
        EXPECT_NEAR(device.error(7.1), steady, 0.0005 * kNominal) << "one late buffer moved it";
    }
}

// The process stopped for 2 s (a suspended machine, a debugger): the sound server played out
// what it held and waited, and asks for a burst of buffers to fill it again once the process runs.
// The device's rate did not change: the clock keeps the pace it read before, on a busy machine too
// (its buffers up to 10 ms late, where the loop's pace wanders by a few per mille), and finds the
// stream's phase again.
TEST(StreamClock, AStopOfTheProcessKeepsItsRateAndFindsTheStreamAgain)
{
    constexpr double kHold = 0.05;
    struct Case {
        double late, rateOff, phaseOff;
    };
    for (const Case c : {Case{0, 1e-4, 0.0002}, Case{0.01, 3e-3, 0.005}}) {
        SCOPED_TRACE(c.late);
        std::mt19937 random(5);
        Device device{kNominal};
        device.late = [&](int64_t) { return jitter(random, c.late); };
        device.runUntil(5);
        device.stall(2 - kHold);
        device.hostStalls.push_back({5, 2});
        for (double t = 7; t < 10; t += 0.01) {
            device.runUntil(t);
            ASSERT_NEAR(device.clock.rate(), kNominal, kNominal * c.rateOff) << t;
        }
        EXPECT_NEAR(device.error(10), -c.late / 2 * kNominal, c.phaseOff * kNominal);
    }
}

// A device whose rate changes by a few per cent (a driver that paces itself by sleeping, on a
// machine whose load changes) is followed to its new rate within seconds.
TEST(StreamClock, ARateThatChangesIsFollowed)
{
    for (double change : {0.01, 0.03, 0.05}) {
        SCOPED_TRACE(change);
        std::mt19937 random(29);
        StreamClock clock(kNominal);
        const double before = 45000, after = before * (1 + change);
        double t = 0;
        while (t < 20) {
            clock.mixed(kBuffer, at(t + jitter(random, 0.001)));
            t += kBuffer / (t < 5 ? before : after);
        }
        EXPECT_NEAR(clock.rate(), after, after * 1e-3);
    }
}

// A sound server that holds more than a buffer ahead asks for several at once whenever it has room
// for them: the buffers come in bursts. The pace the loop reads is still the device's, to half a per
// cent (0.3 ms over the latency a chain's first note is placed ahead), whatever the bursts did.
TEST(StreamClock, BuffersInBurstsLeaveItsRateAlone)
{
    for (int burst : {2, 3, 4}) {
        SCOPED_TRACE(burst);
        Device device{kNominal};
        device.late = [burst](int64_t b) { return static_cast<double>(burst - 1 - b % burst) * kBuffer / kNominal; };
        for (double t = 1; t < 8; t += 0.5) {
            device.runUntil(t);
            if (t >= 4) {
                ASSERT_NEAR(device.clock.rate(), kNominal, 0.005 * kNominal) << t;
            }
        }
    }
}

// Ahead of the next buffer's predicted moment the clock runs at its rate, not at the slope the
// correction for the last buffer gave between it and the next: a tick's note is placed some 60 ms
// ahead, and a buffer 5 ms late must not tilt that far a reach.
TEST(StreamClock, BeyondTheNextBufferItRunsAtItsRate)
{
    Device device{kNominal};
    device.runUntil(5);
    const int64_t late = device.buffers;
    device.late = [late](int64_t b) { return b == late ? 0.005 : 0.0; };
    device.runUntil(device.dueAt(late) + 0.005);
    const double mixedAt = device.dueAt(late) + 0.005;
    const StreamClock& clock = device.clock;
    const double next = *clock.frameAt(at(mixedAt + 0.5 * kBuffer / kNominal)); // within the buffer
    ASSERT_TRUE(next > 0);
    for (double ahead : {0.028, 0.06}) {
        const double t = mixedAt + ahead;
        // Where the rate puts it: on from the frame the next buffer begins at, at its predicted moment.
        const double t1 = mixedAt + kBuffer / kNominal;
        const double byRate = *clock.frameAt(at(t1)) + (t - t1) * clock.rate();
        EXPECT_NEAR(*clock.frameAt(at(t)), byRate, 0.0001 * kNominal) << ahead;
    }
}

} // namespace
} // namespace quorvel
