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

    struct Order {
        enum class Kind : uint8_t {
            Play, // `frames` frames at `samples` on `voice`
            Halt, // `voice`
        };
        Kind kind = Kind::Halt;
        uint16_t voice = 0;
        const int16_t* samples = nullptr;
        int64_t frames = 0;
        bool timed = false; // a tick's note, placed from `tick`; otherwise as soon as it can
        TickNote tick{};
        int64_t frame = -1; // when not negative, the very frame to start at (tests)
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
    // The frame after the last one of the latest play taken on `voice`; the end of time until the
    // audio thread has taken the voice's first play.
    int64_t endsAt(int voice) const { return endsAt_[static_cast<size_t>(voice)].load(std::memory_order_acquire); }

    // The audio thread: carries out the orders given so far, then writes the next `frames` frames
    // of the stream to `out`, and notes that they were mixed at `at`.
    void mix(int16_t* out, int frames, TickTime at);
    // Where a note starts that is taken at `next`, the first frame of the buffer being mixed at
    // `at`.
    int64_t startFrame(const Order& order, int64_t next, TickTime at);

private:
    struct Voice {
        const int16_t* samples = nullptr;
        int64_t start = 0;
        int64_t frames = 0;
        bool on = false;
    };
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
    std::array<int32_t, kPart * kChannels> sum_{};
};

} // namespace quorvel
