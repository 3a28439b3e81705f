#include "app/mainwindow.h"
#include "platform/platform.h"
#include "platform/sdlaudio.h"
#include "sound/soundengine.h"
#include "support/audiocheck.h"
#include "support/rig.h"
#include "support/scopedenv.h"

#include <SDL_mixer.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <tuple>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr double kTolMs = 25;

// When the mixer filled each buffer: its first frame in the recording and the moment it was mixed.
// A note started between two fills sounds from the start of the second one.
struct MixLog {
    struct Fill {
        int64_t frame;
        Clock::time_point at;
    };
    std::array<Fill, 8192> fills;
    std::atomic<size_t> count{0};
    int64_t frames = 0; // touched by the audio thread only

    static void postMix(void* self, Uint8*, int bytes)
    {
        auto* log = static_cast<MixLog*>(self);
        const size_t n = log->count.load();
        if (n < log->fills.size()) {
            log->fills[n] = {log->frames, Clock::now()};
            log->count.store(n + 1);
        }
        log->frames += bytes / 4; // 16-bit stereo
    }

    // The middle of the span in which a note starting at `frame` was asked for, in ms after `from`.
    double startedMs(int64_t frame, Clock::time_point from) const
    {
        size_t k = 1;
        while (k + 1 < count && std::llabs(fills[k + 1].frame - frame) < std::llabs(fills[k].frame - frame))
            ++k;
        const auto mid = fills[k - 1].at + (fills[k].at - fills[k - 1].at) / 2;
        return std::chrono::duration<double, std::milli>(mid - from).count();
    }
};

// Samples averaged over both channels, full scale 1.0.
std::vector<float> readRecording(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<float> mono;
    for (int16_t lr[2]; in.read(reinterpret_cast<char*>(lr), sizeof lr);)
        mono.push_back((lr[0] + lr[1]) / 65536.0f);
    return mono;
}

// Where notes start: a millisecond from which the high-frequency energy (the pluck's attack) of
// the next 3 ms rises well above everything of the 20 ms before. Looking ahead catches an attack
// that starts late in its first millisecond.
std::vector<int64_t> onsetFrames(const std::vector<float>& x)
{
    constexpr size_t block = kRate / 1000, lookBack = 20, lookAhead = 3, refractory = 30;
    std::vector<double> attack;
    for (size_t b = 1; b + block <= x.size(); b += block) {
        double e = 0;
        for (size_t i = b; i < b + block; ++i)
            e += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        attack.push_back(e);
    }
    std::vector<int64_t> onsets;
    size_t next = lookBack;
    for (size_t k = lookBack; k + lookAhead <= attack.size(); ++k) {
        if (k < next || attack[k] < 1e-4)
            continue;
        const double before = *std::max_element(attack.begin() + static_cast<long>(k - lookBack), attack.begin() + static_cast<long>(k));
        const double after = *std::max_element(attack.begin() + static_cast<long>(k), attack.begin() + static_cast<long>(k + lookAhead));
        if (after > 6 * before) {
            onsets.push_back(static_cast<int64_t>(k * block + 1));
            next = k + refractory;
        }
    }
    return onsets;
}

// Power of one frequency over a Hann-windowed stretch.
double power(const std::vector<float>& x, size_t from, size_t count, double hz)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1));
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        re += w * x[from + i] * std::cos(phase);
        im += w * x[from + i] * std::sin(phase);
    }
    return re * re + im * im;
}

