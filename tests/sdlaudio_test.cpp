#include "app/mainwindow.h"
#include "app/program.h"
#include "platform/platform.h"
#include "platform/sdlaudio.h"
#include "platform/sdllibrary.h"
#include "sound/soundengine.h"
#include "support/audiocheck.h"
#include "support/rig.h"
#include "support/scopedenv.h"
#include "support/specialfiles.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <SDL_mixer.h>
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
#include <memory>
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

int channelsSounding()
{
    return Mix_Playing(-1);
}

size_t linesNaming(const std::string& text, const std::string& path)
{
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(path) != std::string::npos ? 1 : 0;
    return count;
}

std::unique_ptr<NotePlayer> loaded(SdlAudio& audio, const std::string& path, Channel channel = Channel::Own)
{
    static int count = 0;
    auto player = audio.createPlayer("MediaPlayer" + std::to_string(++count), channel);
    player->setLoadpath(path);
    player->setSelfstart(false);
    return player;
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

TEST(SdlAudio, ASecondBackendAtTheSameTimeStaysSilentAndLeavesTheFirstSounding)
{
    SdlAudio first;
    auto ringing = loaded(first, note("1_0.mp3"));
    ringing->play();
    {
        ::testing::internal::CaptureStderr();
        SdlAudio second;
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(second.open());
        EXPECT_NE(messages.find("already in use"), std::string::npos) << messages;
        auto other = loaded(second, note("2_0.mp3"));
        other->play();
        EXPECT_EQ(other->busystate(), 0);
        EXPECT_EQ(other->loadpath(), note("2_0.mp3"));
        EXPECT_EQ(ringing->busystate(), NotePlayer::kSounding);
    }
    EXPECT_EQ(ringing->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(channelsSounding(), 1);
}

// A backend whose device stays unopened until the test lets it open: the state in which a
// slow sound card keeps the program at start-up.
struct HeldOpening {
    std::promise<void> gate;
    std::shared_future<void> opens = gate.get_future().share();
    bool let = false;
    SdlAudio audio{SdlAudio::Opening::Later, [opens = opens] { opens.wait(); }};

    HeldOpening() { audio.startOpening(); }

    void letOpen()
    {
        gate.set_value();
        let = true;
    }
    ~HeldOpening()
    {
        if (!let)
            gate.set_value(); // the backend waits for its opening as it goes
    }
};

TEST(SdlAudio, NotesLoadedWhileTheDeviceOpensSoundOnceItIsOpen)
{
    HeldOpening held;
    SdlAudio& audio = held.audio;
    auto own = audio.createPlayer("MediaPlayer1");
    auto pooled = audio.createPlayer("mediaString1(1)", Channel::Pooled);
    auto reloaded = audio.createPlayer("MediaPlayer2");
    auto empty = audio.createPlayer("MediaPlayer3");
    own->setLoadpath(note("1_0.mp3"));
    pooled->setLoadpath(note("2_0.mp3"));
    reloaded->setLoadpath(note("3_0.mp3"));
    reloaded->setLoadpath(note("4_0.mp3")); // only the last path counts
    own->halt();
    for (const auto* player : {own.get(), pooled.get(), reloaded.get(), empty.get()})
        EXPECT_EQ(player->busystate(), 0) << player->name();
    EXPECT_TRUE(audio.opening()) << "a load waited for the device";
    EXPECT_EQ(reloaded->loadpath(), note("4_0.mp3"));

    held.letOpen();
    own->play();
    pooled->play(ManualClock::at(0)); // due long ago: at once
    reloaded->play();
    empty->play();
    EXPECT_FALSE(audio.opening());
    EXPECT_EQ(own->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(pooled->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(reloaded->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(empty->busystate(), 0);
    EXPECT_EQ(channelsSounding(), 3);
    EXPECT_EQ(audio.cachedChunks(), 3u) << "a path replaced before the device opened was decoded";
}

TEST(SdlAudio, TheOpenedDeviceIsTakenUpWithoutWaitingForAPlayer)
{
    // Notes loaded during start-up are decoded as soon as the device is open, on the window's
    // thread, not at the first strum.
    HeldOpening held;
    auto player = held.audio.createPlayer("MediaPlayer1");
    player->setLoadpath(note("5_0.mp3"));
    held.letOpen();
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return !held.audio.opening();
    }));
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
        EXPECT_TRUE(eventually([&] {
            QCoreApplication::processEvents();
            return !audio.opening();
        }));
        EXPECT_EQ(openings, 1);
        EXPECT_EQ(audio.cachedChunks(), 1u);
    }
    {
        // A play before any start opens the device and sounds: a strum pressed at once.
        SdlAudio audio{SdlAudio::Opening::Later, counted};
        auto player = loaded(audio, note("2_0.mp3"));
        player->play();
        EXPECT_EQ(openings, 2);
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
    }
    {
        // Never asked, never opened.
        SdlAudio audio{SdlAudio::Opening::Later, counted};
        auto player = loaded(audio, note("3_0.mp3"));
    }
    EXPECT_EQ(openings, 2);
    SdlAudio next;
    EXPECT_TRUE(next.open()) << "the unopened backend left the mixer free";
}

TEST(SdlAudio, StartUpPreloadAndAnEarlyStrumSoundWhileTheDeviceIsStillOpening)
{
    // Opening on its own thread from the start, or only when asked: a strum before the device is
    // open waits for it and sounds.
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

        release.set_value();
        sound.cmdStrum()->click();
        time->advance(600);
        for (int s = 1; s <= kStrings; ++s)
            EXPECT_EQ(sound.bankPlayer(SoundEngine::kBank1, s)->busystate(), NotePlayer::kSounding) << "string " << s;
        EXPECT_EQ(channelsSounding(), kStrings);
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
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return !audio.opening();
    }));
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(audio.open());
    EXPECT_GE(audio.cachedChunks(), static_cast<size_t>(kStrings)) << "start-up's notes were decoded once it opened";
}

