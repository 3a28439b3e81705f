#include "audio/noteplacement.h"

#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

double NotePlacement::frameFor(const StreamClock& clock, TickTime due, int64_t next)
{
    const double rate = clock.rate();
    std::optional<double> chained;
    if (last_ && due - last_->due <= kReach && last_->due - due <= kReach)
        chained = last_->frame + std::chrono::duration<double>(due - last_->due).count() * rate;
    const std::optional<double> fresh = clock.frameAt(due + latency_);
    double frame;
    if (fresh && *fresh >= static_cast<double>(next)) {
        frame = *fresh;
        if (chained && std::abs(*fresh - *chained) <= std::chrono::duration<double>(kSlack).count() * rate) {
            const double bend = kBend * std::abs(*chained - last_->frame);
            frame = std::clamp(*fresh, *chained - bend, *chained + bend);
        }
    } else {
        // Late: as soon as it can, unless the chain of a late note before it comes later.
        frame = chained ? std::max(*chained, static_cast<double>(next)) : static_cast<double>(next);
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
