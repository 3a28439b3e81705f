#include "app/mainwindow.h"
#include "platform/platform.h"
#include "audio/sdlaudio.h"
#include "audio/sounddevice.h"
#include "progression/namechorddialog.h"
#include "progression/progressionrules.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "support/audiocheck.h"
#include "support/mixedstream.h"
#include "support/rig.h"
#include "support/scopedenv.h"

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
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStrums = 4;
constexpr int kBeats = 6;
constexpr int kTempo = 9; // 200 ms a beat

// Power of one frequency over a Hann-windowed stretch.
double power(const std::vector<float>& x, int rate, size_t from, size_t count, double hz)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1));
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += w * x[from + i] * std::cos(phase);
        im += w * x[from + i] * std::sin(phase);
    }
    return re * re + im * im;
}

// Runs the event loop until `done` holds: the program's timers fire as they come, however late a
// busy machine makes them. The deadline only guards against a hang.
bool runUntil(const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        // Not QTest::qWait: it naps 10 ms between event rounds, which would make the timers late.
        QEventLoop loop;
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The stream frame the mixer has mixed `seconds` beyond the latest note its voices sound.
std::function<bool()> mixedBeyondTheLatestNote(SdlAudio& audio, double seconds)
{
    return [&audio, seconds] {
        const std::vector<int64_t> starts = audio.soundingStarts();
        return !starts.empty()
               && audio.device()->mixer().frames() > starts.back() + static_cast<int64_t>(seconds * SoundDevice::kRate);
    };
}

// The started program on real timers and the real mixer, playing through SDL's disk driver with
// the mixer's output recorded: a few strums of start-up's C major, then a progression of that
// chord playing its beats. Where each press was in the stream is read off the buffers mixed
// around it. Nothing here is timed: each press waits for the notes before it to have sounded.
struct Session {
    std::vector<float> recording;
    int rate = 0;
    std::vector<double> strumPresses; // frames of the stream
    double playPressed = 0;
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
    test::MixedStream stream(30);
    std::vector<Clock::time_point> strumPresses;
    Clock::time_point playPressed;
    {
        test::ScopedEnv disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
        auto sdl = std::make_unique<SdlAudio>();
        ASSERT_EQ(sdl->driver(), "disk");
        ASSERT_TRUE(stream.attach(*sdl)) << "no device opened";
        SdlAudio& audio = *sdl;
        Platform platform = test::testPlatform(program, std::move(sdl), std::make_unique<QtTimerFactory>());
        auto& script = static_cast<ScriptedDialogRunner&>(*platform.dialogs);
        {
            MainWindow w(platform);
            w.load(); // "clean", C major, and the start-up loaders 100 ms on
            SoundEngine& sound = w.sound();
            // The loaders have run, their notes are decoded, and the stream clock has found the
            // device's rate, as by the time a user strums.
            ASSERT_TRUE(runUntil([&] {
                return !sound.tmrLoadchord().enabled() && !audio.decoding() && stream.span().seconds > 1;
            }));
            for (int s = 1; s <= kStrings; ++s)
                out.strings[static_cast<size_t>(s - 1)] = test::decodeNote(sound.bankPlayer(SoundEngine::kBank1, s)->loadpath());
            const auto strummed = [&sound] {
                for (int s = 1; s <= kStrings; ++s)
                    if (sound.tmrPlay(s).enabled())
                        return false;
                return true;
            };
            for (int k = 0; k < kStrums; ++k) {
                strumPresses.push_back(Clock::now());
                sound.cmdStrum()->click();
                // Every string has sounded a while; the last strum rings on long enough to tell
                // its pitches apart.
                ASSERT_TRUE(runUntil(strummed));
                ASSERT_TRUE(runUntil(mixedBeyondTheLatestNote(audio, k + 1 < kStrums ? 0.3 : 0.9)));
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
            playPressed = Clock::now();
            const int64_t pressedAt = audio.device()->mixer().frames();
            w.findChild<QPushButton*>("cmdPlay")->click();
            // Each beat's strings start together: a beat is a start of its own.
            std::set<int64_t> beatStarts;
            ASSERT_TRUE(runUntil([&] {
                for (int64_t f : audio.soundingStarts())
                    if (f >= pressedAt)
                        beatStarts.insert(f);
                return beatStarts.size() >= static_cast<size_t>(kBeats);
            }));
            ASSERT_TRUE(runUntil(mixedBeyondTheLatestNote(audio, 0.1)));
        }
        platform.audio.reset();
    }
    out.rate = stream.rate();
    out.recording = stream.mono();
    for (Clock::time_point press : strumPresses)
        out.strumPresses.push_back(stream.at(press).frame);
    out.playPressed = stream.at(playPressed).frame;
    std::vector<std::vector<float>> six(out.strings.begin(), out.strings.end());
    out.chord = test::addNotes(six);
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

    // The strums' strings, strum by strum, in the order they are found: each strum halts the one
    // before, and its first string comes a good while after its press.
    static std::vector<std::vector<int64_t>> strums()
    {
        const Session& s = *session_;
        std::vector<float> left = s.recording;
        std::vector<std::vector<int64_t>> found;
        for (size_t k = 0; k < s.strumPresses.size(); ++k) {
            test::NoteRun run;
            for (const auto& note : s.strings)
                run.notes.push_back(&note);
            run.from = s.strumPresses[k] + 0.1 * s.rate;
            run.to = s.strumPresses[k] + 0.7 * s.rate;
            run.earliest = 0.02 * s.rate;
            run.latest = 0.3 * s.rate;
            run.until = k + 1 < s.strumPresses.size() ? static_cast<int64_t>(s.strumPresses[k + 1] + 0.1 * s.rate)
                                                      : static_cast<int64_t>(left.size());
            found.push_back(test::findNotes(left, s.rate, run));
        }
        return found;
    }

    static inline std::unique_ptr<Session> session_;
};

// Every strum sounds its six strings from string 1 on, each after the one before.
TEST_F(MixedStream, EveryStrumSoundsItsSixStringsInOrder)
{
    const std::vector<std::vector<int64_t>> found = strums();
    ASSERT_EQ(found.size(), static_cast<size_t>(kStrums));
    for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_EQ(found[k].size(), 6u) << "strum " << k + 1 << ": strings after the last found are missing";
        EXPECT_TRUE(std::is_sorted(found[k].begin(), found[k].end())) << "strum " << k + 1;
    }
}

TEST_F(MixedStream, ProgressionBeatsSoundOneAfterAnother)
{
    const Session& s = *session_;
    std::vector<float> left = s.recording;
    test::NoteRun run;
    run.notes.assign(kBeats, &s.chord);
    run.from = s.playPressed + 0.05 * s.rate;
    run.to = s.playPressed + 3.0 * s.beatMs / 1000 * s.rate;
    run.earliest = 0.5 * s.beatMs / 1000 * s.rate;
    run.latest = 2.0 * s.beatMs / 1000 * s.rate;
    run.until = static_cast<int64_t>(left.size());
    EXPECT_EQ(test::findNotes(left, s.rate, run).size(), static_cast<size_t>(kBeats));
}

// Once all six have sounded, C major's five strings ring in tune: C3, E3, G3, C4 and E4.
TEST_F(MixedStream, AStrumRingsInTune)
{
    const Session& s = *session_;
    const std::vector<int64_t> onsets = strums().back();
    ASSERT_EQ(onsets.size(), 6u);
    const size_t from = static_cast<size_t>(onsets[5] + s.rate / 50);
    const size_t count = static_cast<size_t>(s.rate * 8 / 10);
    ASSERT_LE(from + count, s.recording.size());
    const std::array<double, 5> pitches{130.81, 164.81, 196.00, 261.63, 329.63};
    for (size_t i = 0; i < pitches.size(); ++i) {
        SCOPED_TRACE("string " + std::to_string(i + 2));
        const double hz = pitches[i];
        double peak = 0, peakHz = 0;
        for (double f = hz * 0.97; f < hz * 1.03; f += 0.1)
            if (const double p = power(s.recording, s.rate, from, count, f); p > peak) {
                peak = p;
                peakHz = f;
            }
        EXPECT_NEAR(test::centsBetween(peakHz, hz), 0, 10) << peakHz << " Hz";
        const double semitone = std::pow(2.0, 1.0 / 12);
        EXPECT_GT(peak, 20 * power(s.recording, s.rate, from, count, hz / semitone));
        EXPECT_GT(peak, 20 * power(s.recording, s.rate, from, count, hz * semitone));
    }
}

} // namespace
} // namespace quorvel
