#include "audio/streamclock.h"

#include <cmath>
#include <numbers>

namespace quorvel {

namespace {
// The loop starts wide, to find the device's real rate quickly, and then narrows, so that the
// jitter of single buffers hardly reaches the estimate: this bandwidth in Hz until so many
// seconds after the loop locked, the narrow one after. Counted from the lock, when the loop
// starts from the period it measured.
constexpr struct {
    double bandwidth;
    double until;
} kWideStart{4.0, 0.25};
constexpr double kNarrowBandwidth = 1.0;
// A buffer this far from where it was expected (a stopped process, a suspended machine) means the
// stream stalled: the loop finds its phase again.
constexpr double kLost = 0.2; // seconds
// Finding it again takes this long, and at least kLockBuffers buffers. The buffers of its first
// half are left out: a device that played on while the process stood still asks for a burst of
// them at once, to fill what it holds ahead, and a burst says nothing of the phase.
constexpr double kRelock = 0.25; // seconds
// A sound server that runs dry plays the rest of the stream later: every buffer after it comes
// this many periods or more off, well beyond a late buffer's jitter. A host stall the server rides
// through looks the same for a few buffers, which are mixed late and then in a burst that catches
// up: so the loop finds a new phase only once the buffers have stayed off for longer than any
// stall the server rides through, and until then they are left out. Either way it leaves the rate
// alone, which a step fed to the loop would swing by per cents for a second.
constexpr double kStepPeriods = 1.5;
// How far off its nominal rate a device may run: SDL's disk driver, sleeping whole milliseconds
// per buffer, runs some 5 per cent fast.
constexpr double kMostOff = 0.08;
constexpr double kStepAfter = 0.045; // seconds of buffers off in a row
// Only buffers this close to where they were expected correct the rate, and after the first
// seconds slowly: the rate is the device's, steady, while single buffers jitter by milliseconds.
// Buffers further off, all on one side, this many in a row, are a rate that has changed.
constexpr double kRatePeriods = 0.2;
constexpr double kSteadyRateGain = 0.1;
constexpr double kSteadyRateAfter = 2.0; // seconds after the lock
constexpr int kRateChangeBuffers = 32;
// The rate is read over this many seconds of buffers at most, and at least half of it.
constexpr double kBaseline = 2.0;

double seconds(TickTime::duration d)
{
    return std::chrono::duration<double>(d).count();
}
} // namespace

void StreamClock::mixed(int frames, TickTime at)
{
    if (frames <= 0)
        return;
    State& s = loop_;
    const int64_t first = frames_.load(std::memory_order_relaxed);
    const double expected = frames / nominalRate_;
    // A pause before the loop locked is a sound server that filled its buffer when the stream
    // opened and asks for more only once it plays: the buffers before it say nothing of the rate.
    if (s.buffers > 0 && s.buffers < kLockBuffers && std::abs(seconds(at - s.origin) - s.t1) > kLost)
        s.buffers = 0;
    if (s.buffers == 0) {
        s.origin = at;
        s.period = expected;
    }
    const double t = seconds(at - s.origin);
    const double error = t - s.t1;
    if (s.buffers == 1)
        second_ = t;
    if (s.buffers == kLockBuffers)
        locked_ = t;
    if (s.buffers == kLockBuffers && t > second_) {
        // The loop starts from the period measured so far rather than the nominal one: a device
        // whose clock is a few per cent off would take the narrow loop seconds to find.
        // The first buffer is left out; devices often ask for it early. A sound server that fills
        // what it holds ahead asks for several buffers at once when the stream opens, which says
        // nothing of the rate: a period that far off the nominal one is left for the loop to find.
        const double measured = (t - second_) / (kLockBuffers - 1);
        if (std::abs(measured / expected - 1) <= kMostOff)
            s.period = measured;
    }
    const bool off = std::abs(error) > kStepPeriods * s.period;
    offBuffers_ = off ? offBuffers_ + 1 : 0;
    const int side = std::abs(error) <= kRatePeriods * s.period ? 0 : error > 0 ? 1 : -1;
    oneSided_ = side != 0 && (oneSided_ == 0 || (oneSided_ > 0) == (side > 0)) ? oneSided_ + side : side;
    const bool lost = std::abs(error) > kLost || offBuffers_ * s.period >= kStepAfter;
    if (relock_.on) {
        if (followRelock(t, first)) {
            s.t0 = relock_.sum / relock_.summed + static_cast<double>(first - relock_.first) / kept_;
            s.t1 = s.t0 + s.period;
            base_ = mid_ = Anchor{s.t0, first};
        } else {
            s.t0 = s.t1 = t + s.period; // so that no buffer counts as off meanwhile
        }
    } else if (lost && s.buffers > kLockBuffers) {
        startRelock(t, first);
        s.t0 = s.t1 = t + s.period;
    } else if (s.buffers == 0 || s.buffers == kLockBuffers || lost) {
        s.t0 = t;
        s.t1 = t + s.period;
        offBuffers_ = 0;
        base_ = mid_ = Anchor{t, first};
    } else if (off) {
        s.t0 = s.t1;
        s.t1 += s.period;
    } else {
        const double sinceLock = t - locked_;
        const double bandwidth = sinceLock < kWideStart.until ? kWideStart.bandwidth : kNarrowBandwidth;
        const double omega = 2 * std::numbers::pi * bandwidth * s.period;
        s.t0 = s.t1;
        s.t1 += std::numbers::sqrt2 * omega * error + s.period;
        if (side == 0 || std::abs(oneSided_) >= kRateChangeBuffers)
            s.period += (sinceLock < kSteadyRateAfter ? 1 : kSteadyRateGain) * omega * omega * error;
    }
    if (!relock_.on && s.t0 - mid_.t >= kBaseline) {
        base_ = mid_;
        mid_ = Anchor{s.t0, first};
    }
    s.first = first;
    s.size = frames;
    ++s.buffers;
    frames_.store(first + frames, std::memory_order_release);
}

void StreamClock::startRelock(double t, int64_t first)
{
    if (!relock_.on)
        kept_ = rate();
    relock_ = Relock{true, t, first, 1, t, 0, 0};
    offBuffers_ = 0;
    oneSided_ = 0;
}

bool StreamClock::followRelock(double t, int64_t first)
{
    Relock& r = relock_;
    const double line = t - static_cast<double>(first - r.first) / kept_;
    // Stalled again before it was found.
    if (std::abs(line - r.last) > kLost) {
        startRelock(t, first);
        return false;
    }
    r.last = line;
    ++r.buffers;
    if (t - r.from >= kRelock / 2) {
        r.sum += line;
        ++r.summed;
    }
    if (r.buffers < kLockBuffers || t - r.from < kRelock || r.summed == 0)
        return false;
    r.on = false;
    offBuffers_ = 0;
    oneSided_ = 0;
    return true;
}

std::optional<double> StreamClock::frameAt(TickTime at) const
{
    const State& s = loop_;
    if (s.buffers < kLockBuffers || relock_.on || s.t1 <= s.t0 || s.period <= 0)
        return std::nullopt;
    const double t = seconds(at - s.origin);
    if (t > s.t1)
        return static_cast<double>(s.first + s.size) + (t - s.t1) * rate();
    return static_cast<double>(s.first) + (t - s.t0) * static_cast<double>(s.size) / (s.t1 - s.t0);
}

double StreamClock::rate() const
{
    const State& s = loop_;
    // Over seconds of buffers, when there are: a sound server that asks for buffers in bursts or
    // late by milliseconds leaves the loop's period per cents off. One that has just started asks
    // for a dozen buffers a millisecond late each and then one at once, which the loop leaves out
    // of its period: for its first second the period reads some 5 per cent long. So the nominal
    // rate until there is a second of buffers, and after a stall, until there are seconds again,
    // the rate read before it.
    if (relock_.on)
        return kept_;
    if (s.buffers > kLockBuffers && s.t0 - base_.t >= (kept_ > 0 ? kBaseline : kBaseline / 2))
        return static_cast<double>(s.first - base_.frame) / (s.t0 - base_.t);
    if (kept_ > 0)
        return kept_;
    return nominalRate_;
}

} // namespace quorvel