void runEvents(int ms)
{
    // Not QTest::qWait: it naps 10 ms between event rounds, which would make the timers late.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One strum of the state start-up leaves (C major in bank 1, muted second voices, every string
// preset), recorded through SDL's disk driver.
struct Strum {
    std::vector<float> recording;
    std::vector<int64_t> onsets; // frames
    std::vector<double> onsetMs; // after the press
};

void recordStrum(const fs::path& program, const std::string& set, Strum& out)
{
    QTemporaryDir dir;
    const std::string raw = (fs::path(dir.path().toStdString()) / "strum.raw").string();
    auto mix = std::make_unique<MixLog>();
    Clock::time_point pressed;
    {
        test::ScopedEnv disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
        Platform platform;
        platform.programDir = program;
        platform.timers = std::make_unique<QtTimerFactory>();
        auto sdl = std::make_unique<SdlAudio>();
        ASSERT_EQ(sdl->driver(), "disk");
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
        ASSERT_EQ(std::tuple(rate, format, channels), std::tuple(kRate, AUDIO_S16SYS, 2)) << "the recording is read as such";
        platform.audio = std::move(sdl);
        platform.shell = std::make_unique<FakeShellOpener>();
        platform.messages = std::make_unique<RecordingMessageBoxes>();
        platform.dialogs = std::make_unique<ScriptedDialogRunner>();
        Mix_SetPostMix(&MixLog::postMix, mix.get());
        {
            MainWindow w(platform);
            SoundEngine& sound = w.sound();
            sound.soundset = set;
            sound.nextvoice.fill(1);
            sound.preloadBank1CMajor();
            sound.preloadSecondVoicesMuted();
            sound.setNotesources(kPreset);
            runEvents(300);
            pressed = Clock::now();
            sound.cmdStrum()->click();
            runEvents(1500);
        }
        Mix_SetPostMix(nullptr, nullptr);
    } // closing the mixer closes the recording
    ASSERT_GT(mix->count.load(), 2u);
    out.recording = readRecording(raw);
    out.onsets = onsetFrames(out.recording);
    out.onsetMs.clear();
    for (int64_t frame : out.onsets)
        out.onsetMs.push_back(mix->startedMs(frame, pressed));
}

// Six strings, 200 ms after the press and 60 ms apart. A note sounds from the mixer's next buffer
// (23 ms), so each onset is timed as the middle of the span in which it was asked for.
bool onTime(const std::vector<double>& onsetMs)
{
    if (onsetMs.size() != 6)
        return false;
    for (size_t k = 0; k < onsetMs.size(); ++k) {
        if (std::abs(onsetMs[k] - (200 + 60 * static_cast<double>(k))) > kTolMs)
            return false;
        if (k > 0 && std::abs(onsetMs[k] - onsetMs[k - 1] - 60) > kTolMs)
            return false;
    }
    return true;
}

TEST(StrumEndToEnd, DiskDriverRecordsSixStringsInOrderOnTimeAndInTune)
{
    const fs::path program = test::builtProgramDir();
    const std::string set = "clean";
    ASSERT_TRUE(fs::exists(program / "notes_effects" / set / "x.mp3")) << "the sound sets are not built";

    // The timers are real, so a load peak on the shared machine can delay a string; such a strum
    // is played again, up to three times in all.
    Strum strum;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(recordStrum(program, set, strum));
        if (onTime(strum.onsetMs))
            break;
        std::fprintf(stderr, "strum %d late or incomplete: %s\n", attempt, ::testing::PrintToString(strum.onsetMs).c_str());
    }
    const std::vector<double>& onsetMs = strum.onsetMs;
    ASSERT_EQ(onsetMs.size(), 6u) << ::testing::PrintToString(onsetMs);
    for (size_t k = 0; k < onsetMs.size(); ++k) {
        EXPECT_NEAR(onsetMs[k], 200 + 60 * static_cast<double>(k), kTolMs) << "string " << k + 1;
        if (k > 0) {
            EXPECT_NEAR(onsetMs[k] - onsetMs[k - 1], 60, kTolMs) << "strings " << k << " and " << k + 1;
        }
    }

    // Once all have sounded, C major's five strings ring in tune: C3, E3, G3, C4 and E4.
    const std::vector<float>& recording = strum.recording;
    const size_t from = static_cast<size_t>(strum.onsets[5] + kRate / 50);
    const size_t count = static_cast<size_t>(kRate * 8 / 10);
    ASSERT_LE(from + count, recording.size());
    const std::array<double, 5> pitches{130.81, 164.81, 196.00, 261.63, 329.63};
    for (size_t i = 0; i < pitches.size(); ++i) {
        SCOPED_TRACE("string " + std::to_string(i + 2));
        const double hz = pitches[i];
        double peak = 0, peakHz = 0;
        for (double f = hz * 0.97; f < hz * 1.03; f += 0.1)
            if (const double p = power(recording, from, count, f); p > peak) {
                peak = p;
                peakHz = f;
            }
        EXPECT_NEAR(test::centsBetween(peakHz, hz), 0, 10) << peakHz << " Hz";
        const double semitone = std::pow(2.0, 1.0 / 12);
        EXPECT_GT(peak, 20 * power(recording, from, count, hz / semitone));
        EXPECT_GT(peak, 20 * power(recording, from, count, hz * semitone));
    }
}

} // namespace
} // namespace quorvel
