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
#include "support/sdlaudiocheck.h"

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
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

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
        EXPECT_EQ(audio.decodedNotesHeld(), 1u) << "the note does not decode";
        player->play();
        if (std::string(round.expected) == "dummy")
            EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
        else
            EXPECT_TRUE(eventually([&] { return player->busystate() != NotePlayer::kSounding; }));
    }
}

TEST(SdlAudio, DevicesOpenedAndClosedOnSeveralThreadsAtOnceLeaveSdlAsTheyFoundIt)
{
    // SDL's silent driver has one device: of the threads that ask at once, one opens it and the
    // others are told it is taken, whoever starts or stops SDL's audio part meanwhile.
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> opened{0};
    std::mutex mutex;
    std::set<std::string> reasons;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::string why;
                auto device = SoundDevice::open((t + round) % 2 ? "dummy" : nullptr, &SdlAudio::bufferFrames,
                                                SdlAudio::kLatency, std::chrono::milliseconds(1000), why);
                if (device) {
                    ++opened;
                    if (device->driver() != "dummy") {
                        std::lock_guard lock(mutex);
                        reasons.insert("opened " + device->driver());
                    }
                } else {
                    std::lock_guard lock(mutex);
                    reasons.insert(why);
                }
            }
            SDL_TLSCleanup();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(opened, 0);
    EXPECT_TRUE(reasons.empty() || reasons == std::set<std::string>{"Audio device already open"})
        << ::testing::PrintToString(reasons);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0u) << "SDL's audio part left started";
    SdlAudio next;
    EXPECT_TRUE(next.open());
    EXPECT_EQ(next.driver(), "dummy");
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

TEST(SdlAudio, TheOpenedDeviceIsTakenUpWithoutWaitingForAPlayer)
{
    // Notes loaded during start-up are decoded as soon as the device is open, and handed to the
    // window's thread, not at the first strum.
    Held held(Held::Opening);
    auto player = held.audio.createPlayer("MediaPlayer1");
    player->setLoadpath(note("5_0.mp3"));
    held.letGo();
    EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !held.audio.opening() && !held.audio.decoding(); }));
    EXPECT_EQ(held.audio.decodedNotesHeld(), 1u);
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
        EXPECT_EQ(audio.decodedNotesHeld(), 1u);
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
    EXPECT_GE(audio.decodedNotesHeld(), static_cast<size_t>(kStrings)) << "start-up's notes were decoded once it opened";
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

// A tick due far ahead: its note is placed as far ahead as the mixer places any.

// Plays `player`'s note as a tick far ahead until the stream clock, once it has followed the

// device for a few buffers, places it ahead of the stream.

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

