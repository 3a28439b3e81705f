#include "audio/voicemixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Order = VoiceMixer::Order;
constexpr int kChannels = VoiceMixer::kChannels;

// A note of `frames` frames of noise, loud enough that several of them clip when added.
std::vector<int16_t> noise(int64_t frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int16_t> samples(static_cast<size_t>(frames * kChannels));
    for (int16_t& s : samples)
        s = static_cast<int16_t>(std::uniform_int_distribution<int>(-12000, 12000)(random));
    return samples;
}

// The mixer driven by the test: buffers of the sizes it asks for, orders given between them.
struct Mixing {
    VoiceMixer mixer{44100, std::chrono::milliseconds(60), std::chrono::milliseconds(1000)};
    std::vector<int16_t> recording;
    TickTime now{};

    void mix(int frames)
    {
        std::vector<int16_t> buffer(static_cast<size_t>(frames * kChannels), 1234); // never left as is
        mixer.mix(buffer.data(), frames, now);
        now += std::chrono::microseconds(frames * 1000000LL / 44100);
        recording.insert(recording.end(), buffer.begin(), buffer.end());
    }
    void play(int voice, const std::vector<int16_t>& note, int64_t frame)
    {
        Order o;
        o.kind = Order::Kind::Play;
        o.voice = static_cast<uint16_t>(voice);
        o.samples = note.data();
        o.frames = static_cast<int64_t>(note.size() / kChannels);
        o.frame = frame;
        ASSERT_TRUE(mixer.give(o));
    }
    void halt(int voice)
    {
        Order o;
        o.voice = static_cast<uint16_t>(voice);
        ASSERT_TRUE(mixer.give(o));
    }
};

// What the recording must hold: every note added at its frame, up to where it was cut, clipped once.
struct Placed {
    const std::vector<int16_t>* note;
    int64_t frame;
    int64_t until; // where a halt or a replacing play cut it
};
std::vector<int16_t> expected(const std::vector<Placed>& placed, size_t samples)
{
    std::vector<int32_t> sum(samples, 0);
    for (const Placed& p : placed) {
        const int64_t end = std::min<int64_t>(p.until, p.frame + static_cast<int64_t>(p.note->size() / kChannels));
        for (int64_t f = p.frame; f < end && static_cast<size_t>(f * kChannels) < samples; ++f)
            for (int c = 0; c < kChannels; ++c)
                sum[static_cast<size_t>(f * kChannels + c)] += (*p.note)[static_cast<size_t>((f - p.frame) * kChannels + c)];
    }
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum[i], INT16_MIN, INT16_MAX));
    return out;
}

constexpr int64_t kNever = INT64_MAX;

TEST(VoiceMixer, ARecordingIsTheNotesAddedAtTheirFramesSampleForSample)
{
    const std::vector<int16_t> a = noise(700, 1), b = noise(1500, 2), c = noise(300, 3), d = noise(2000, 4);
    // Each case runs in a mixer of its own; frames are the stream's.
    struct Case {
        const char* what;
        std::function<std::vector<Placed>(Mixing&)> run;
    };
    const std::vector<Case> cases{
        {"one note starting inside a buffer",
         [&](Mixing& r) {
             r.play(0, a, 100);
             r.mix(512);
             r.mix(512);
             return std::vector<Placed>{{&a, 100, kNever}};
         }},
        {"a note across buffer ends of every size, longer than the mixer's part",
         [&](Mixing& r) {
             r.play(0, d, 500);
             for (int size : {512, 300, 1500, 7, 2048})
                 r.mix(size);
             return std::vector<Placed>{{&d, 500, kNever}};
         }},
        {"notes overlapping, one starting a buffer ahead",
         [&](Mixing& r) {
             r.play(0, b, 30);
             r.play(1, c, 40);
             r.play(2, a, 900);
             for (int i = 0; i < 6; ++i)
                 r.mix(512);
             return std::vector<Placed>{{&b, 30, kNever}, {&c, 40, kNever}, {&a, 900, kNever}};
         }},
        {"a voice replaced and one halted in mid-note, from the buffer that takes the order",
         [&](Mixing& r) {
             r.play(0, d, 10);
             r.play(1, b, 20);
             r.mix(512);
             r.mix(512);
             r.play(0, c, 1100); // taken at 1024: the first note stops there
             r.halt(1);
             r.mix(512);
             r.mix(512);
             return std::vector<Placed>{{&d, 10, 1024}, {&b, 20, 1024}, {&c, 1100, kNever}};
         }},
        {"every voice at once, clipped where they add up beyond the samples' range",
         [&](Mixing& r) {
             std::vector<Placed> placed;
             for (int v = 0; v < VoiceMixer::kVoices; ++v) {
                 const std::vector<int16_t>& n = v % 2 ? a : b;
                 r.play(v, n, v * 3);
                 placed.push_back({&n, v * 3, kNever});
             }
             for (int i = 0; i < 5; ++i)
                 r.mix(512);
             return placed;
         }},
        {"a frame the stream has passed starts with the next buffer",
         [&](Mixing& r) {
             r.mix(512);
             r.play(0, a, 200);
             r.mix(512);
             r.mix(512);
             return std::vector<Placed>{{&a, 512, kNever}};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto run = std::make_unique<Mixing>();
        const std::vector<Placed> placed = k.run(*run);
        EXPECT_TRUE(run->recording == expected(placed, run->recording.size()));
    }
}

// A voice counts as sounding exactly while the mixer has not mixed its last frame: the backend
// reads this, and not the mixer's voices, to tell busystate and to reuse a voice.
TEST(VoiceMixer, AVoiceEndsAtTheFrameAfterItsLastOne)
{
    const std::vector<int16_t> note = noise(1000, 5);
    auto run = std::make_unique<Mixing>();
    EXPECT_EQ(run->mixer.endsAt(7), INT64_MAX) << "before its first play";
    run->play(7, note, 300);
    EXPECT_EQ(run->mixer.endsAt(7), INT64_MAX) << "until the mixer takes the play";
    run->mix(512);
    EXPECT_EQ(run->mixer.endsAt(7), 1300);
    run->mix(512);
    run->mix(275);
    EXPECT_EQ(run->mixer.frames(), 1299);
    const std::vector<int16_t> tail(run->recording.end() - kChannels, run->recording.end());
    EXPECT_NE(tail, std::vector<int16_t>(kChannels, 0)) << "the last frame but one sounds";
    run->mix(1);
    run->mix(100);
    EXPECT_EQ(std::vector<int16_t>(run->recording.end() - 100 * kChannels, run->recording.end()),
              std::vector<int16_t>(100 * kChannels, 0));
}

} // namespace
} // namespace quorvel