TEST(SdlLibrary, LoadsEveryFunctionOrSaysWhatIsMissing)
{
    SdlLibrary library;
    std::string why;
    ASSERT_TRUE(loadSdlLibrary(QUORVEL_TEST_SDL_MIXER_LIBRARY, library, why)) << why;
    EXPECT_TRUE(why.empty());
    EXPECT_NE(library.Mix_PlayChannel, nullptr);
    EXPECT_NE(library.SDL_InitSubSystem, nullptr) << "found among the libraries the mixer needs";
    EXPECT_EQ(library.Mix_Playing, &::Mix_Playing) << "the very library the tests link";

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
            EXPECT_EQ(channelsSounding(), 0) << path;
        }
    }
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
    EXPECT_EQ(channelsSounding(), 0);
    EXPECT_EQ(player->loadpath(), note("3_2.mp3"));
    // The note stays loaded and sounds again from its start.
    player->setPlaypos(0.0);
    player->play();
    EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
    player->play(); // a play while sounding restarts the one voice
    EXPECT_EQ(channelsSounding(), 1);
    player->halt();
    player->halt(); // halting a silent player is harmless
    EXPECT_EQ(player->busystate(), 0);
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
        EXPECT_EQ(channelsSounding(), 0);
    }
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
    EXPECT_EQ(channelsSounding(), 0);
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
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
        ASSERT_EQ(format, AUDIO_S16SYS);
        auto player = loaded(audio, note("1_0.mp3"));
        player->play();
        EXPECT_TRUE(eventually([&] { return player->busystate() != NotePlayer::kSounding; }));
        EXPECT_EQ(channelsSounding(), 0);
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
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesNaming(messages, path), 1u) << messages;
        for (const auto* player : {first.get(), second.get(), sounding.get()}) {
            EXPECT_EQ(player->loadpath(), path);
            EXPECT_EQ(player->busystate(), 0);
        }
        EXPECT_EQ(channelsSounding(), 0);
    }
}

TEST(SdlNotePlayer, AFileThatIsNoNoteIsNeverDecodedAndIsReportedOnceInPlainWords)
{
    // Decoding /dev/zero grew the program without end, and a FIFO blocked it for good.
    struct Case {
        SpecialFiles::Kind kind;
        const char* reason;
    };
    using Kind = SpecialFiles::Kind;
    const std::vector<Case> cases{
        {Kind::Missing, "no such file"},          {Kind::Dangling, "no such file"},
        {Kind::Fifo, "not a regular file"},       {Kind::FifoLink, "not a regular file"},
        {Kind::Directory, "not a regular file"},  {Kind::DeviceLink, "not a regular file"},
        {Kind::Oversize, "larger than any note"}, {Kind::Empty, "empty"},
    };
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    SpecialFiles specials;
    SdlAudio audio;
    for (const Case& c : cases) {
        SCOPED_TRACE(SpecialFiles::name(c.kind));
        const std::string path = (folder / (std::string(SpecialFiles::name(c.kind)) + ".mp3")).string();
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
    EXPECT_EQ(channelsSounding(), 2);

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
    EXPECT_EQ(channelsSounding(), 2);
}

TEST(SdlNotePlayer, AChunkLivesWhileAChannelStillPlaysIt)
{
    SdlAudio audio;
    auto voice = loaded(audio, note("6_3.mp3"), Channel::Pooled);
    voice->play();
    voice->play();
    voice->setLoadpath(note("6_5.mp3")); // halts the latest play only
    EXPECT_EQ(channelsSounding(), 1);
    voice.reset();
    // No player holds 6_3 any more, but the earlier play still sounds it.
    EXPECT_EQ(channelsSounding(), 1);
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
    EXPECT_EQ(channelsSounding(), 3);
    EXPECT_EQ(pooled->busystate(), NotePlayer::kSounding);

    pooled->halt();
    EXPECT_EQ(pooled->busystate(), 0);
    EXPECT_EQ(other->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(channelsSounding(), 2);
    pooled->halt();
    EXPECT_EQ(channelsSounding(), 2) << "an earlier play was halted";

    // More overlapping plays than the pool first holds.
    constexpr int kPlays = 40;
    for (int i = 0; i < kPlays; ++i)
        pooled->play();
    EXPECT_EQ(channelsSounding(), 2 + kPlays);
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
    EXPECT_EQ(channelsSounding(), kPlayers + 1);
    EXPECT_EQ(audio.cachedChunks(), 2u);
}

TEST(SdlNotePlayer, AChannelGivenBackComesCleanToTheNextPlayer)
{
    SdlAudio audio;
    auto gone = loaded(audio, note("3_0.mp3"));
    gone->play();
    gone.reset();
    EXPECT_EQ(channelsSounding(), 0) << "a destroyed player rings on";
    auto next = loaded(audio, note("3_1.mp3"));
    EXPECT_EQ(next->busystate(), 0);
    next->play();
    EXPECT_EQ(next->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(channelsSounding(), 1);
}

} // namespace
} // namespace quorvel::test
