#include "app/mainwindow.h"
#include "app/program.h"
#include "audio/notedecoder.h"
#include "platform/platform.h"
#include "audio/realtime.h"
#include "audio/sdlaudio.h"
#include "audio/sdllibrary.h"
#include "audio/sounddevice.h"
#include "sound/soundengine.h"
#include "support/audiocheck.h"
#include "support/mixedstream.h"
#include "support/realtimeallowance.h"
#include "support/rig.h"
#include "support/scopedenv.h"
#include "support/hostilefiles.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using Channel = AudioBackend::Channel;

std::string note(const std::string& file)
{
    return (builtProgramDir() / "notes_effects" / "clean" / file).string();
}

// The dummy driver plays in real time, so a two-second note sounds throughout a test. SDL's disk
// driver with no delay mixes as fast as it can: a note runs to its end within milliseconds, and
// what was mixed lands in `output`.
struct FastDiskDriver : ScopedEnv {
    explicit FastDiskDriver(const std::string& output = "/dev/null")
        : ScopedEnv{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIODELAY", "0"}, {"SDL_DISKAUDIOFILE", output.c_str()}}
    {
    }
};

// Waits for what the mixer thread does on its own; the deadline only guards against a hang.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Voices sounding once the mixer has taken every play and halt, as the backend reads them back
// from the mixer: never the mixer's own state, which only its thread touches.
int voicesSounding(SdlAudio& audio)
{
    EXPECT_TRUE(audio.waitCarriedOut());
    return static_cast<int>(audio.soundingStarts().size());
}

size_t linesNaming(const std::string& text, const std::string& path)
{
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(path) != std::string::npos ? 1 : 0;
    return count;
}

// A player with its note loaded and, once the device is open, decoded.
std::unique_ptr<NotePlayer> loaded(SdlAudio& audio, const std::string& path, Channel channel = Channel::Own)
{
    static int count = 0;
    auto player = audio.createPlayer("MediaPlayer" + std::to_string(++count), channel);
    player->setLoadpath(path);
    player->setSelfstart(false);
    audio.waitDecoded();
    return player;
}

// Runs the event loop until `condition` holds.
bool eventuallyOnTheEventLoop(const std::function<bool()>& condition)
{
    return eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

TEST(SdlAudio, OpensTheSilentDriverUnderTest)
{
    SdlAudio audio;
    EXPECT_TRUE(audio.open());
    EXPECT_EQ(audio.driver(), "dummy");
}

TEST(SdlAudio, LeavesTheTerminationSignalsToTheProgram)
{
    // SDL would catch them to queue a quit event that nothing reads: Ctrl+C and kill would not
    // end the program.
    SdlAudio audio;
    ASSERT_TRUE(audio.open());
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

TEST(SdlAudio, BackendsOneAfterAnotherEachTakeTheDriverOfTheirTime)
{
    // Each backend starts SDL's audio afresh; a failed driver falls back to the silent one for
    // that backend only.
    struct Round {
        const char* driver;   // SDL_AUDIODRIVER when the backend is made
        const char* expected; // the driver it plays on
    };
    const std::vector<Round> rounds{
        {"dummy", "dummy"}, {"disk", "disk"}, {"nosuchdriver", "dummy"}, {"disk", "disk"}, {"dummy", "dummy"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.driver);
        FastDiskDriver disk;
        ScopedEnv driver{{"SDL_AUDIODRIVER", round.driver}};
        ::testing::internal::CaptureStderr();
        SdlAudio audio;
        const std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(audio.open()) << messages;
        EXPECT_EQ(audio.driver(), round.expected);
        auto player = loaded(audio, note("1_0.mp3"));
        EXPECT_EQ(audio.cachedChunks(), 1u) << "the note does not decode";
        player->play();
        if (std::string(round.expected) == "dummy")
            EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
        else
            EXPECT_TRUE(eventually([&] { return player->busystate() != NotePlayer::kSounding; }));
    }
}

TEST(SdlAudio, ASecondBackendAtTheSameTimeOpensADeviceOfItsOwnOrStaysSilentAndLeavesTheFirstSounding)
{
    // Each backend asks SDL for a device of its own; SDL's silent and disk drivers have only one,
    // so a second one at once stays silent there, and says so once, while the first sounds on.
    SdlAudio first;
    auto ringing = loaded(first, note("1_0.mp3"));
    ringing->play();
    {
        std::vector<AudioBackend::Trouble> told;
        ::testing::internal::CaptureStderr();
        SdlAudio second;
        second.onTrouble([&told](AudioBackend::Trouble t) { told.push_back(t); });
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(second.open());
        EXPECT_NE(messages.find("already open"), std::string::npos) << messages;
        EXPECT_EQ(told, std::vector<AudioBackend::Trouble>{AudioBackend::Trouble::NoDevice});
        auto other = loaded(second, note("2_0.mp3"));
        other->play();
        EXPECT_EQ(other->busystate(), 0);
        EXPECT_EQ(other->loadpath(), note("2_0.mp3"));
        EXPECT_EQ(ringing->busystate(), NotePlayer::kSounding);
    }
    EXPECT_EQ(ringing->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(voicesSounding(first), 1);
}

// A backend held up until the test lets it go on: its device stays unopened (the state in which a
// slow sound card keeps the program at start-up), or every note waits on the decoding thread.
struct Held {
    enum What { Opening, Decoding };
    std::promise<void> gate;
    std::shared_future<void> goes = gate.get_future().share();
    std::atomic<int> decodes{0};
    bool let = false;
    SdlAudio audio;

    explicit Held(What what)
        : audio(what == Opening ? SdlAudio::Opening::Later : SdlAudio::Opening::Wait,
                what == Opening ? std::function<void()>([goes = goes] { goes.wait(); }) : nullptr,
                [this, what](const std::string&) {
                    ++decodes;
                    if (what == Decoding)
                        goes.wait();
                })
    {
        if (what == Opening)
            audio.startOpening();
    }
    void letGo()
    {
        gate.set_value();
        let = true;
    }
    ~Held()
    {
        if (!let)
            gate.set_value(); // the backend waits for its opening and decoding as it goes
    }
};

TEST(SdlNotePlayer, PlaysAskedForBeforeTheirNotesAreReadyReturnAtOnceAndSoundOnceTheyAre)
{
    for (Held::What what : {Held::Opening, Held::Decoding}) {
        SCOPED_TRACE(what == Held::Opening ? "the device still opens" : "the notes are still decoded");
        Held held(what);
        SdlAudio& audio = held.audio;
        auto click = audio.createPlayer("MediaPlayer1");
        auto tick = audio.createPlayer("mediaString1(1)", Channel::Pooled);
        auto reloaded = audio.createPlayer("MediaPlayer2");
        auto empty = audio.createPlayer("MediaPlayer3");
        auto halted = audio.createPlayer("MediaPlayer4");
        auto idle = audio.createPlayer("MediaPlayer5");
        click->setLoadpath(note("1_0.mp3"));
        tick->setLoadpath(note("2_0.mp3"));
        reloaded->setLoadpath(note("3_0.mp3"));
        reloaded->setLoadpath(note("4_0.mp3")); // only the last path counts
        halted->setLoadpath(note("5_0.mp3"));
        idle->setLoadpath(note("6_0.mp3"));
        click->halt();
        const std::vector<const NotePlayer*> all{click.get(), tick.get(), reloaded.get(), empty.get(), halted.get(), idle.get()};
        for (const auto* player : all)
            EXPECT_EQ(player->busystate(), 0) << player->name();
        EXPECT_EQ(reloaded->loadpath(), note("4_0.mp3"));
        if (what == Held::Opening)
            EXPECT_TRUE(audio.opening()) << "a load waited for the device";
        else
            EXPECT_TRUE(eventually([&] { return held.decodes > 0; })) << "decoding is under way";

        // Held up as it is, every call returns at once; a play counts as sounding, a halt drops it.
        click->play();
        tick->play(ManualClock::at(0)); // due long ago: as soon as its note is there
        reloaded->play();
        empty->play();
        halted->play();
        halted->halt();
        const std::vector<int> sounding{NotePlayer::kSounding, NotePlayer::kSounding, NotePlayer::kSounding, 0, 0, 0};
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->busystate(), sounding[i]) << all[i]->name();
        EXPECT_EQ(audio.opening(), what == Held::Opening);
        EXPECT_TRUE(audio.opening() || audio.decoding());

        held.letGo();
        audio.waitDecoded();
        EXPECT_FALSE(audio.opening());
        EXPECT_FALSE(audio.decoding());
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->busystate(), sounding[i]) << all[i]->name();
        EXPECT_EQ(voicesSounding(audio), 3) << "the waiting plays, and only they, started";
        EXPECT_EQ(audio.cachedChunks(), 5u) << "a path replaced before the device opened was decoded";
    }
}

TEST(SdlAudio, TheOpenedDeviceIsTakenUpWithoutWaitingForAPlayer)
{
    // Notes loaded during start-up are decoded as soon as the device is open, and handed to the
    // window's thread, not at the first strum.
    Held held(Held::Opening);
    auto player = held.audio.createPlayer("MediaPlayer1");
    player->setLoadpath(note("5_0.mp3"));
    held.letGo();
    EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !held.audio.opening() && !held.audio.decoding(); }));
    EXPECT_EQ(held.audio.cachedChunks(), 1u);
}

