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
    void mixBuffers(int count)
    {
        for (int i = 0; i < count; ++i)
            mix(512);
    }
    // Plays `note` on `voice` from `frame` on (as soon as it can: -1), stopping the note of
    // `restarted` where it starts when that is a voice.
    void play(int voice, const std::vector<int16_t>& note, int64_t frame, int restarted = -1)
    {
        Order o;
        o.kind = Order::Kind::Play;
        o.voice = static_cast<uint16_t>(voice);
        o.samples = note.data();
        o.frames = static_cast<int64_t>(note.size() / kChannels);
        o.frame = frame;
        o.stops = restarted;
        ASSERT_TRUE(mixer.give(o));
    }
    // Halts `voice` as soon as it can, or from `frame` on.
    void halt(int voice, int64_t frame = -1)
    {
        Order o;
        o.voice = static_cast<uint16_t>(voice);
        o.frame = frame;
        ASSERT_TRUE(mixer.give(o));
    }
};

constexpr int64_t kNever = INT64_MAX;
constexpr int kFade = VoiceMixer::kFadeFrames;

// What the recording must hold: every note added at its frame, at full level up to its halt's
// frame and then fading to nothing over the fade's frames, or cut off where another play took its
// voice; clipped once.
struct Placed {
    const std::vector<int16_t>* note;
    int64_t frame;
    int64_t halted = kNever;
    int64_t cut = kNever;
};
std::vector<int16_t> expected(const std::vector<Placed>& placed, size_t samples)
{
    std::vector<int32_t> sum(samples, 0);
    for (const Placed& p : placed) {
        int64_t end = std::min<int64_t>(p.cut, p.frame + static_cast<int64_t>(p.note->size() / kChannels));
        if (p.halted != kNever)
            end = std::min(end, p.halted + kFade);
        for (int64_t f = std::max(p.frame, p.halted <= p.frame ? end : p.frame); f < end && static_cast<size_t>(f * kChannels) < samples; ++f)
            for (int c = 0; c < kChannels; ++c) {
                const int32_t in = (*p.note)[static_cast<size_t>((f - p.frame) * kChannels + c)];
                sum[static_cast<size_t>(f * kChannels + c)] += f < p.halted ? in : in * static_cast<int32_t>(p.halted + kFade - f) / kFade;
            }
    }
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum[i], INT16_MIN, INT16_MAX));
    return out;
}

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
             return std::vector<Placed>{{&a, 100}};
         }},
        {"a note across buffer ends of every size, longer than the mixer's part",
         [&](Mixing& r) {
             r.play(0, d, 500);
             for (int size : {512, 300, 1500, 7, 2048})
                 r.mix(size);
             return std::vector<Placed>{{&d, 500}};
         }},
        {"notes overlapping, one starting a buffer ahead",
         [&](Mixing& r) {
             r.play(0, b, 30);
             r.play(1, c, 40);
             r.play(2, a, 900);
             for (int i = 0; i < 6; ++i)
                 r.mix(512);
             return std::vector<Placed>{{&b, 30}, {&c, 40}, {&a, 900}};
         }},
        {"a voice replaced and one halted in mid-note, from the buffer that takes the order",
         [&](Mixing& r) {
             r.play(0, d, 10);
             r.play(1, b, 20);
             r.mix(512);
             r.mix(512);
             r.play(0, c, 1100); // taken at 1024: the first note stops there
             r.halt(1);          // and the second fades out from there
             r.mix(512);
             r.mix(512);
             return std::vector<Placed>{{&d, 10, kNever, 1024}, {&b, 20, 1024}, {&c, 1100}};
         }},
        {"halts at frames ahead, inside a buffer and across a buffer's end",
         [&](Mixing& r) {
             r.play(0, d, 10);
             r.play(1, b, 20);
             r.halt(0, 700);
             r.halt(1, 1000); // its fade runs on into the next buffer
             for (int size : {512, 500, 512, 7})
                 r.mix(size);
             return std::vector<Placed>{{&d, 10, 700}, {&b, 20, 1000}};
         }},
        {"a halt at or before a note's first frame: it never sounds",
         [&](Mixing& r) {
             r.play(0, a, 600);
             r.play(1, c, 900);
             r.halt(0, 600);
             r.halt(1, 300);
             r.play(2, b, 100);
             r.mixBuffers(4);
             return std::vector<Placed>{{&b, 100}};
         }},
        {"of two halts the sooner counts, whichever comes first",
         [&](Mixing& r) {
             r.play(0, d, 0);
             r.play(1, b, 0);
             r.halt(0, 800);
             r.halt(0, 1200);
             r.halt(1, 900);
             r.halt(1, 400);
             r.mixBuffers(5);
             return std::vector<Placed>{{&d, 0, 800}, {&b, 0, 400}};
         }},
        {"a play that restarts another voice's note: that note fades out where the new one starts",
         [&](Mixing& r) {
             r.play(0, d, 0);
             r.mix(512);
             r.play(1, b, -1, 0); // taken at 512
             r.mix(512);
             r.mix(512);
             r.halt(0, 2000); // a halt after the note ended changes nothing
             r.mix(512);
             return std::vector<Placed>{{&d, 0, 512}, {&b, 512}};
         }},
        {"every voice at once, clipped where they add up beyond the samples' range",
         [&](Mixing& r) {
             std::vector<Placed> placed;
             for (int v = 0; v < VoiceMixer::kVoices; ++v) {
                 const std::vector<int16_t>& n = v % 2 ? a : b;
                 r.play(v, n, v * 3);
                 placed.push_back({&n, v * 3});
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
             return std::vector<Placed>{{&a, 512}};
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

// A halted voice sounds on through its fade: the backend takes it for no other note until then.
TEST(VoiceMixer, AHaltedVoiceEndsWhereItsFadeEnds)
{
    const std::vector<int16_t> note = noise(3000, 6);
    auto run = std::make_unique<Mixing>();
    run->play(3, note, 100);
    run->halt(3, 900);
    run->mix(512);
    EXPECT_EQ(run->mixer.startsAt(3), 100);
    EXPECT_EQ(run->mixer.endsAt(3), 900 + kFade);
    run->halt(3, 2000);
    run->mix(512);
    EXPECT_EQ(run->mixer.endsAt(3), 900 + kFade) << "a later halt moved it";
    run->play(4, note, 2000);
    run->halt(4, 1500);
    run->mix(512);
    EXPECT_EQ(run->mixer.endsAt(4), 2000) << "halted before it starts, it ends where it would start";
}

// A halt fades a note out: a loud steady note never steps by more than its level over the fade's
// frames from one frame to the next, wherever the halt falls against the buffers.
TEST(VoiceMixer, AHaltFadesANoteOutWithoutAStep)
{
    constexpr int16_t kLevel = 20000;
    const std::vector<int16_t> loud(2 * 4000, kLevel);
    for (int64_t at : {int64_t(-1), int64_t(700), int64_t(1020), int64_t(1024)}) {
        SCOPED_TRACE(at);
        auto run = std::make_unique<Mixing>();
        run->play(0, loud, 0);
        run->mix(512);
        run->halt(0, at);
        for (int i = 0; i < 4; ++i)
            run->mix(512);
        const std::vector<int16_t>& r = run->recording;
        int largest = 0;
        for (size_t i = kChannels; i < r.size(); ++i)
            largest = std::max(largest, std::abs(r[i] - r[i - kChannels]));
        EXPECT_LE(largest, kLevel / kFade + 1);
        const int64_t from = at < 0 ? 512 : at;
        EXPECT_EQ(r[static_cast<size_t>((from - 1) * kChannels)], kLevel) << "it sounds up to the halt";
        EXPECT_EQ(r[static_cast<size_t>((from + kFade) * kChannels)], 0) << "and is silent after its fade";
    }
}

} // namespace
} // namespace quorvel
