#include "audio/noteplacement.h"

#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

std::optional<double> NotePlacement::frameFor(const StreamClock& clock, TickTime due)
{
    const std::optional<double> fresh = clock.frameAt(due + latency_);
    if (!fresh)
        return std::nullopt;
    double frame = *fresh;
    if (last_ && due - last_->due <= kReach && last_->due - due <= kReach) {
        const double rate = clock.rate();
        const double apart = std::chrono::duration<double>(due - last_->due).count();
        const double chained = last_->frame + apart * rate;
        const double bend = kBend * std::abs(apart) * rate;
        if (std::abs(*fresh - chained) <= std::chrono::duration<double>(kSlack).count() * rate)
            frame = std::clamp(*fresh, chained - bend, chained + bend);
    }
    if (last_ && due >= last_->due)
        frame = std::max(frame, last_->frame);
    last_ = Placed{due, frame};
    return frame;
}

int64_t NotePlacement::lead(std::optional<double> at, int64_t next, int64_t mostLead)
{
    return at ? std::clamp<int64_t>(std::llround(*at) - next, 0, mostLead) : 0;
}

} // namespace quorvel
