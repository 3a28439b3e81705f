#include "app/mainwindow.h"
#include "fretboard/fretboard.h"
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

// The started program on real timers and the real mixer, playing through SDL's disk driver into a
// file: a few strums of start-up's C major, then a progression of that chord playing its beats.
// Nothing here is timed: each press waits for the notes before it to have sounded, and the notes
// are looked for in the stream as it was mixed however late the program's timers and threads came.
struct Session {
    std::vector<float> recording; // from the mixer's frame 0
    int rate = 0;
    // Frames the mixer had come to by the time of each press, a buffer or two on: its halts of the
    // notes before it come a latency later, and its strum's first string 200 ms after that.
    std::vector<int64_t> strumHalts;
    int64_t playHalt = 0;
    int beatMs = 0;
    std::array<std::vector<float>, 6> strings; // the notes strings 1 to 6 strike, as mixed
    std::vector<float> chord;                  // all six struck at once
};

// The started program in a window of its own, on real timers and the real mixer, playing through
// SDL's disk driver into a file: start-up's loaders have run, their notes are decoded, and the
// stream clock has found the device's rate, as by the time a user strums.
struct OnDisk {
    QTemporaryDir dir;
    std::string raw = (fs::path(dir.path().toStdString()) / "mixed.raw").string();
    test::MixedStream stream{1};
    test::ScopedEnv disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
    SdlAudio* audio = nullptr;
    Platform platform;
    std::unique_ptr<MainWindow> window;
    std::array<std::vector<float>, 6> strings; // the notes strings 1 to 6 strike from bank 1, as mixed

    const VoiceMixer& mixer() const { return audio->device()->mixer(); }
    // The stream the driver wrote, from the mixer's frame 0, once the window and its sound went.
    std::vector<float> close()
    {
        window.reset();
        platform.audio.reset();
        return stream.monoWritten(raw);
    }
};

void open(OnDisk& on)
{
    const fs::path program = test::builtProgramDir();
    ASSERT_TRUE(fs::exists(program / "notes_effects" / "clean" / "x.mp3")) << "the sound sets are not built";
    auto sdl = std::make_unique<SdlAudio>();
    ASSERT_EQ(sdl->driver(), "disk");
    ASSERT_TRUE(on.stream.attach(*sdl)) << "no device opened";
    on.audio = sdl.get();
    on.platform = test::testPlatform(program, std::move(sdl), std::make_unique<QtTimerFactory>());
    on.window = std::make_unique<MainWindow>(on.platform);
    on.window->load(); // "clean", C major, and the start-up loaders 100 ms on
    SoundEngine& sound = on.window->sound();
    ASSERT_TRUE(runUntil([&] {
        return !sound.tmrLoadchord().enabled() && !on.audio->decoding() && on.mixer().frames() > SoundDevice::kRate;
    }));
    for (int s = 1; s <= kStrings; ++s)
        on.strings[static_cast<size_t>(s - 1)] = test::decodeNote(sound.bankPlayer(SoundEngine::kBank1, s)->loadpath());
}

