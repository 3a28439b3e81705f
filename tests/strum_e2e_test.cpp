#include "app/mainwindow.h"
#include "platform/platform.h"
#include "platform/sdlaudio.h"
#include "progression/namechorddialog.h"
#include "progression/progressionrules.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "support/audiocheck.h"
#include "support/rig.h"
#include "support/scopedenv.h"

#include <SDL_mixer.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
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
constexpr int kStrums = 4;
constexpr int kStrumEveryMs = 900;
constexpr int kBeats = 6;
constexpr int kTempo = 9; // 200 ms a beat
// How far a gap may be off, in ms of the device's clock. The disk driver's clock wanders by a
// fraction of a millisecond under load; a note started at a buffer's start instead of its frame
// is off by up to a buffer (11.6 ms), and by 1.95 ms at the least for a 60 ms gap.
constexpr double kGapSlackMs = 1.5;

// When the mixer filled each buffer: its first frame in the recording and the moment it was mixed.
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
};

// The stream against the steady clock around one frame: a straight line fitted through the fills
// of the second around it. SDL's disk driver sleeps a whole number of milliseconds per buffer
// and then some, so its clock runs a few per cent off 44100 Hz and wanders with the machine's
// load; `rate` is its own there.
struct StreamLine {
    double rate = 0; // frames per second
    Clock::time_point origin;
    double offset = 0; // seconds after origin at frame 0

