#pragma once
#include "audio/lockfreering.h"
#include "audio/noteplacement.h"
#include "audio/streamclock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace quorvel {

// The voices the audio callback adds into each buffer: every voice is a view into a decoded note
// the owner keeps alive and the stream frame at which it starts, so a note starts inside a buffer
// at its exact frame.
//
// Two threads share it. The owner's thread gives orders through a lock-free ring and reads what it
// needs back from atomics; the audio thread takes the orders at the start of each buffer and mixes.
// Everything lives in the object, made before the device runs: mixing allocates, frees, locks and
// logs nothing, and makes no system call.
//
// A tick's note carries its due time and its chain's, and the audio thread finds its frame on its
// own stream clock, so the clock's state never crosses threads.
class VoiceMixer {
public:
    static constexpr int kChannels = 2; // interleaved signed 16-bit stereo
    // Voices at once: far more than the progressions ever ring together.
    static constexpr int kVoices = 256;
    // Orders the audio thread has not taken yet: far more than one buffer's time of plays.
    static constexpr size_t kOrders = 1024;

    // A halt does not step a sounding note to zero, which clicks: the note fades out over this
    // many frames from the halt's frame on (3 ms at 44.1 kHz). Shorter, and the cut of a loud low
    // string is still heard as a click; longer, and the silence a second press leaves between two
    // strings of a strum (20 ms at its shortest) fills with the fading note.
    static constexpr int kFadeFrames = 132;

    struct Order {
        enum class Kind : uint8_t {
            Play, // `frames` frames at `samples` on `voice`
            Halt, // `voice`, from its frame on
        };
        // Where the order takes effect.
        enum class At : uint8_t {
            Soon,  // the first frame of the buffer that takes it
            Tick,  // the frame `tick` maps to, as a tick's note is placed
            Press, // soon, and a tick of the chain `tick` names (the click's stop timer) counts from there
        };
        Kind kind = Kind::Halt;
        At at = At::Soon;
        uint16_t voice = 0;
        const int16_t* samples = nullptr;
        int64_t frames = 0;
        TickNote tick{};
        // A play: the voice whose note stops where this one starts (a player's play that restarts
        // its note takes a fresh voice, so that the note before still fades out); -1 for none.
        int32_t stops = -1;
        // When not negative, the very frame to start or halt at. Only VoiceMixer's own tests give
        // it: they lay notes and halts on frames of their choosing to check the mix sample by sample.
        int64_t frame = -1;
    };

    // `latency`: from a tick's due time to its note in the stream. `mostAhead`: the furthest ahead
    // of the stream a note is ever placed.
    VoiceMixer(double rate, std::chrono::milliseconds latency, std::chrono::milliseconds mostAhead);
    VoiceMixer(const VoiceMixer&) = delete;
    VoiceMixer& operator=(const VoiceMixer&) = delete;

    // The owner's side. False, and nothing given, when the ring is full.
    bool give(const Order& order) { return orders_.push(order); }
    uint64_t pushed() const { return orders_.pushed(); }
    uint64_t taken() const { return orders_.taken(); }
    // Frames mixed so far.
    int64_t frames() const { return clock_.frames(); }
    // The frame after the last one the voice sounds of its latest play taken, a halt's fade
    // included; the end of time until the audio thread has taken the voice's first play.
    int64_t endsAt(int voice) const { return endsAt_[static_cast<size_t>(voice)].load(std::memory_order_acquire); }
    // The first frame of the voice's latest play taken.
    int64_t startsAt(int voice) const { return startsAt_[static_cast<size_t>(voice)].load(std::memory_order_acquire); }

    // The audio thread: carries out the orders given so far, then writes the next `frames` frames
    // of the stream to `out`, and notes that they were mixed at `at`.
    void mix(int16_t* out, int frames, TickTime at);
    // Where a play starts, or a halt takes effect, that is taken at `next`, the first frame of the
    // buffer being mixed at `at`.
    int64_t frameOf(const Order& order, int64_t next, TickTime at);

private:
    struct Voice {
        const int16_t* samples = nullptr;
        int64_t start = 0;
        int64_t frames = 0;
        int64_t stop = std::numeric_limits<int64_t>::max(); // its halt's frame: the fade begins there
        bool on = false;
        // The frame after its last one sounded: a note halted before it starts never sounds.
        int64_t end() const;
    };
    // Halts `voice` from `frame` on, unless it is halted sooner already.
    void stopAt(int voice, int64_t frame);
    void carryOut(int64_t next, TickTime at);
    // Adds into `sum` the part of every voice that falls in the frames [first, first + count).
    void addVoices(int64_t first, int count);

    // Frames added at a time into the sum; a longer buffer is mixed in parts.
    static constexpr int kPart = 1024;

    LockFreeRing<Order, kOrders> orders_;
    StreamClock clock_;
    NotePlacement placement_;
    const int64_t mostAhead_;
    std::array<Voice, kVoices> voices_{};
    std::array<std::atomic<int64_t>, kVoices> endsAt_;
    std::array<std::atomic<int64_t>, kVoices> startsAt_;
    std::array<int32_t, kPart * kChannels> sum_{};
};

} // namespace quorvel