void record(Session& out)
{
    OnDisk on;
    ASSERT_NO_FATAL_FAILURE(open(on));
    SdlAudio& audio = *on.audio;
    const VoiceMixer& mixer = on.mixer();
    const auto halted = [&mixer] { return mixer.frames() + 2 * SdlAudio::kBufferFrames; };
    auto& script = static_cast<ScriptedDialogRunner&>(*on.platform.dialogs);
    MainWindow& w = *on.window;
    SoundEngine& sound = w.sound();
    out.strings = on.strings;
    const auto strummed = [&sound] {
        for (int s = 1; s <= kStrings; ++s)
            if (sound.tmrPlay(s).enabled())
                return false;
        return true;
    };
    for (int k = 0; k < kStrums; ++k) {
        sound.cmdStrum()->click();
        out.strumHalts.push_back(halted());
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
    const int64_t pressedAt = mixer.frames();
    w.findChild<QPushButton*>("cmdPlay")->click();
    out.playHalt = halted();
    // Each beat's strings start together: a beat is a start of its own.
    std::set<int64_t> beatStarts;
    ASSERT_TRUE(runUntil([&] {
        for (int64_t f : audio.soundingStarts())
            if (f >= pressedAt)
                beatStarts.insert(f);
        return beatStarts.size() >= static_cast<size_t>(kBeats);
    }));
    ASSERT_TRUE(runUntil(mixedBeyondTheLatestNote(audio, 0.1)));
    out.rate = on.stream.rate();
    out.recording = on.close();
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
    // before.
    static std::vector<std::vector<int64_t>> strums()
    {
        const Session& s = *session_;
        std::vector<float> left = s.recording;
        std::vector<const std::vector<float>*> notes;
        for (const auto& note : s.strings)
            notes.push_back(&note);
        std::vector<std::vector<int64_t>> found;
        for (size_t k = 0; k < s.strumHalts.size(); ++k) {
            const int64_t until = k + 1 < s.strumHalts.size() ? s.strumHalts[k + 1] : s.playHalt;
            found.push_back(test::findNotesInTurn(left, s.rate, notes, s.strumHalts[k], until));
        }
        return found;
    }

    static inline std::unique_ptr<Session> session_;
};

// Every strum sounds its six strings from string 1 on, each after the one before, no two together.
TEST_F(MixedStream, EveryStrumSoundsItsSixStringsInOrder)
{
    const std::vector<std::vector<int64_t>> found = strums();
    ASSERT_EQ(found.size(), static_cast<size_t>(kStrums));
    for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_EQ(found[k].size(), 6u) << "strum " << k + 1 << ": strings after the last found are missing";
        for (size_t s = 1; s < found[k].size(); ++s)
            EXPECT_GT(found[k][s] - found[k][s - 1], 0.03 * session_->rate)
                << "strum " << k + 1 << ": strings " << s << " and " << s + 1 << " came together";
    }
}