TEST(SdlAudio, ALaterOpeningWaitsForItsStartOrTheFirstPlay)
{
    std::atomic<int> openings{0};
    auto counted = [&openings] { ++openings; };
    {
        // Loads keep their paths; nothing opens until asked, and then once.
        SdlAudio audio{SdlAudio::Opening::Later, counted};
        auto player = loaded(audio, note("1_0.mp3"));
        QCoreApplication::processEvents();
        EXPECT_EQ(openings, 0);
        EXPECT_TRUE(audio.opening());
        EXPECT_EQ(player->busystate(), 0);
        audio.startOpening();
        audio.startOpening();
        EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !audio.opening() && !audio.decoding(); }));
        EXPECT_EQ(openings, 1);
        EXPECT_EQ(audio.cachedChunks(), 1u);
    }
    {
        // A play before any start opens the device and sounds: a strum pressed at once.
        SdlAudio audio{SdlAudio::Opening::Later, counted};
        auto player = loaded(audio, note("2_0.mp3"));
        player->play();
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
        audio.waitDecoded();
        EXPECT_EQ(openings, 2);
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
        EXPECT_EQ(voicesSounding(audio), 1);
    }
    {
        // Never asked, never opened.
        SdlAudio audio{SdlAudio::Opening::Later, counted};
        auto player = loaded(audio, note("3_0.mp3"));
    }
    EXPECT_EQ(openings, 2);
    SdlAudio next;
    EXPECT_TRUE(next.open()) << "the unopened backend left SDL's audio as it found it";
}