    StreamLine(const MixLog& log, double around)
    {
        const size_t n = log.count.load();
        origin = log.fills[0].at;
        const auto frame = [&](size_t i) { return static_cast<double>(log.fills[i].frame); };
        const auto time = [&](size_t i) { return std::chrono::duration<double>(log.fills[i].at - origin).count(); };
        const auto near = [&](size_t i) { return std::abs(frame(i) - around) < kRate / 2.0; };
        double meanF = 0, meanT = 0, count = 0;
        for (size_t i = 0; i < n; ++i)
            if (near(i))
                meanF += frame(i), meanT += time(i), ++count;
        meanF /= count, meanT /= count;
        double sff = 0, sft = 0;
        for (size_t i = 0; i < n; ++i)
            if (near(i))
                sff += (frame(i) - meanF) * (frame(i) - meanF), sft += (frame(i) - meanF) * (time(i) - meanT);
        const double slope = sft / sff;
        rate = 1 / slope;
        offset = meanT - slope * meanF;
    }
    // Milliseconds from `from` to the moment the mixer reached `frame`.
    double msAfter(Clock::time_point from, double frame) const
    {
        const double t = offset + frame / rate - std::chrono::duration<double>(from - origin).count();
        return 1000 * t;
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

// A note as the mixer plays it, averaged over both channels.
std::vector<float> decodedByTheMixer(const std::string& path)
{
    std::vector<float> mono;
    if (Mix_Chunk* chunk = Mix_LoadWAV(path.c_str())) {
        const auto* lr = reinterpret_cast<const int16_t*>(chunk->abuf);
        for (Uint32 i = 0; i + 1 < chunk->alen / 2; i += 2)
            mono.push_back((lr[i] + lr[i + 1]) / 65536.0f);
        Mix_FreeChunk(chunk);
    }
    return mono;
}

// Where each of `notes` begins in the recording, one after another from frame `from` on and each
// at least `apart` frames after the one before, to the frame. Mixing adds samples up, so until a
// note begins the recording is exactly the sum of the notes found before it; the first frame that
// leaves that sum by more than a quiet sample is where the next note begins. (Loud chords piled
// up may clip just after they begin, which `apart` steps over.)
std::vector<int64_t> noteStarts(const std::vector<float>& mix, const std::vector<const std::vector<float>*>& notes,
                                int64_t from, int64_t apart)
{
    constexpr float kQuiet = 200.0f / 32768;
    std::vector<float> found(mix.size(), 0.0f);
    std::vector<int64_t> starts;
    size_t at = static_cast<size_t>(std::max<int64_t>(from, 0));
    for (const std::vector<float>* note : notes) {
        while (at < mix.size() && std::abs(mix[at] - found[at]) < kQuiet)
            ++at;
        if (at >= mix.size())
            break;
        // The note may begin with a few quiet samples of its own.
        size_t quiet = 0;
        while (quiet < note->size() && std::abs((*note)[quiet]) < kQuiet)
            ++quiet;
        at -= std::min(quiet, at);
        starts.push_back(static_cast<int64_t>(at));
        for (size_t i = 0; i < note->size() && at + i < mix.size(); ++i)
            found[at + i] += (*note)[i];
        at += static_cast<size_t>(apart);
    }
    return starts;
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

// The started program on real timers and the real mixer, recorded through SDL's disk driver:
// a few strums of start-up's C major, then a progression of that chord playing its beats.
struct Session {
    std::vector<float> recording;
    std::unique_ptr<MixLog> mix = std::make_unique<MixLog>();
    std::vector<Clock::time_point> strumPresses;
    Clock::time_point playPressed;
    int beatMs = 0;
    std::array<std::vector<float>, 6> strings; // the notes strings 1 to 6 strike, as mixed
    std::vector<float> chord;                  // all six struck at once
};

void record(Session& out)
{
    const fs::path program = test::builtProgramDir();
    ASSERT_TRUE(fs::exists(program / "notes_effects" / "clean" / "x.mp3")) << "the sound sets are not built";
    QTemporaryDir dir;
    const std::string raw = (fs::path(dir.path().toStdString()) / "mixed.raw").string();
    {
        test::ScopedEnv disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
        auto sdl = std::make_unique<SdlAudio>();
        ASSERT_EQ(sdl->driver(), "disk");
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
        ASSERT_EQ(std::tuple(rate, format, channels), std::tuple(kRate, AUDIO_S16SYS, 2)) << "the recording is read as such";
        Platform platform = test::testPlatform(program, std::move(sdl), std::make_unique<QtTimerFactory>());
        auto& script = static_cast<ScriptedDialogRunner&>(*platform.dialogs);
        Mix_SetPostMix(&MixLog::postMix, out.mix.get());
        {
            MainWindow w(platform);
            w.load(); // "clean", C major, and the start-up loaders 100 ms on
            // The stream clock has settled on the device's rate by the time a user strums.
            runEvents(1500);
            SoundEngine& sound = w.sound();
            for (int s = 1; s <= kStrings; ++s)
                out.strings[static_cast<size_t>(s - 1)] = decodedByTheMixer(sound.bankPlayer(SoundEngine::kBank1, s)->loadpath());
            for (int k = 0; k < kStrums; ++k) {
                out.strumPresses.push_back(Clock::now());
                sound.cmdStrum()->click();
                // The last strum rings on long enough to tell its pitches apart.
                runEvents(k + 1 < kStrums ? kStrumEveryMs : kStrumEveryMs + 500);
            }

            Progressions& prog = w.progressions();
            script.queue([&prog](QDialog&) {
                NameChordDialog& d = prog.frmNamechord();
                d.txtBeats()->setText(QString::number(kBeats));
                d.optTab()->setChecked(true);
                d.cmdSave()->click();
            });
            w.findChild<QPushButton*>("cmdAddtoP")->click();
            prog.slider1()->setValue(kTempo);
            out.beatMs = progression::beatInterval(kTempo);
            out.playPressed = Clock::now();
            w.findChild<QPushButton*>("cmdPlay")->click();
            runEvents(out.beatMs * (kBeats + 2));
        }
        platform.audio.reset(); // closing the mixer closes the recording
        Mix_SetPostMix(nullptr, nullptr);
    }
    ASSERT_GT(out.mix->count.load(), 100u);
    out.recording = readRecording(raw);
    // The recording also holds what was mixed before the log began, and the silence SDL writes
    // while the device starts: the log's frames are the recording's last ones.
    const int64_t unlogged = static_cast<int64_t>(out.recording.size()) - out.mix->frames;
    ASSERT_GE(unlogged, 0);
    for (size_t i = 0; i < out.mix->count.load(); ++i)
        out.mix->fills[i].frame += unlogged;
    const size_t longest = std::max_element(out.strings.begin(), out.strings.end(), [](const auto& a, const auto& b) {
                               return a.size() < b.size();
                           })->size();
    out.chord.assign(longest, 0.0f);
    for (const auto& note : out.strings)
        for (size_t i = 0; i < note.size(); ++i)
            out.chord[i] += note[i];
}

// The frame the mixer was at when the steady clock read `at`, between the fills around it.
double frameAt(const MixLog& log, Clock::time_point at)
{
    const size_t n = log.count.load();
    size_t k = 1;
    while (k + 1 < n && log.fills[k].at < at)
        ++k;
    const MixLog::Fill& a = log.fills[k - 1];
    const MixLog::Fill& b = log.fills[k];
    const double part = std::chrono::duration<double>(at - a.at) / (b.at - a.at);
    return static_cast<double>(a.frame) + part * static_cast<double>(b.frame - a.frame);
}

// Milliseconds from `from` to `frame`, counted in the stream at its nominal rate.
double msInStream(const Session& session, Clock::time_point from, int64_t frame)
{
    return 1000 * (static_cast<double>(frame) - frameAt(*session.mix, from)) / kRate;
}

// Whether a note found `ms` into the stream is the one due `nominal` ms after the press: up to
// 50 ms late, and a few per cent either way for the disk driver's clock.
bool roughlyAt(double ms, double nominal)
{
    return ms >= nominal * 0.95 && ms <= nominal * 1.05 + 50;
}

// The six strings of the strum pressed at `pressed`: by then the notes before it are halted.
std::vector<int64_t> strumStarts(const Session& session, Clock::time_point pressed)
{
    std::vector<const std::vector<float>*> notes;
    for (const auto& note : session.strings)
        notes.push_back(&note);
    const auto from = static_cast<int64_t>(frameAt(*session.mix, pressed)) + kRate / 10;
    return noteStarts(session.recording, notes, from, kRate * SoundEngine::kStrumStepMs / 2000);
}

double largest(const std::vector<double>& errors)
{
    double worst = 0;
    for (double e : errors)
        worst = std::max(worst, std::abs(e));
    return worst;
}

class MixedStream : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = std::make_unique<Session>();
        record(*session_);
    }
    static void TearDownTestSuite() { session_.reset(); }
    void SetUp() override
    {
        if (session_->recording.empty())
            GTEST_SKIP() << "nothing was recorded";
    }

    static inline std::unique_ptr<Session> session_;
};

// Every strum: six strings from string 1 on, each 60 ms after the one before to within
// kGapSlackMs of the stream, and string 1 the same latency after the nominal 200 ms every time.
TEST_F(MixedStream, StrumStringsLandSixtyMillisecondsApartAfterOneSteadyLatency)
{
    const Session& s = *session_;
    std::vector<double> latencies, gapErrors, nominalGapErrors;
    double rate = 0;
    for (size_t k = 0; k < s.strumPresses.size(); ++k) {
        SCOPED_TRACE("strum " + std::to_string(k + 1));
        const std::vector<int64_t> starts = strumStarts(s, s.strumPresses[k]);
        ASSERT_EQ(starts.size(), 6u);
        for (size_t i = 0; i < starts.size(); ++i) {
            const double nominal = SoundEngine::kStrumDelayMs + SoundEngine::kStrumStepMs * static_cast<double>(i);
            ASSERT_TRUE(roughlyAt(msInStream(s, s.strumPresses[k], starts[i]), nominal)) << "string " << i + 1;
        }
        const StreamLine line(*s.mix, static_cast<double>(starts[0] + starts[5]) / 2);
        rate = line.rate;
        latencies.push_back(line.msAfter(s.strumPresses[k], static_cast<double>(starts[0])) - SoundEngine::kStrumDelayMs);
        for (size_t i = 1; i < starts.size(); ++i) {
            const double frames = static_cast<double>(starts[i] - starts[i - 1]);
            gapErrors.push_back(1000 * frames / line.rate - SoundEngine::kStrumStepMs);
            nominalGapErrors.push_back(1000 * frames / kRate - SoundEngine::kStrumStepMs);
            EXPECT_NEAR(gapErrors.back(), 0, kGapSlackMs) << "strings " << i << " and " << i + 1 << ": " << frames << " frames";
        }
    }
    const auto [low, high] = std::minmax_element(latencies.begin(), latencies.end());
    std::printf("strum: disk driver at %.0f Hz; largest gap error %.2f ms (%.2f ms counted at 44100 Hz); "
                "latency %.1f to %.1f ms\n",
                rate, largest(gapErrors), largest(nominalGapErrors), *low, *high);
    EXPECT_GT(*low, 0);
    EXPECT_LT(*high, 30);
    EXPECT_LE(*high - *low, 4) << ::testing::PrintToString(latencies);
}

TEST_F(MixedStream, ProgressionBeatsKeepTheirInterval)
{
    const Session& s = *session_;
    const std::vector<const std::vector<float>*> chords(kBeats, &s.chord);
    const auto from = static_cast<int64_t>(frameAt(*s.mix, s.playPressed)) + kRate / 10;
    const std::vector<int64_t> starts = noteStarts(s.recording, chords, from, kRate * s.beatMs / 2000);
    ASSERT_EQ(starts.size(), static_cast<size_t>(kBeats));
    for (size_t b = 0; b < starts.size(); ++b)
        ASSERT_TRUE(roughlyAt(msInStream(s, s.playPressed, starts[b]), s.beatMs * static_cast<double>(b + 1))) << "beat " << b + 1;
    std::vector<double> errors;
    for (size_t b = 1; b < starts.size(); ++b) {
        const StreamLine line(*s.mix, static_cast<double>(starts[b] + starts[b - 1]) / 2);
        errors.push_back(1000 * static_cast<double>(starts[b] - starts[b - 1]) / line.rate - s.beatMs);
        EXPECT_NEAR(errors.back(), 0, kGapSlackMs) << "beats " << b << " and " << b + 1;
    }
    std::printf("beats: %d ms apart, largest error %.2f ms\n", s.beatMs, largest(errors));
}

// Once all six have sounded, C major's five strings ring in tune: C3, E3, G3, C4 and E4.
TEST_F(MixedStream, AStrumRingsInTune)
{
    const Session& s = *session_;
    const std::vector<int64_t> onsets = strumStarts(s, s.strumPresses.back());
    ASSERT_EQ(onsets.size(), 6u);
    const size_t from = static_cast<size_t>(onsets[5] + kRate / 50);
    const size_t count = static_cast<size_t>(kRate * 8 / 10);
    ASSERT_LE(from + count, s.recording.size());
    const std::array<double, 5> pitches{130.81, 164.81, 196.00, 261.63, 329.63};
    for (size_t i = 0; i < pitches.size(); ++i) {
        SCOPED_TRACE("string " + std::to_string(i + 2));
        const double hz = pitches[i];
        double peak = 0, peakHz = 0;
        for (double f = hz * 0.97; f < hz * 1.03; f += 0.1)
            if (const double p = power(s.recording, from, count, f); p > peak) {
                peak = p;
                peakHz = f;
            }
        EXPECT_NEAR(test::centsBetween(peakHz, hz), 0, 10) << peakHz << " Hz";
        const double semitone = std::pow(2.0, 1.0 / 12);
        EXPECT_GT(peak, 20 * power(s.recording, from, count, hz / semitone));
        EXPECT_GT(peak, 20 * power(s.recording, from, count, hz * semitone));
    }
}

} // namespace
} // namespace quorvel
