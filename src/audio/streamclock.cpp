#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace {
// The loop starts wide, to find the device's pace quickly, and then narrows, so that the jitter of
// single buffers hardly reaches the estimate: this bandwidth in Hz until so many seconds after the
// loop locked (when it starts from the period it measured), then narrower the longer it has
// followed the device, as an average over all its buffers so far would, down to the narrow one.
// Narrowed at once, a loop fed the bursts in which some sound servers ask for buffers would keep a
// pace per cents off for seconds, and a first note is placed a latency beyond the latest buffer.
constexpr struct {
    double bandwidth;
    double until;
} kWideStart{4.0, 0.25};
constexpr double kNarrowBandwidth = 0.7;
// Once the loop has narrowed, its pace follows the buffers this much more slowly than its phase:
// a device's pace holds or wanders over seconds, while single buffers jitter by milliseconds, and
// a pace that swung with them would carry their jitter a latency ahead, to the first note.
constexpr double kPaceGain = 0.1;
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
// stall the server rides through, and until then they are left out. Either way it leaves the pace
// alone, which a step fed to the loop would swing by per cents for a second.
constexpr double kStepPeriods = 1.5;
constexpr double kStepAfter = 0.045; // seconds of buffers off in a row
// How far off its nominal rate a device may run: SDL's disk driver, sleeping whole milliseconds
// per buffer, runs some 5 per cent fast.
constexpr double kMostOff = 0.08;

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
    // opened and asks for more only once it plays: the buffers before it say nothing of the pace.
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
        // nothing of the pace: a period that far off the nominal one is left for the loop to find.
        const double measured = (t - second_) / (kLockBuffers - 1);
        if (std::abs(measured / expected - 1) <= kMostOff)
            s.period = measured;
    }
    const bool off = std::abs(error) > kStepPeriods * s.period;
    offBuffers_ = off ? offBuffers_ + 1 : 0;
    const bool lost = std::abs(error) > kLost || offBuffers_ * s.period >= kStepAfter;
    if (relock_.on) {
        if (followRelock(t, first)) {
            s.t0 = relock_.sum / relock_.summed + secondsBetween(relock_.first, first);
            s.t1 = s.t0 + s.period;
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
    } else if (off) {
        s.t0 = s.t1;
        s.t1 += s.period;
    } else {
        const double bandwidth =
            std::max(kNarrowBandwidth, kWideStart.bandwidth * kWideStart.until / std::max(kWideStart.until, t - locked_));
        const double omega = 2 * std::numbers::pi * bandwidth * s.period;
        s.t0 = s.t1;
        s.t1 += std::numbers::sqrt2 * omega * error + s.period;
        s.period += (bandwidth > kNarrowBandwidth ? 1 : kPaceGain) * omega * omega * error;
    }
    s.first = first;
    s.size = frames;
    ++s.buffers;
    frames_.store(first + frames, std::memory_order_release);
}

double StreamClock::secondsBetween(int64_t first, int64_t frame) const
{
    return static_cast<double>(frame - first) / rate();
}

void StreamClock::startRelock(double t, int64_t first)
{
    relock_ = Relock{true, t, first, 1, t, 0, 0};
    offBuffers_ = 0;
}

bool StreamClock::followRelock(double t, int64_t first)
{
    Relock& r = relock_;
    const double line = t - secondsBetween(r.first, first);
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
    return true;
}

bool StreamClock::expects(TickTime at) const
{
    return loop_.buffers > 0 && std::abs(seconds(at - loop_.origin) - loop_.t1) <= kLost;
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
    return s.buffers > 0 && s.period > 0 ? static_cast<double>(s.size) / s.period : nominalRate_;
}

} // namespace quorvel