// The notes a backend's decoding thread begins, in order; the first waits there until let go, so
// that a test arranges what is asked for meanwhile.
class DecodeLog {
public:
    std::function<void(const std::string&)> hook()
    {
        return [this](const std::string& path) {
            {
                std::lock_guard lock(mutex_);
                begun_.push_back(path);
            }
            goes_.wait();
        };
    }
    std::vector<std::string> begun()
    {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    void letGo()
    {
        if (!let_)
            gate_.set_value();
        let_ = true;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> begun_;
    std::promise<void> gate_;
    std::shared_future<void> goes_ = gate_.get_future().share();
    bool let_ = false;
};

// Lets the decoding go on however the test ends: the backend waits for it when it goes.
struct LetGoAtTheEnd {
    DecodeLog& log;
    ~LetGoAtTheEnd() { log.letGo(); }
};

TEST(SdlAudio, QuickSetChangesDecodeOnlyTheSetChosenLast)
{
    // The first note of start-up is held on the decoding thread while the user picks five sets
    // one after another: nothing of the sets passed over is decoded after it.
    DecodeLog log;
    Platform platform = testPlatform(builtProgramDir(), std::make_unique<SdlAudio>(SdlAudio::Opening::Wait, nullptr, log.hook()));
    auto& audio = static_cast<SdlAudio&>(*platform.audio);
    auto* time = static_cast<ManualClock*>(platform.timers.get());
    MainWindow w(platform);
    LetGoAtTheEnd letGo{log};
    w.load();
    time->advance(150); // start-up's loaders have given the players their notes
    ASSERT_TRUE(eventually([&] { return !log.begun().empty(); }));
    SoundEngine& sound = w.sound();
    ASSERT_EQ(sound.setFolderName(2), "nylon");
    for (int set : {0, 2, 1, 0, 2})
        sound.selectSoundSet(set);
    log.letGo();
    audio.waitDecoded();

    const std::vector<std::string> begun = log.begun();
    std::set<std::string> wanted;
    for (NotePlayer* p : sound.players())
        if (!p->loadpath().empty())
            wanted.insert(p->loadpath());
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(std::set<std::string>(begun.begin() + 1, begun.end()), wanted);
    EXPECT_EQ(begun.size(), wanted.size() + 1) << "a note decoded twice";
    for (const std::string& path : wanted) {
        EXPECT_EQ(fs::path(path).parent_path().filename(), "nylon");
        EXPECT_TRUE(audio.holds(path)) << path;
    }
}

TEST(SdlAudio, DecodesFirstWhatAPlayWaitsForAndDropsWhatNobodyWants)
{
    // Six players load six notes; the first note is held on the decoding thread while the others
    // wait in line and the players change their minds.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::unique_ptr<NotePlayer>>&)> meanwhile;
        std::vector<std::string> begun; // after the first note, "1_0.mp3"
        std::vector<int> sounding;      // the players sounding once every note is decoded
    };
    const std::vector<Case> cases{
        {"nothing", [](auto&) {}, {"2_0.mp3", "3_0.mp3", "4_0.mp3", "5_0.mp3", "6_0.mp3"}, {}},
        {"plays wait: theirs first, in the order played",
         [](auto& p) {
             p[4]->play();
             p[2]->play(TickNote::startsChain(ManualClock::at(0)));
             p[4]->play(); // waits already
         },
         {"5_0.mp3", "3_0.mp3", "2_0.mp3", "4_0.mp3", "6_0.mp3"},
         {2, 4}},
        {"paths replaced and a halted play",
         [](auto& p) {
             p[1]->setLoadpath(note("2_5.mp3"));
             p[3]->play();
             p[3]->halt(); // still loaded, and still early
             p[5]->setLoadpath("");
             p[1]->play();
         },
         {"4_0.mp3", "2_5.mp3", "3_0.mp3", "5_0.mp3"},
         {1}},
        {"the note under way given up, then wanted again",
         [](auto& p) {
             p[0]->setLoadpath(note("1_5.mp3"));
             p[0]->setLoadpath(note("1_0.mp3"));
             p[0]->play();
         },
         {"1_0.mp3", "2_0.mp3", "3_0.mp3", "4_0.mp3", "5_0.mp3", "6_0.mp3"},
         {0}},
        {"two players on one note: it goes only when both moved on",
         [](auto& p) {
             p[2]->setLoadpath(note("4_0.mp3"));
             p[3]->setLoadpath(note("4_1.mp3"));
             p[2]->setLoadpath(note("4_2.mp3"));
         },
         {"2_0.mp3", "5_0.mp3", "6_0.mp3", "4_1.mp3", "4_2.mp3"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeLog log;
        SdlAudio audio(SdlAudio::Opening::Wait, nullptr, log.hook());
        LetGoAtTheEnd letGo{log};
        std::vector<std::unique_ptr<NotePlayer>> players;
        for (int s = 1; s <= 6; ++s) {
            players.push_back(audio.createPlayer("MediaPlayer" + std::to_string(s)));
            players.back()->setLoadpath(note(std::to_string(s) + "_0.mp3"));
        }
        ASSERT_TRUE(eventually([&] { return !log.begun().empty(); }));
        ::testing::internal::CaptureStderr();
        c.meanwhile(players);
        log.letGo();
        audio.waitDecoded();
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages, "") << "a note given up is no fault of its file";
        std::vector<std::string> begun;
        for (const std::string& path : log.begun())
            begun.push_back(fs::path(path).filename().string());
        std::vector<std::string> expected{"1_0.mp3"};
        expected.insert(expected.end(), c.begun.begin(), c.begun.end());
        EXPECT_EQ(begun, expected);
        std::vector<int> sounding;
        for (size_t i = 0; i < players.size(); ++i)
            if (players[i]->busystate() == NotePlayer::kSounding)
                sounding.push_back(static_cast<int>(i));
        EXPECT_EQ(sounding, c.sounding);
        EXPECT_EQ(voicesSounding(audio), static_cast<int>(c.sounding.size())) << "a waiting play never started";
    }
}

TEST(SdlAudio, ANoteNothingCanPlayAnyMoreGoesWithoutWaitingForTheNextPlay)
{
    // Players move to other notes (a set change) while their old notes sound; no play follows.
    // The old notes go once the mixer is done with them, and not before.
    SdlAudio audio;
    auto own = loaded(audio, note("1_0.mp3"));
    auto pooled = loaded(audio, note("6_0.mp3"), MixerVoice::Pooled);
    own->play();
    pooled->play();
    pooled->play();
    {
        MixerHeld held(audio);
        ASSERT_TRUE(held.found());
        own->setLoadpath(note("1_1.mp3"));    // halts its voice
        pooled->setLoadpath(note("6_1.mp3")); // halts its latest play; the first rings on
        audio.waitDecoded();
        const int rounds = audio.releaseRounds();
        ASSERT_TRUE(eventuallyOnTheEventLoop([&] { return audio.releaseRounds() > rounds; }));
        EXPECT_TRUE(audio.holds(note("1_0.mp3"))) << "let go before the mixer took the halt";
        EXPECT_TRUE(audio.holds(note("6_0.mp3")));
    }
    EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !audio.holds(note("1_0.mp3")); }));
    const bool rings = voicesSounding(audio) > 0;
    EXPECT_TRUE(!rings || audio.holds(note("6_0.mp3"))) << "let go while a voice still plays it";
    EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !audio.holds(note("6_0.mp3")); }));
    EXPECT_TRUE(audio.holds(note("1_1.mp3")));
    EXPECT_TRUE(audio.holds(note("6_1.mp3")));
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

TEST(SdlAudio, DecodingLeavesSdlNothing)
{
    SdlAudio audio;
    ASSERT_TRUE(audio.open());
    auto warmUp = loaded(audio, note("x.mp3")); // the decoder's libraries set themselves up once
    SdlAllocations sdlMemory;
    std::vector<std::unique_ptr<NotePlayer>> players;
    for (const char* file : {"1_0.mp3", "6_20.mp3", "3_5.mp3"})
        players.push_back(loaded(audio, note(file), MixerVoice::Pooled));
    EXPECT_EQ(sdlMemory.live(), 0u) << "a decoded note is left in SDL's memory";
}

} // namespace
} // namespace quorvel::test