TEST(SdlAudio, StartUpPreloadAndAnEarlyStrumSoundWhileTheDeviceIsStillOpening)
{
    // Opening on its own thread from the start, or only when asked: a strum before the device is
    // open holds nothing up, counts as sounding, and sounds once the device is open.
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "opening from the start" : "opening when asked");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto sdl = std::make_unique<SdlAudio>(SdlAudio::Opening::Later, [released] { released.wait(); });
        SdlAudio& audio = *sdl;
        if (atOnce)
            audio.startOpening();
        Platform platform = testPlatform(builtProgramDir(), std::move(sdl));
        auto* time = static_cast<ManualClock*>(platform.timers.get());
        MainWindow w(platform);
        w.load();
        time->advance(150); // start-up's loaders have given every player its note
        SoundEngine& sound = w.sound();
        EXPECT_TRUE(audio.opening());
        EXPECT_EQ(sound.bankPlayer(SoundEngine::kBank1, 2)->loadpath(), sound.notePath("2_3.mp3"));

        sound.cmdStrum()->click();
        time->advance(600);
        EXPECT_TRUE(audio.opening()) << "the strum waited for the device";
        for (int s = 1; s <= kStrings; ++s)
            EXPECT_EQ(sound.bankPlayer(SoundEngine::kBank1, s)->busystate(), NotePlayer::kSounding) << "string " << s;

        release.set_value();
        audio.waitDecoded();
        for (int s = 1; s <= kStrings; ++s)
            EXPECT_EQ(sound.bankPlayer(SoundEngine::kBank1, s)->busystate(), NotePlayer::kSounding) << "string " << s;
        EXPECT_EQ(voicesSounding(audio), kStrings);
    }
}

TEST(SdlAudio, TheProgramsDeviceBeginsToOpenOnceItsWindowIsOnScreen)
{
    std::atomic<int> openings{0};
    Platform platform =
        testPlatform(builtProgramDir(), std::make_unique<SdlAudio>(SdlAudio::Opening::Later, [&openings] { ++openings; }));
    auto* time = static_cast<ManualClock*>(platform.timers.get());
    auto& audio = static_cast<SdlAudio&>(*platform.audio);
    MainWindow w(platform);
    w.load();
    time->advance(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(openings, 0) << "not before the window is shown";

    showWindow(w, platform);
    EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !audio.opening() && !audio.decoding(); }));
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(audio.open());
    EXPECT_GE(audio.cachedChunks(), static_cast<size_t>(kStrings)) << "start-up's notes were decoded once it opened";
}

TEST(SdlLibrary, LoadsEveryFunctionOrSaysWhatIsMissing)
{
    SdlLibrary library;
    std::string why;
    ASSERT_TRUE(loadSdlLibrary(QUORVEL_TEST_SDL_LIBRARY, library, why)) << why;
    EXPECT_TRUE(why.empty());
    EXPECT_NE(library.SDL_InitSubSystem, nullptr);
    EXPECT_EQ(library.SDL_OpenAudioDevice, &::SDL_OpenAudioDevice) << "the very library the tests link";

    EXPECT_FALSE(loadSdlLibrary("libquorvel-no-such-library.so.0", library, why));
    EXPECT_NE(why.find("libquorvel-no-such-library.so.0"), std::string::npos) << why;
    EXPECT_FALSE(loadSdlLibrary("libm.so.6", library, why));
    EXPECT_EQ(why, "libm.so.6 has no SDL_SetHint");
}

