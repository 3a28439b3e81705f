#include "platform/streamclock.h"

#include <cmath>
#include <numbers>

namespace quorvel {

namespace {
// The loop starts wide, to find the device's real rate quickly, and then narrows in steps, so
// that the jitter of single buffers hardly reaches the estimate. Bandwidths in Hz, until seconds
// after the first buffer.
struct Step {
    double bandwidth;
    double until;
};
constexpr Step kSteps[] = {{4.0, 0.25}};
constexpr double kNarrowBandwidth = 1.0;
// A buffer this many periods away from where it was expected (a stall, a suspended machine)
// starts the loop afresh from it.
constexpr double kLostPeriods = 8;
// A sound server that runs dry plays the rest of the stream later: every buffer after it comes
// this many periods or more off. One such buffer may be a scheduling hiccup and is left out; the
// second in a row moves the loop's phase to it at once. Either way it leaves the rate alone,
// which a step fed to the loop would swing by per cents for a second.
constexpr double kStepPeriods = 2;
constexpr int kStepBuffers = 2;
// Only buffers this close to where they were expected correct the rate, and after the first
// seconds slowly: the rate is the device's, steady, while single buffers jitter by milliseconds.
// Buffers further off, all on one side, this many in a row, are a rate that has changed.
constexpr double kRatePeriods = 0.2;
constexpr double kSteadyRateGain = 0.1;
constexpr double kSteadyRateAfter = 2.0; // seconds after the first buffer
constexpr int kRateChangeBuffers = 32;

double seconds(TickTime::duration d)
{
    return std::chrono::duration<double>(d).count();
}
} // namespace

void StreamClock::mixed(int frames, TickTime at)
{
    if (frames <= 0)
        return;
    std::lock_guard lock(mutex_);
    const int64_t first = frames_.load(std::memory_order_relaxed);
    const double expected = frames / nominalRate_;
    if (buffers_ == 0) {
        origin_ = at;
        period_ = expected;
    }
    const double t = seconds(at - origin_);
    const double error = t - t1_;
    if (buffers_ == 1)
        second_ = t;
    if (buffers_ == kLockBuffers && t > second_) {
        // The loop starts from the period measured so far rather than the nominal one: a device
        // whose clock is a few per cent off would take the narrow loop seconds to find.
        // The first buffer is left out; devices often ask for it early.
        period_ = (t - second_) / (kLockBuffers - 1);
    }
    const bool off = std::abs(error) > kStepPeriods * period_;
    offBuffers_ = off ? offBuffers_ + 1 : 0;
    const int side = std::abs(error) <= kRatePeriods * period_ ? 0 : error > 0 ? 1 : -1;
    oneSided_ = side != 0 && (oneSided_ == 0 || (oneSided_ > 0) == (side > 0)) ? oneSided_ + side : side;
    if (buffers_ == 0 || buffers_ == kLockBuffers || std::abs(error) > kLostPeriods * period_
        || offBuffers_ >= kStepBuffers) {
        t0_ = t;
        t1_ = t + period_;
        offBuffers_ = 0;
    } else if (off) {
        t0_ = t1_;
        t1_ += period_;
    } else {
        double bandwidth = kNarrowBandwidth;
        for (const Step& step : kSteps) {
            if (t < step.until) {
                bandwidth = step.bandwidth;
                break;
            }
        }
        const double omega = 2 * std::numbers::pi * bandwidth * period_;
        t0_ = t1_;
        t1_ += std::numbers::sqrt2 * omega * error + period_;
        if (side == 0 || std::abs(oneSided_) >= kRateChangeBuffers)
            period_ += (t < kSteadyRateAfter ? 1 : kSteadyRateGain) * omega * omega * error;
    }
    first_ = first;
    size_ = frames;
    ++buffers_;
    frames_.store(first + frames, std::memory_order_release);
}

std::optional<double> StreamClock::frameAt(TickTime at) const
{
    std::lock_guard lock(mutex_);
    if (buffers_ < kLockBuffers || t1_ <= t0_)
        return std::nullopt;
    return static_cast<double>(first_) + (seconds(at - origin_) - t0_) * size_ / (t1_ - t0_);
}

double StreamClock::rate() const
{
    std::lock_guard lock(mutex_);
    return buffers_ > 1 && period_ > 0 ? size_ / period_ : nominalRate_;
}

} // namespace quorvel
