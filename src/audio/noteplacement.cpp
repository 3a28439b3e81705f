#include "audio/noteplacement.h"

#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

double NotePlacement::frameFor(const StreamClock& clock, TickTime due, int64_t next)
{
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double rate = clock.rate();
    if (last_ && due == last_->due && last_->frame >= static_cast<double>(next) - seconds(kTogether) * rate)
        return last_->frame;
    const double slack = seconds(kSlack) * rate;
    std::optional<double> chained;
    if (last_ && due - last_->due <= kReach && last_->due - due <= kReach)
        chained = last_->frame + seconds(due - last_->due) * rate;
    // Its own moment, which the stream may have passed.
    const std::optional<double> own = clock.frameAt(due + latency_);
    double frame;
    if (chained && (!own || last_->late || *own <= *chained + slack)) {
        const double bend = kBend * std::abs(*chained - last_->frame);
        frame = own ? std::clamp(*own, *chained - bend, *chained + bend) : *chained;
    } else {
        frame = own.value_or(static_cast<double>(next));
    }
    frame = std::max(frame, static_cast<double>(next));
    if (last_ && due >= last_->due)
        frame = std::max(frame, last_->frame);
    last_ = Placed{due, frame, !own || frame > *own + slack};
    return frame;
}

int64_t NotePlacement::start(const StreamClock& clock, TickTime due, int64_t next, int64_t mostLead)
{
    const double at = frameFor(clock, due, next);
    return at < static_cast<double>(next) ? std::llround(at) : next + lead(at, next, mostLead);
}

int64_t NotePlacement::lead(std::optional<double> at, int64_t next, int64_t mostLead)
{
    return at ? std::clamp<int64_t>(std::llround(*at) - next, 0, mostLead) : 0;
}

} // namespace quorvel
