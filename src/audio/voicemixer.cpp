#include "audio/voicemixer.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

static_assert(std::atomic<int64_t>::is_always_lock_free, "the audio thread publishes 64-bit counts without a lock");

VoiceMixer::VoiceMixer(double rate, std::chrono::milliseconds latency, std::chrono::milliseconds mostAhead)
    : clock_(rate), placement_(latency),
      mostAhead_(static_cast<int64_t>(std::chrono::duration<double>(mostAhead).count() * rate))
{
    for (auto& end : endsAt_)
        end.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
}

int64_t VoiceMixer::startFrame(const Order& order, int64_t next, TickTime at)
{
    if (order.frame >= 0)
        return std::max(order.frame, next);
    if (!order.timed)
        return next;
    return placement_.start(clock_, order.tick, next, at, mostAhead_);
}

void VoiceMixer::carryOut(int64_t next, TickTime at)
{
    orders_.drain([&](const Order& order) {
        Voice& v = voices_[order.voice];
        if (order.kind == Order::Kind::Halt) {
            v.on = false;
            return;
        }
        v = Voice{order.samples, startFrame(order, next, at), order.frames, order.frames > 0};
        endsAt_[order.voice].store(v.start + v.frames, std::memory_order_release);
    });
}

void VoiceMixer::addVoices(int64_t first, int count)
{
    const int64_t end = first + count;
    for (Voice& v : voices_) {
        if (!v.on)
            continue;
        const int64_t from = std::max(first, v.start);
        const int64_t to = std::min(end, v.start + v.frames);
        if (from >= to) {
            v.on = v.start + v.frames > end; // a voice mixed to its end is done
            continue;
        }
        const int16_t* in = v.samples + (from - v.start) * kChannels;
        int32_t* out = sum_.data() + (from - first) * kChannels;
        for (int64_t i = 0; i < (to - from) * kChannels; ++i)
            out[i] += in[i];
        v.on = to < v.start + v.frames;
    }
}

void VoiceMixer::mix(int16_t* out, int frames, TickTime at)
{
    const int64_t first = clock_.frames();
    carryOut(first, at);
    for (int done = 0; done < frames;) {
        const int count = std::min(kPart, frames - done);
        std::fill_n(sum_.begin(), count * kChannels, 0);
        addVoices(first + done, count);
        for (int i = 0; i < count * kChannels; ++i)
            out[done * kChannels + i] = static_cast<int16_t>(std::clamp<int32_t>(sum_[static_cast<size_t>(i)], INT16_MIN, INT16_MAX));
        done += count;
    }
    clock_.mixed(frames, at);
}

} // namespace quorvel
