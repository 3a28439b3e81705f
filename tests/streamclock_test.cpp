#include "audio/streamclock.h"
#include "support/simulateddevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <atomic>
#include <random>
#include <thread>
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

// A sound server that runs dry plays the rest of the stream later. The clock moves to the new
// phase within a few buffers and keeps the device's rate meanwhile, which the strings of a strum
// are placed by; one buffer as late on its own moves nothing.
TEST(StreamClock, AStepInTheStreamMovesItsPhaseAtOnceAndLeavesItsRate)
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
        device.runUntil(5.1);
        EXPECT_NEAR(device.error(5.1), before - step * kNominal, 0.001 * kNominal);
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

TEST(StreamClock, ReadersOnOtherThreadsSeeOneBufferAtATime)
{
    // A device keeping exact time: every consistent state puts any moment at its own frame, while
    // a state mixed from two buffers is off by a whole buffer.
    constexpr int kBuffers = 20000;
    constexpr int kReaders = 2;
    StreamClock clock(kNominal);
    const auto due = [](int64_t buffer) { return static_cast<double>(buffer * kBuffer) / kNominal; };
    for (int b = 0; b < StreamClock::kLockBuffers; ++b)
        clock.mixed(kBuffer, at(due(b)));
    std::atomic<bool> mixing{true};
    std::vector<int> torn(kReaders, 0), reads(kReaders, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 random(static_cast<unsigned>(r));
            int64_t seen = 0;
            while (mixing.load() || reads[r] == 0) {
                const double t = std::uniform_real_distribution<double>(0, due(kBuffers))(random);
                const std::optional<double> frame = clock.frameAt(at(t));
                const double rate = clock.rate();
                const int64_t frames = clock.frames();
                if (!frame || std::abs(*frame - t * kNominal) > 0.5 || std::abs(rate - kNominal) > 1e-6 * kNominal
                    || frames < seen)
                    ++torn[r];
                seen = frames;
                ++reads[r];
            }
        });
    }
    std::thread mixer([&] {
        for (int b = StreamClock::kLockBuffers; b < kBuffers; ++b)
            clock.mixed(kBuffer, at(due(b)));
        mixing = false;
    });
    mixer.join();
    for (auto& reader : readers)
        reader.join();
    for (int r = 0; r < kReaders; ++r)
        EXPECT_EQ(torn[r], 0) << "reader " << r << " of " << reads[r] << " reads";
    EXPECT_EQ(clock.frames(), int64_t{kBuffers} * kBuffer);
}

} // namespace
} // namespace quorvel