TEST(SdlNotePlayer, LoadpathReadsBackExactlyWhatWasSetAndLoadingNeverSounds)
{
    SdlAudio audio;
    auto player = audio.createPlayer("MediaPlayer3");
    EXPECT_EQ(player->name(), "MediaPlayer3");
    EXPECT_EQ(player->loadpath(), "");
    const std::vector<std::string> paths{
        note("1_0.mp3"),
        "/no/such/folder/notes_effects/clean/6_0.mp3",
        R"(C:\Quorvel\notes_effects\clean\2_3.mp3)",
        note("x.mp3") + " ",
        "",
        note("6_20.mp3"),
        note("6_20.mp3"),
    };
    ::testing::internal::CaptureStderr(); // the missing files are reported
    for (const std::string& path : paths) {
        for (bool selfstart : {false, true}) {
            player->setLoadpath(path);
            player->setSelfstart(selfstart);
            EXPECT_EQ(player->loadpath(), path);
            EXPECT_EQ(player->busystate(), 0) << path;
            EXPECT_EQ(voicesSounding(audio), 0) << path;
        }
    }
    audio.waitDecoded();
    ::testing::internal::GetCapturedStderr();
}

TEST(SdlNotePlayer, PlaySoundsAtOnceAndHaltSilencesAtOnce)
{
    SdlAudio audio;
    auto player = loaded(audio, note("3_2.mp3"));
    EXPECT_EQ(player->busystate(), 0);
    player->play();
    EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
    player->halt();
    EXPECT_EQ(player->busystate(), 0);
    EXPECT_EQ(voicesSounding(audio), 0);
    EXPECT_EQ(player->loadpath(), note("3_2.mp3"));
    // The note stays loaded and sounds again from its start.
    player->setPlaypos(0.0);
    player->play();
    EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
    player->play(); // a play while sounding restarts the one voice
    EXPECT_EQ(voicesSounding(audio), 1);
    player->halt();
    player->halt(); // halting a silent player is harmless
    EXPECT_EQ(player->busystate(), 0);
}

// Another thread holds the lock SDL takes around every buffer: the mixer mixes nothing until it
// lets go, as a stalled audio thread.
class MixerHeld {
public:
    explicit MixerHeld(SdlAudio& audio) : device_(audio.device() ? audio.device()->id() : 0)
    {
        std::promise<void> locked;
        auto isLocked = locked.get_future();
        holder_ = std::thread([this, &locked] {
            SDL_LockAudioDevice(device_);
            locked.set_value();
            letGo_.get_future().wait();
            SDL_UnlockAudioDevice(device_);
        });
        isLocked.wait();
    }
    ~MixerHeld() { letGo(); }
    bool found() const { return device_ != 0; }
    void letGo()
    {
        if (!holder_.joinable())
            return;
        letGo_.set_value();
        holder_.join();
    }

private:
    SDL_AudioDeviceID device_;
    std::promise<void> letGo_;
    std::thread holder_;
};

// Runs `calls` on a thread of its own: false when they did not return while the mixer is held.
bool returnsWhileTheMixerIsHeld(MixerHeld& held, const std::function<void()>& calls)
{
    auto done = std::async(std::launch::async, calls);
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)
        held.letGo(); // lets the calls end before the test does
    return returned;
}

TEST(SdlNotePlayer, PlaysAndHaltsNeverWaitForTheMixerAndItCarriesThemOutInOrder)
{
    SdlAudio audio;
    auto own = loaded(audio, note("1_0.mp3"));
    auto pooled = loaded(audio, note("2_0.mp3"), Channel::Pooled);
    auto halted = loaded(audio, note("3_0.mp3"));
    MixerHeld held(audio);
    const uint64_t takenBefore = audio.device()->mixer().taken();
    ASSERT_TRUE(held.found());
    const bool returned = returnsWhileTheMixerIsHeld(held, [&] {
        // Each play replaces the one before on its channel before the mixer has seen either.
        own->play();
        own->play(std::chrono::steady_clock::now());
        pooled->play();
        pooled->play();
        halted->play();
        halted->halt();
        EXPECT_EQ(own->busystate(), NotePlayer::kSounding);
        EXPECT_EQ(pooled->busystate(), NotePlayer::kSounding);
        EXPECT_EQ(halted->busystate(), 0);
    });
    EXPECT_TRUE(returned) << "a play or halt waited for the mixer";
    EXPECT_EQ(audio.device()->mixer().taken(), takenBefore) << "the mixer carried out orders while it was held";
    held.letGo();
    EXPECT_EQ(voicesSounding(audio), 3) << "the own voice once, both pooled plays, not the halted one";
    EXPECT_EQ(own->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(halted->busystate(), 0);
}

TEST(SdlNotePlayer, AMixerThatStopsTakingPlaysNeitherHoldsTheWindowNorLosesThoseItTook)
{
    SdlAudio audio;
    auto player = loaded(audio, note("4_0.mp3"));
    auto late = loaded(audio, note("5_0.mp3"));
    MixerHeld held(audio);
    ASSERT_TRUE(held.found());
    // Far more plays than the mixer takes at once: those beyond are dropped, the first after a
    // short wait for the mixer, the rest at once.
    const bool returned = returnsWhileTheMixerIsHeld(held, [&] {
        for (int i = 0; i < 3000; ++i)
            player->play();
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding) << "the last play taken still counts";
        late->play();
        EXPECT_EQ(late->busystate(), 0) << "a dropped play counts as sounding";
    });
    EXPECT_TRUE(returned) << "a play waited for the mixer without end";
    held.letGo();
    EXPECT_EQ(voicesSounding(audio), 1);
    EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
    player->halt();
    late->play();
    EXPECT_EQ(voicesSounding(audio), 1) << "plays are taken again once the mixer mixes";
    EXPECT_EQ(late->busystate(), NotePlayer::kSounding);
}