TEST_F(MixedStream, ProgressionBeatsSoundOneAfterAnother)
{
    const Session& s = *session_;
    std::vector<float> left = s.recording;
    const std::vector<const std::vector<float>*> beats(kBeats, &s.chord);
    const std::vector<int64_t> found = test::findNotesInTurn(left, s.rate, beats, s.playHalt, static_cast<int64_t>(left.size()));
    EXPECT_EQ(found.size(), static_cast<size_t>(kBeats));
    for (size_t b = 1; b < found.size(); ++b)
        EXPECT_GT(found[b] - found[b - 1], 0.5 * s.beatMs / 1000 * s.rate) << "beats " << b << " and " << b + 1;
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

// The started program on real timers, into SDL's disk driver's file, as a listener hears it: a
// second press 30 ms after string 2 of a strum, a note changed on the neck, and a mute click. The
// program's own moments (the press's, the ticks' due times) tell where each halt belongs; nothing
// is timed against the wall clock.
TEST(HeardHalts, ASecondPressAndANeckChangeHaltWhereTheTimersSayAndFadeOut)
{
    const double perMs = SoundDevice::kRate / 1000.0;
    constexpr int kFade = VoiceMixer::kFadeFrames;
    OnDisk on;
    ASSERT_NO_FATAL_FAILURE(open(on));
    SdlAudio& audio = *on.audio;
    const VoiceMixer& mixer = on.mixer();
    SoundEngine& sound = on.window->sound();
    const std::array<std::vector<float>, 6>& strings = on.strings;
    // The second press: string 1 and 2's frames, and the press's frame as the ticks give it.
    int64_t one = 0, two = 0, pressed = 0;
    // Pressed again 30 ms after string 2's tick; where the machine was too slow for that, once
    // string 3 has sounded, another try after the strums ring out.
    for (int tries = 0; tries < 5 && pressed == 0; ++tries) {
        sound.cmdStrum()->click();
        ASSERT_TRUE(runUntil([&] { return sound.tmrPlay(3).enabled(); }));
        const TickTime due = sound.tmrPlay(2).dueTime();
        ASSERT_TRUE(runUntil([&] { return Clock::now() >= due + std::chrono::milliseconds(30); }));
        if (sound.tmrPlay(3).enabled()) {
            const std::vector<int64_t> starts = audio.soundingStarts();
            const TickTime press = sound.moment();
            sound.cmdStrum()->click();
            ASSERT_GE(starts.size(), 2u);
            one = starts[starts.size() - 2];
            two = starts.back();
            pressed = two + std::llround(std::chrono::duration<double, std::milli>(press - due).count() * perMs);
        }
        ASSERT_TRUE(runUntil([&] { return !sound.tmrPlay(6).enabled() && !sound.tmrPlay(1).enabled(); }));
        // Every note rung out.
        const int64_t rungOut = audio.soundingStarts().back() + 5 * SoundDevice::kRate / 2;
        ASSERT_TRUE(runUntil([&] { return mixer.frames() > rungOut; }));
    }
    ASSERT_NE(pressed, 0) << "the machine never pressed between strings 2 and 3";

    // d5 and then d7 on the neck: d5 rings 150 ms into d7, then fades out; a mute click after.
    const std::vector<float> fifth = test::decodeNote(sound.notePath("3_5.mp3"));
    const std::vector<float> seventh = test::decodeNote(sound.notePath("3_7.mp3"));
    Fretboard& neck = on.window->fretboard();
    neck.neckchange("d5");
    ASSERT_TRUE(runUntil(mixedBeyondTheLatestNote(audio, 0.4)));
    const int64_t older = audio.soundingStarts().back();
    neck.neckchange("d7");
    ASSERT_TRUE(runUntil([&] {
        const std::vector<int64_t> starts = audio.soundingStarts();
        return !starts.empty() && starts.back() > older; // its note was decoded first
    }));
    const int64_t newer = audio.soundingStarts().back();
    ASSERT_TRUE(runUntil(mixedBeyondTheLatestNote(audio, 0.4)));
    neck.muteclick(3);
    ASSERT_TRUE(runUntil([&] { return !sound.tmrStopstring(3).enabled(); }));
    ASSERT_TRUE(runUntil([&] { return mixer.frames() > newer + 2 * SoundDevice::kRate; }));
    const std::vector<float> heard = on.close();
    ASSERT_FALSE(heard.empty()) << "the driver's file does not hold the stream";

    // Strings 1 and 2 sound whole up to the press's frame, fade out, and string 3 comes 60 ms
    // after string 2, after a silence.
    const std::vector<test::Sounding> cut{{&strings[0], one}, {&strings[1], two}};
    const int64_t three = two + std::llround(60 * perMs);
    // Found where the fade has moved the notes by more than a trace, a frame or a few after the
    // halt's frame where they pass zero then.
    const int64_t stopped = test::whereTheyStop(heard, cut, two, three, 1e-4f);
    EXPECT_GE(stopped, pressed - 2) << "strings 1 and 2 stop " << static_cast<double>(stopped - pressed) / perMs << " ms off the press";
    EXPECT_LE(stopped, pressed + 6) << "strings 1 and 2 stop " << static_cast<double>(stopped - pressed) / perMs << " ms off the press";
    EXPECT_LE(test::stepBeyondTheFade(heard, cut, {}, pressed, kFade), 1e-3f) << "the halt clicks";
    // The fade's last frames of a quiet note are below the floor of silence already.
    const int64_t silence = test::silenceBefore(heard, three);
    EXPECT_GE(silence, three - pressed - kFade - 2) << "the silence before string 3";
    EXPECT_LE(silence, three - pressed) << "the silence before string 3";
    EXPECT_GT(test::findNote(heard, SoundDevice::kRate, strings[2], static_cast<double>(three - 2), static_cast<double>(three + 3)).match, 0.9)
        << "string 3 is not where the chain puts it";

    // The older d5 sounds whole beside d7 for 150 ms from d7's start, then fades out. The stop
    // timer's tick, handled a little late, finds that frame passed by its lateness and up to a
    // buffer: a busy machine makes it later.
    const std::vector<test::Sounding> both{{&fifth, older}, {&seventh, newer}};
    const int64_t halted = test::whereTheyStop(heard, both, newer, newer + SoundDevice::kRate, 1e-4f);
    EXPECT_GE(halted - newer, std::llround(150 * perMs)) << "the older note was cut before 150 ms";
    EXPECT_LE(halted - newer, std::llround(250 * perMs)) << "the older note rang on";
    EXPECT_LE(test::stepBeyondTheFade(heard, {{&fifth, older}}, {{&seventh, newer}}, halted, kFade), 1e-3f)
        << "the stop timer's halt clicks";
    // The mute click's stop timer then halts d7, which fades out as well.
    const int64_t muted = test::whereTheyStop(heard, {{&seventh, newer}}, halted + kFade + 1, newer + 2 * SoundDevice::kRate, 1e-4f);
    ASSERT_LT(muted, newer + 2 * SoundDevice::kRate) << "the mute click halted nothing";
    EXPECT_LE(test::stepBeyondTheFade(heard, {{&seventh, newer}}, {}, muted, kFade), 1e-3f) << "the mute click's halt clicks";
}

} // namespace
} // namespace quorvel
