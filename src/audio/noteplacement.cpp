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

const NotePlacement::Placed* NotePlacement::lastOfATick() const
{
    const Placed* latest = nullptr;
    for (const Placed& p : chains_)
        if (p.serial != 0 && !p.pressed && (!latest || p.serial > latest->serial))
            latest = &p;
    return latest;
}

double NotePlacement::ownFrame(const StreamClock& clock, TickNote tick, int64_t next, TickTime now) const
{
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const auto stream = static_cast<double>(next);
    const std::optional<double> own = clock.expects(now) ? clock.frameAt(tick.due + latency_) : std::nullopt;
    // No clock to tell where its moment is: as far ahead of the buffer mixed now as the moment
    // is ahead of now, so that the strings after it still find their places ahead of the
    // stream; at once when it has passed.
    return std::max(own.value_or(stream + std::max(0.0, seconds(tick.due + latency_ - now)) * clock.nominalRate()), stream);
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
        frame = ownFrame(clock, tick, next, now);
        if (const Placed* before = last(); before && tick.due > before->tick.due)
            frame = std::max(frame, before->frame);
        chain = &freshPlace();
    }
    *chain = Placed{tick, frame, ++placed_};
    return frame;
}

void NotePlacement::pressed(TickTime pressed, int64_t frame)
{
    Placed* chain = latestOf(pressed);
    if (!chain)
        chain = &freshPlace();
    *chain = Placed{TickNote::startsChain(pressed), static_cast<double>(frame), ++placed_, true};
}

int64_t NotePlacement::halt(const StreamClock& clock, TickNote tick, int64_t next, TickTime now, int64_t mostLead)
{
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double rate = clock.nominalRate();
    // Only a halt that counts from an earlier moment (a click's stop timer) follows a chain: a
    // press's halt begins none, whatever chain shares its moment.
    const Placed* from = tick.chain != tick.due ? latestOf(tick.chain) : nullptr;
    if (!from)
        if (const Placed* before = lastOfATick(); before && tick.due >= before->tick.due && tick.due - before->tick.due <= kHaltReach)
            from = before;
    const double at = from ? from->frame + seconds(tick.due - from->tick.due) * rate : ownFrame(clock, tick, next, now);
    return next + lead(at, next, mostLead);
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