// SDL's disk driver told not to pause mixes on without end: real-time, its thread would keep
// every ordinary thread of its processor waiting. A driver that feeds no device stays ordinary.
TEST(SdlAudio, AMixerThatFeedsNoDeviceRunsAsAnOrdinaryThread)
{
    if (!mayRunRealTime())
        GTEST_SKIP() << "no thread of this process may run real-time, whatever it asks";
    FastDiskDriver disk;
    SdlAudio audio;
    auto player = loaded(audio, note("3_2.mp3"));
    player->play();
    ASSERT_TRUE(eventually([&] { return player->busystate() == 0; })) << "the note was never mixed";
    const std::optional<int> mixer = mixerThread();
    ASSERT_TRUE(mixer);
    EXPECT_FALSE(runsRealTime(*mixer));
}

TEST(SdlNotePlayer, LoadingHaltsTheNoteThatSounds)
{
    SdlAudio audio;
    struct Load {
        const char* what;
        std::string path;
    };
    const std::vector<Load> loads{
        {"another note", note("2_0.mp3")}, {"the same note", note("3_2.mp3")}, {"a missing file", note("7_0.mp3")}, {"nothing", ""}};
    ::testing::internal::CaptureStderr();
    for (const Load& load : loads) {
        SCOPED_TRACE(load.what);
        auto player = loaded(audio, note("3_2.mp3"));
        player->play();
        ASSERT_EQ(player->busystate(), NotePlayer::kSounding);
        player->setLoadpath(load.path);
        EXPECT_EQ(player->busystate(), 0);
        EXPECT_EQ(voicesSounding(audio), 0);
    }
    audio.waitDecoded();
    ::testing::internal::GetCapturedStderr();
}

TEST(SdlNotePlayer, WithoutANoteLoadedPlayDoesNothing)
{
    SdlAudio audio;
    auto fresh = audio.createPlayer("MediaPlayer1");
    fresh->play();
    auto emptied = loaded(audio, note("1_0.mp3"));
    emptied->setLoadpath("");
    emptied->play();
    EXPECT_EQ(fresh->busystate(), 0);
    EXPECT_EQ(emptied->busystate(), 0);
    EXPECT_EQ(voicesSounding(audio), 0);
}

TEST(SdlNotePlayer, ANoteEndsByItselfAndStaysLoaded)
{
    QTemporaryDir dir;
    const std::string recording = (fs::path(dir.path().toStdString()) / "mixed.raw").string();
    int rate = 0, channels = 0;
    {
        FastDiskDriver disk(recording);
        ::testing::internal::CaptureStderr(); // the disk driver announces itself
        SdlAudio audio;
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(audio.driver(), "disk");
        rate = SoundDevice::kRate;
        channels = VoiceMixer::kChannels;
        auto player = loaded(audio, note("1_0.mp3"));
        player->play();
        EXPECT_TRUE(eventually([&] { return player->busystate() != NotePlayer::kSounding; }));
        EXPECT_EQ(voicesSounding(audio), 0);
        EXPECT_EQ(player->loadpath(), note("1_0.mp3"));
        EXPECT_EQ(audio.cachedChunks(), 1u);
    }
    // What the mixer wrote is the whole note at its pitch: the low E string.
    std::ifstream in(recording, std::ios::binary);
    std::vector<int16_t> frames;
    for (int16_t sample; in.read(reinterpret_cast<char*>(&sample), sizeof sample);)
        frames.push_back(sample);
    ASSERT_GT(channels, 0);
    std::vector<float> mono;
    for (size_t i = 0; i + static_cast<size_t>(channels) <= frames.size(); i += static_cast<size_t>(channels))
        mono.push_back(static_cast<float>(frames[i]) / 32768.0f);
    const auto loud = [](float s) { return std::abs(s) > 0.01f; };
    const auto first = std::find_if(mono.begin(), mono.end(), loud);
    ASSERT_NE(first, mono.end()) << "nothing was mixed";
    const auto last = std::find_if(mono.rbegin(), mono.rend(), loud).base();
    const double seconds = static_cast<double>(last - first) / rate;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 2.1);
    const size_t start = static_cast<size_t>(first - mono.begin()) + static_cast<size_t>(0.3 * rate);
    EXPECT_NEAR(centsBetween(estimatePitch(mono, rate, start), 82.41), 0.0, 5.0);
}

