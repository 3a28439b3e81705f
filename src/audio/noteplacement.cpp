#include "audio/noteplacement.h"

#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

double NotePlacement::frameFor(const StreamClock& clock, TickTime due, int64_t next, TickTime now)
{
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double rate = clock.nominalRate();
    const auto stream = static_cast<double>(next);
    double frame;
    if (last_ && due == last_->due) {
        if (last_->frame >= stream - seconds(kTogether) * rate)
            return last_->frame;
        frame = stream;
    } else if (last_ && due > last_->due && due - last_->due <= kChain) {
        // Never moved to the clock's answer: the clock follows the device's stalls and its jitter,
        // and that must not reach the gaps between strings.
        frame = std::max(last_->frame + seconds(due - last_->due) * rate, stream);
    } else {
        const std::optional<double> own = clock.expects(now) ? clock.frameAt(due + latency_) : std::nullopt;
        // No clock to tell where its moment is: as far ahead of the buffer mixed now as the moment
        // is ahead of now, so that the strings after it still find their places ahead of the
        // stream; at once when it has passed.
        frame = std::max(own.value_or(stream + std::max(0.0, seconds(due + latency_ - now)) * rate), stream);
        if (last_ && due > last_->due)
            frame = std::max(frame, last_->frame);
    }
    last_ = Placed{due, frame};
    return frame;
}

int64_t NotePlacement::start(const StreamClock& clock, TickTime due, int64_t next, TickTime now, int64_t mostLead)
{
    const double at = frameFor(clock, due, next, now);
    return at < static_cast<double>(next) ? std::llround(at) : next + lead(at, next, mostLead);
}

int64_t NotePlacement::lead(std::optional<double> at, int64_t next, int64_t mostLead)
{
    return at ? std::clamp<int64_t>(std::llround(*at) - next, 0, mostLead) : 0;
}

} // namespace quorvel
