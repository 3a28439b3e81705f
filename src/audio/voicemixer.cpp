/*
 * Mixes voices into each buffer on the audio thread. mix first carries out the orders given so
 * far, placing each play or halt on a stream frame. It then sums every sounding voice, part by
 * part, into a 32-bit buffer that it clamps to 16 bits, and finally counts the buffer on the
 * stream clock. Each voice's start and end are published through atomics for the owner's thread.
 */
#include "audio/voicemixer.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

static_assert(std::atomic<int64_t>::is_always_lock_free, "the audio thread publishes 64-bit counts without a lock");

// mostAhead becomes frames at the opened rate: 500 ms at 44100 gives 22050.
VoiceMixer::VoiceMixer(double rate, std::chrono::milliseconds latency, std::chrono::milliseconds mostAhead)
    : clock_(rate), placement_(latency),
      mostAhead_(static_cast<int64_t>(std::chrono::duration<double>(mostAhead).count() * rate))
{
    for (auto& end : endsAt_)
        end.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
    for (auto& start : startsAt_)
        start.store(0, std::memory_order_relaxed);
}

// Halted at or before its start, it ends where it starts and never sounds. Otherwise, with start
// 1000, 500 frames and stop 1100, it ends at min(1500, 1232) = 1232.
int64_t VoiceMixer::Voice::end() const
{
    if (stop <= start)
        return start;
    if (stop >= start + frames)
        return start + frames;
    return std::min(start + frames, stop + kFadeFrames);
}

int64_t VoiceMixer::frameOf(const Order& order, int64_t next, TickTime at)
{
    // A chosen frame is clamped to `next`, since frames before it are already mixed.
    if (order.frame >= 0)
        return std::max(order.frame, next);
    switch (order.at) {
    case Order::At::Soon:
        break;
    case Order::At::Press:
        // Records the press at this buffer's first frame, then falls through to play at `next`.
        placement_.pressed(order.tick.chain, next);
        break;
    case Order::At::Tick:
        return order.kind == Order::Kind::Play ? placement_.start(clock_, order.tick, next, at, mostAhead_)
                                               : placement_.halt(clock_, order.tick, next, at, mostAhead_);
    }
    return next;
}

void VoiceMixer::stopAt(int voice, int64_t frame)
{
    Voice& v = voices_[static_cast<size_t>(voice)];
    // A halt can only move the stop earlier; a voice that is off is left alone.
    if (!v.on || frame >= v.stop)
        return;
    v.stop = frame;
    endsAt_[static_cast<size_t>(voice)].store(v.end(), std::memory_order_release);
}

void VoiceMixer::carryOut(int64_t next, TickTime at)
{
    orders_.drain([&](const Order& order) {
        if (order.kind == Order::Kind::Halt) {
            stopAt(order.voice, frameOf(order, next, at));
            return;
        }
        Voice& v = voices_[order.voice];
        // A play replaces whatever the voice held; a play of zero frames leaves it off.
        v = Voice{order.samples, frameOf(order, next, at), order.frames, std::numeric_limits<int64_t>::max(), order.frames > 0};
        startsAt_[order.voice].store(v.start, std::memory_order_release);
        endsAt_[order.voice].store(v.end(), std::memory_order_release);
        if (order.stops >= 0 && order.stops != order.voice)
            stopAt(order.stops, v.start);
    });
}

void VoiceMixer::addVoices(int64_t first, int count)
{
    const int64_t end = first + count;
    for (Voice& v : voices_) {
        if (!v.on)
            continue;
        const int64_t last = v.end();
        const int64_t from = std::max(first, v.start);
        const int64_t to = std::min(end, last);
        if (from >= to) {
            // Still before its start it stays on; past its end it turns off.
            v.on = last > end; // a voice mixed to its end is done
            continue;
        }
        const int16_t* in = v.samples + (from - v.start) * kChannels;
        int32_t* out = sum_.data() + (from - first) * kChannels;
        // At full level up to the halt's frame, then fading to nothing over kFadeFrames.
        const int64_t full = std::clamp(v.stop, from, to) - from;
        for (int64_t i = 0; i < full * kChannels; ++i)
            out[i] += in[i];
        for (int64_t f = from + full; f < to; ++f) {
            // Gain runs from kFadeFrames at the halt's frame down to 1 at its last faded frame.
            const auto gain = static_cast<int32_t>(v.stop + kFadeFrames - f);
            for (int64_t c = (f - from) * kChannels; c < (f - from + 1) * kChannels; ++c)
                out[c] += in[c] * gain / kFadeFrames;
        }
        v.on = to < last;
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
    // Counted only after mixing, so the next buffer begins at first + frames.
    clock_.mixed(frames, at);
}

} // namespace quorvel