TEST(SdlNotePlayer, AMissingOrBrokenFileStaysSilentAndIsReportedOnce)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::ofstream(folder / "text.mp3") << "not a sound\n";
    std::ofstream(folder / "empty.mp3");
    const std::vector<std::string> paths{
        (folder / "missing.mp3").string(),
        (folder / "text.mp3").string(),
        (folder / "empty.mp3").string(),
    };
    SdlAudio audio;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto sounding = loaded(audio, note("5_0.mp3"));
        sounding->play();
        ::testing::internal::CaptureStderr();
        auto first = loaded(audio, path);
        first->play();
        auto second = loaded(audio, path);
        second->play();
        first->setLoadpath(path);
        first->play();
        sounding->setLoadpath(path); // the note it sounded stops, nothing takes its place
        sounding->play();
        audio.waitDecoded();
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesNaming(messages, path), 1u) << messages;
        for (const auto* player : {first.get(), second.get(), sounding.get()}) {
            EXPECT_EQ(player->loadpath(), path);
            EXPECT_EQ(player->busystate(), 0);
        }
        EXPECT_EQ(voicesSounding(audio), 0);
    }
}

TEST(SdlNotePlayer, AFileThatIsNoNoteIsNeverDecodedAndIsReportedOnceInPlainWords)
{
    // Decoding /dev/zero grew the program without end, and a FIFO blocked it for good.
    struct Case {
        HostileFiles::Kind kind;
        const char* reason;
    };
    using Kind = HostileFiles::Kind;
    const std::vector<Case> cases{
        {Kind::Missing, "no such file"},          {Kind::Dangling, "no such file"},
        {Kind::Fifo, "not a regular file"},       {Kind::FifoLink, "not a regular file"},
        {Kind::Directory, "not a regular file"},  {Kind::DeviceLink, "not a regular file"},
        {Kind::Oversize, "larger than any note"}, {Kind::Empty, "empty"},
    };
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    HostileFiles specials;
    SdlAudio audio;
    for (const Case& c : cases) {
        SCOPED_TRACE(HostileFiles::name(c.kind));
        const std::string path = (folder / (std::string(HostileFiles::name(c.kind)) + ".mp3")).string();
        specials.make(path, c.kind);
        ::testing::internal::CaptureStderr();
        auto first = loaded(audio, path);
        first->play();
        auto second = loaded(audio, path);
        second->play();
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesNaming(messages, path), 1u) << messages;
        EXPECT_NE(messages.find(path + ": "), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
        EXPECT_EQ(messages.find("NULL src"), std::string::npos) << messages;
        EXPECT_EQ(first->busystate(), 0);
        EXPECT_EQ(second->loadpath(), path);
        EXPECT_EQ(audio.cachedChunks(), 0u);
    }
    EXPECT_FALSE(specials.fifoOpened());

    // A symlink to a real note plays it.
    fs::create_symlink(note("1_0.mp3"), folder / "link.mp3");
    auto linked = loaded(audio, (folder / "link.mp3").string());
    linked->play();
    EXPECT_EQ(linked->busystate(), NotePlayer::kSounding);
}

