#include "audio/noteplacement.h"

#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// What a listener hears between two notes is a count of the device's frames, and a sound card or
// server plays them at the rate it was opened at: notes are chained at that rate, not at the
// clock's reading of it, which a sound server's rhythm of asking for buffers moves by per cents.
// A driver that paces itself by sleeping (SDL's disk driver) runs further off it than this, and
// there the chain keeps to its pace, or it would drift off the ticks.
constexpr double kPlaysItsRate = 0.01;

double chainRate(const StreamClock& clock)
{
    const double read = clock.rate(), nominal = clock.nominalRate();
    return std::abs(read / nominal - 1) <= kPlaysItsRate ? nominal : read;
}
} // namespace

double NotePlacement::frameFor(const StreamClock& clock, TickTime due, int64_t next, TickTime now, int64_t mostLead)
{
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double rate = chainRate(clock);
    if (last_ && due == last_->due && last_->frame >= static_cast<double>(next) - seconds(kTogether) * rate)
        return last_->frame;
    const double slack = seconds(kSlack) * rate;
    std::optional<double> chained;
    if (last_ && due - last_->due <= kReach && last_->due - due <= kReach)
        chained = last_->frame + seconds(due - last_->due) * rate;
    // Its own moment, which the stream may have passed. A clock that ran on while the stream stood
    // still (a sound server that stopped asking for buffers) reads it far ahead: no further than
    // leaves the chain that follows it room within the most lead.
    std::optional<double> own = clock.frameAt(due + latency_);
    if (own)
        own = std::min(*own, static_cast<double>(next) + static_cast<double>(mostLead) - seconds(kReach) * rate);
    double frame;
    if (chained && (!own || last_->late || *own <= *chained + slack)) {
        const double bend = kBend * std::abs(*chained - last_->frame);
        frame = own ? std::clamp(*own, *chained - bend, *chained + bend) : *chained;
    } else if (own) {
        frame = *own;
    } else {
        // No clock to tell where its moment is: as far ahead of the buffer mixed now as the
        // moment is ahead of now, so that the ticks after it find their places in the chain still
        // ahead of the stream; at once when it has passed.
        frame = static_cast<double>(next) + std::max(0.0, seconds(due + latency_ - now)) * rate;
    }
    frame = std::max(frame, static_cast<double>(next));
    if (last_ && due >= last_->due)
        frame = std::max(frame, last_->frame);
    last_ = Placed{due, frame, !own || frame > *own + slack};
    return frame;
}

int64_t NotePlacement::start(const StreamClock& clock, TickTime due, int64_t next, TickTime now, int64_t mostLead)
{
    const double at = frameFor(clock, due, next, now, mostLead);
    return at < static_cast<double>(next) ? std::llround(at) : next + lead(at, next, mostLead);
}

int64_t NotePlacement::lead(std::optional<double> at, int64_t next, int64_t mostLead)
{
    return at ? std::clamp<int64_t>(std::llround(*at) - next, 0, mostLead) : 0;
}

} // namespace quorvel
