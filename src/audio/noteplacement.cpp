#include "audio/noteplacement.h"

#include "audio/streamclock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
constexpr auto placedEarlier = [](const auto& a, const auto& b) { return a.serial < b.serial; };
} // namespace

NotePlacement::Placed* NotePlacement::latestOf(TickTime chain)
{
    for (Placed& p : chains_)
        if (p.serial != 0 && p.tick.chain == chain)
            return &p;
    return nullptr;
}

NotePlacement::Placed& NotePlacement::freshPlace()
{
    return *std::min_element(chains_.begin(), chains_.end(), placedEarlier);
}

const NotePlacement::Placed* NotePlacement::last() const
{
    const auto latest = std::max_element(chains_.begin(), chains_.end(), placedEarlier);
    return latest->serial != 0 ? &*latest : nullptr;
}

double NotePlacement::frameFor(const StreamClock& clock, TickNote tick, int64_t next, TickTime now)
{
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double rate = clock.nominalRate();
    const auto stream = static_cast<double>(next);
    Placed* chain = latestOf(tick.chain);
    double frame;
    if (chain && tick.due == chain->tick.due) {
        frame = chain->frame >= stream - seconds(kTogether) * rate ? chain->frame : stream;
    } else if (chain) {
        // Never moved to the clock's answer: the clock follows the device's stalls and its jitter,
        // and that must not reach the gaps between strings.
        frame = std::max(chain->frame + seconds(tick.due - chain->tick.due) * rate, stream);
    } else {
        const std::optional<double> own = clock.expects(now) ? clock.frameAt(tick.due + latency_) : std::nullopt;
        // No clock to tell where its moment is: as far ahead of the buffer mixed now as the moment
        // is ahead of now, so that the strings after it still find their places ahead of the
        // stream; at once when it has passed.
        frame = std::max(own.value_or(stream + std::max(0.0, seconds(tick.due + latency_ - now)) * rate), stream);
        if (const Placed* before = last(); before && tick.due > before->tick.due)
            frame = std::max(frame, before->frame);
        chain = &freshPlace();
    }
    *chain = Placed{tick, frame, ++placed_};
    return frame;
}

int64_t NotePlacement::start(const StreamClock& clock, TickNote tick, int64_t next, TickTime now, int64_t mostLead)
{
    const double at = frameFor(clock, tick, next, now);
    return at < static_cast<double>(next) ? std::llround(at) : next + lead(at, next, mostLead);
}

int64_t NotePlacement::lead(std::optional<double> at, int64_t next, int64_t mostLead)
{
    return at ? std::clamp<int64_t>(std::llround(*at) - next, 0, mostLead) : 0;
}

} // namespace quorvel