TEST(SdlNotePlayer, PlayersShareOneCachedChunk)
{
    SdlAudio audio;
    auto a = loaded(audio, note("4_2.mp3"));
    auto b = loaded(audio, note("4_2.mp3"));
    EXPECT_EQ(audio.cachedChunks(), 1u);
    auto c = loaded(audio, note("4_3.mp3"));
    EXPECT_EQ(audio.cachedChunks(), 2u);
    a->play();
    b->play();
    EXPECT_EQ(voicesSounding(audio), 2);

    a->halt();
    EXPECT_EQ(a->busystate(), 0);
    EXPECT_EQ(b->busystate(), NotePlayer::kSounding);

    a->play();
    a->setLoadpath(note("4_3.mp3"));
    EXPECT_EQ(a->busystate(), 0);
    EXPECT_EQ(b->busystate(), NotePlayer::kSounding);

    a->setLoadpath(note("4_2.mp3")); // back to the chunk b sounds
    EXPECT_EQ(b->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(audio.cachedChunks(), 2u);
    a->play();
    EXPECT_EQ(voicesSounding(audio), 2);
}

TEST(SdlNotePlayer, AChunkLivesWhileAChannelStillPlaysIt)
{
    SdlAudio audio;
    auto voice = loaded(audio, note("6_3.mp3"), Channel::Pooled);
    voice->play();
    voice->play();
    voice->setLoadpath(note("6_5.mp3")); // halts the latest play only
    EXPECT_EQ(voicesSounding(audio), 1);
    voice.reset();
    // No player holds 6_3 any more, but the earlier play still sounds it.
    EXPECT_EQ(voicesSounding(audio), 1);
    EXPECT_EQ(audio.cachedChunks(), 1u);
    auto again = loaded(audio, note("6_3.mp3"));
    EXPECT_EQ(audio.cachedChunks(), 1u) << "decoded a second time";
}

TEST(SdlNotePlayer, PooledPlaysOfOneVoiceOverlapAndHaltStopsOnlyTheLatest)
{
    SdlAudio audio;
    auto pooled = loaded(audio, note("2_5.mp3"), Channel::Pooled);
    auto other = loaded(audio, note("2_7.mp3"), Channel::Pooled);
    pooled->play();
    pooled->play();
    other->play();
    EXPECT_EQ(voicesSounding(audio), 3);
    EXPECT_EQ(pooled->busystate(), NotePlayer::kSounding);

    pooled->halt();
    EXPECT_EQ(pooled->busystate(), 0);
    EXPECT_EQ(other->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(voicesSounding(audio), 2);
    pooled->halt();
    EXPECT_EQ(voicesSounding(audio), 2) << "an earlier play was halted";

    // More overlapping plays than the pool first holds.
    constexpr int kPlays = 40;
    for (int i = 0; i < kPlays; ++i)
        pooled->play();
    EXPECT_EQ(voicesSounding(audio), 2 + kPlays);
    EXPECT_EQ(pooled->busystate(), NotePlayer::kSounding);
}

TEST(SdlNotePlayer, ManyPlayersEachSoundOnTheirOwnChannel)
{
    SdlAudio audio;
    // Far more than the channels the mixer starts with: beat players come six to a beat.
    constexpr int kPlayers = 150;
    std::vector<std::unique_ptr<NotePlayer>> players;
    for (int i = 0; i < kPlayers; ++i)
        players.push_back(loaded(audio, note("1_5.mp3")));
    auto pooled = loaded(audio, note("1_7.mp3"), Channel::Pooled);
    for (auto& player : players)
        player->play();
    pooled->play();
    for (auto& player : players)
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding) << player->name();
    EXPECT_EQ(voicesSounding(audio), kPlayers + 1);
    EXPECT_EQ(audio.cachedChunks(), 2u);
}

TEST(SdlNotePlayer, AChannelGivenBackComesCleanToTheNextPlayer)
{
    SdlAudio audio;
    auto gone = loaded(audio, note("3_0.mp3"));
    gone->play();
    gone.reset();
    EXPECT_EQ(voicesSounding(audio), 0) << "a destroyed player rings on";
    auto next = loaded(audio, note("3_1.mp3"));
    EXPECT_EQ(next->busystate(), 0);
    next->play();
    EXPECT_EQ(next->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(voicesSounding(audio), 1);
}

// A tick due far ahead: its note is placed as far ahead as the mixer places any.
TickTime ahead()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

// Plays `player`'s note as a tick far ahead until the stream clock, once it has followed the
// device for a few buffers, places it ahead of the stream.
bool playsPlacedAhead(SdlAudio& audio, NotePlayer& player)
{
    return eventually([&] {
        player.play(ahead());
        const std::vector<int64_t> starts = audio.soundingStarts();
        if (!starts.empty() && starts.back() > audio.device()->mixer().frames() + SdlAudio::kBufferFrames)
            return true;
        player.halt();
        return false;
    });
}

TEST(SdlNotePlayer, ATickPlayThatWaitedForItsNoteKeepsItsDueTime)
{
    // A tick's note sounds at its due time; one that waited for decoding still does when that time
    // is ahead, and starts at once when it is past.
    QTemporaryDir dir;
    const fs::path copy = fs::path(dir.path().toStdString()) / "1_0.mp3";
    fs::copy_file(note("1_0.mp3"), copy);
    std::promise<void> gate;
    std::shared_future<void> goes = gate.get_future().share();
    SdlAudio audio{SdlAudio::Opening::Wait, {}, [&](const std::string& path) {
                       if (path == copy.string())
                           goes.wait();
                   }};
    auto probe = loaded(audio, note("1_0.mp3"));
    EXPECT_TRUE(playsPlacedAhead(audio, *probe));
    probe->halt();

    auto timed = audio.createPlayer("mediaString1(1)");
    auto late = audio.createPlayer("mediaString1(2)");
    timed->setLoadpath(copy.string());
    late->setLoadpath(copy.string());
    timed->play(ahead());
    late->play(ManualClock::at(0));
    gate.set_value();
    audio.waitDecoded();
    const int64_t now = audio.device()->mixer().frames();
    const std::vector<int64_t> starts = audio.soundingStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_LE(starts[0], now + SdlAudio::kBufferFrames) << "the late tick's note starts at once";
    EXPECT_GT(starts[1], now + SdlAudio::kBufferFrames) << "the tick's note lost its time while it waited";
}

TEST(SdlNotePlayer, DecodedNotesComeBackThroughTheEventLoop)
{
    SdlAudio audio;
    auto player = audio.createPlayer("MediaPlayer1");
    player->setLoadpath(note("5_3.mp3"));
    player->play();
    EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !audio.decoding(); }));
    EXPECT_EQ(voicesSounding(audio), 1);
    EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
}

TEST(SdlAudio, GoesWhileANoteIsStillDecodedAndItsResultFindsNothing)
{
    // A long note, decoded when the backend goes: the decode stops or ends, and the result handed
    // to the event loop meets no backend.
    QTemporaryDir dir;
    const fs::path longNote = fs::path(dir.path().toStdString()) / "long.mp3";
    {
        std::ofstream out(longNote, std::ios::binary);
        std::ifstream in(note("6_0.mp3"), std::ios::binary);
        const std::string one((std::istreambuf_iterator<char>(in)), {});
        for (int i = 0; i < 8; ++i)
            out << one;
    }
    for (int round = 0; round < 5; ++round) {
        auto held = std::make_unique<Held>(Held::Decoding);
        auto player = held->audio.createPlayer("MediaPlayer1");
        player->setLoadpath(longNote.string());
        player->play();
        ASSERT_TRUE(eventually([&] { return held->decodes > 0; }));
        held->letGo();
        player.reset();
        held.reset();
        QCoreApplication::processEvents();
    }
}

// SDL's allocator, wrapped to tell which blocks SDL holds that were made since.
class SdlAllocations {
public:
    SdlAllocations()
    {
        SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
        self_ = this;
        SDL_SetMemoryFunctions(&tracedMalloc, &tracedCalloc, &tracedRealloc, &tracedFree);
    }
    ~SdlAllocations()
    {
        SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_);
        self_ = nullptr;
    }
    size_t live()
    {
        std::lock_guard lock(mutex_);
        return blocks_.size();
    }
    bool holds(const void* p)
    {
        std::lock_guard lock(mutex_);
        const auto* byte = static_cast<const char*>(p);
        for (const auto& [start, size] : blocks_)
            if (byte >= static_cast<const char*>(start) && byte < static_cast<const char*>(start) + size)
                return true;
        return false;
    }

private:
    static void* noted(void* p, size_t size)
    {
        if (p) {
            std::lock_guard lock(self_->mutex_);
            self_->blocks_[p] = size;
        }
        return p;
    }
    static void forget(void* p)
    {
        std::lock_guard lock(self_->mutex_);
        self_->blocks_.erase(p);
    }
    static void* tracedMalloc(size_t size) { return noted(self_->malloc_(size), size); }
    static void* tracedCalloc(size_t n, size_t size) { return noted(self_->calloc_(n, size), n * size); }
    static void* tracedRealloc(void* p, size_t size)
    {
        void* moved = self_->realloc_(p, size);
        if (moved || size == 0)
            forget(p);
        return noted(moved, size);
    }
    static void tracedFree(void* p)
    {
        forget(p);
        self_->free_(p);
    }

    static inline SdlAllocations* self_ = nullptr;
    SDL_malloc_func malloc_ = nullptr;
    SDL_calloc_func calloc_ = nullptr;
    SDL_realloc_func realloc_ = nullptr;
    SDL_free_func free_ = nullptr;
    std::mutex mutex_;
    std::map<void*, size_t> blocks_;
};

TEST(SdlNotePlayer, DecodingLeavesSdlNothing)
{
    SdlAudio audio;
    ASSERT_TRUE(audio.open());
    auto warmUp = loaded(audio, note("x.mp3")); // the decoder's libraries set themselves up once
    SdlAllocations sdlMemory;
    std::vector<std::unique_ptr<NotePlayer>> players;
    for (const char* file : {"1_0.mp3", "6_20.mp3", "3_5.mp3"})
        players.push_back(loaded(audio, note(file), Channel::Pooled));
    EXPECT_EQ(sdlMemory.live(), 0u) << "a decoded note is left in SDL's memory";
}

// Without its decoder library every note stays silent, and the reason names what was missing.
TEST(NoteDecoder, ItsLibraryLoadsWithEveryFunctionOrSaysWhatIsMissing)
{
    std::string why;
    EXPECT_TRUE(loadsMpg123("libmpg123.so.0", why)) << why;
    EXPECT_TRUE(why.empty());
    EXPECT_FALSE(loadsMpg123("libquorvel-no-such-library.so.0", why));
    EXPECT_NE(why.find("libquorvel-no-such-library.so.0"), std::string::npos) << why;
    EXPECT_FALSE(loadsMpg123("libm.so.6", why));
    EXPECT_EQ(why, "libm.so.6 has no mpg123_init");
}

TEST(NoteDecoder, SaysWhyWhatIsNoMp3OrWasStoppedGivesNoSound)
{
    std::ifstream in(note("2_2.mp3"), std::ios::binary);
    const std::vector<unsigned char> real((std::istreambuf_iterator<char>(in)), {});
    const std::string text = "not a sound\n";
    const std::atomic<bool> stopped{true};
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const std::atomic<bool>* stop;
    };
    const std::vector<Case> cases{
        {"text", {text.begin(), text.end()}, nullptr},
        {"nothing", {}, nullptr},
        {"a note stopped", real, &stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Uint8> samples;
        std::string why;
        EXPECT_FALSE(decodeNote(c.bytes, MixFormat{}, samples, why, c.stop));
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
} // namespace quorvel::test
