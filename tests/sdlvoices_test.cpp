#include "app/mainwindow.h"
#include "app/program.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "custom/cdatacodec.h"
#include "audio/notedecoder.h"
#include "platform/platform.h"
#include "audio/realtime.h"
#include "audio/sdlaudio.h"
#include "audio/sdllibrary.h"
#include "audio/sounddevice.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "support/audiocheck.h"
#include "support/customcheck.h"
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
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST(SdlNotePlayer, PlayersShareOneDecodedNote)
{
    SdlAudio audio;
    auto a = loaded(audio, note("4_2.mp3"));
    auto b = loaded(audio, note("4_2.mp3"));
    EXPECT_EQ(audio.decodedNotesHeld(), 1u);
    auto c = loaded(audio, note("4_3.mp3"));
    EXPECT_EQ(audio.decodedNotesHeld(), 2u);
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

    a->setLoadpath(note("4_2.mp3")); // back to the note b sounds
    EXPECT_EQ(b->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(audio.decodedNotesHeld(), 2u);
    a->play();
    EXPECT_EQ(voicesSounding(audio), 2);
}

TEST(SdlNotePlayer, ADecodedNoteLivesWhileAVoiceStillPlaysIt)
{
    SdlAudio audio;
    auto voice = loaded(audio, note("6_3.mp3"), MixerVoice::Pooled);
    voice->play();
    voice->play();
    voice->setLoadpath(note("6_5.mp3")); // halts the latest play only
    EXPECT_EQ(voicesSounding(audio), 1);
    voice.reset();
    // No player holds 6_3 any more, but the earlier play still sounds it.
    EXPECT_EQ(voicesSounding(audio), 1);
    EXPECT_EQ(audio.decodedNotesHeld(), 1u);
    auto again = loaded(audio, note("6_3.mp3"));
    EXPECT_EQ(audio.decodedNotesHeld(), 1u) << "decoded a second time";
}

TEST(SdlNotePlayer, PooledPlaysOfOneVoiceOverlapAndHaltStopsOnlyTheLatest)
{
    SdlAudio audio;
    auto pooled = loaded(audio, note("2_5.mp3"), MixerVoice::Pooled);
    auto other = loaded(audio, note("2_7.mp3"), MixerVoice::Pooled);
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

TEST(SdlNotePlayer, ManyPlayersEachSoundOnTheirOwnVoice)
{
    SdlAudio audio;
    // Many players at once, each on a voice of its own: beat players come six to a beat.
    constexpr int kPlayers = 150;
    std::vector<std::unique_ptr<NotePlayer>> players;
    for (int i = 0; i < kPlayers; ++i)
        players.push_back(loaded(audio, note("1_5.mp3")));
    auto pooled = loaded(audio, note("1_7.mp3"), MixerVoice::Pooled);
    for (auto& player : players)
        player->play();
    pooled->play();
    for (auto& player : players)
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding) << player->name();
    EXPECT_EQ(voicesSounding(audio), kPlayers + 1);
    EXPECT_EQ(audio.decodedNotesHeld(), 2u);
}

TEST(SdlNotePlayer, AVoiceGivenBackComesCleanToTheNextPlayer)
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

TickTime ahead()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

bool playsPlacedAhead(SdlAudio& audio, NotePlayer& player)
{
    return eventually([&] {
        player.play(TickNote::startsChain(ahead()));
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
    timed->play(TickNote::startsChain(ahead()));
    late->play(TickNote::startsChain(ManualClock::at(0)));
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


// Past the ceiling of voices a play never waits and never grows anything: it takes the voice of
// the oldest pooled play, and a player's own voice rings on.
TEST(SdlNotePlayer, BeyondTheCeilingAPlayTakesTheOldestPooledVoice)
{
    SdlAudio audio;
    auto own = loaded(audio, note("1_0.mp3"));
    auto oldest = loaded(audio, note("2_0.mp3"), MixerVoice::Pooled);
    auto many = loaded(audio, note("3_0.mp3"), MixerVoice::Pooled);
    own->play();
    oldest->play();
    for (int i = 0; i < VoiceMixer::kVoices - 1; ++i)
        many->play();
    EXPECT_EQ(voicesSounding(audio), VoiceMixer::kVoices);
    EXPECT_EQ(own->busystate(), NotePlayer::kSounding);
    EXPECT_EQ(oldest->busystate(), 0) << "the oldest pooled play gave way";
    EXPECT_EQ(many->busystate(), NotePlayer::kSounding);
}

const std::vector<int> kSixStrings{1, 2, 3, 4, 5, 6};

// A strum's strings that sound, each as far after the one before as a listener hears 60 ms for
// each string from that one to it: frames at the rate the device was opened at, within half a
// millisecond. `strings`: the string each start is of.
void expectStrumGaps(const std::vector<int64_t>& starts, const std::vector<int>& strings = kSixStrings)
{
    ASSERT_EQ(starts.size(), strings.size());
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR(static_cast<double>(starts[k] - starts[k - 1]), 0.06 * SoundDevice::kRate * (strings[k] - strings[k - 1]), 22)
            << "strings " << strings[k - 1] << " and " << strings[k];
}

// The strum's notes found in `left`, what was mixed from any frame before its first on, one after
// another at the frames the mixer chose for them (`starts`); `strings` as above.
void expectNotesAtTheirFrames(std::vector<float> left, int rate, const std::vector<std::vector<float>>& notes,
                              const std::vector<int64_t>& starts, const std::vector<int>& strings = kSixStrings)
{
    NoteRun run;
    for (const auto& n : notes)
        run.notes.push_back(&n);
    run.to = static_cast<double>(left.size());
    int widest = 1; // the most strings from one that sounds to the next
    for (size_t k = 1; k < strings.size(); ++k)
        widest = std::max(widest, strings[k] - strings[k - 1]);
    run.earliest = 0.03 * rate;
    run.latest = (0.06 * widest + 0.03) * rate;
    run.until = static_cast<int64_t>(left.size());
    const std::vector<int64_t> onsets = findNotes(left, rate, run);
    ASSERT_EQ(onsets.size(), notes.size()) << "strings sounded together";
    for (size_t k = 1; k < onsets.size(); ++k)
        EXPECT_EQ(onsets[k] - onsets[0], starts[k] - starts[0]) << "string " << strings[k] << " sounds off the frame the mixer chose";
}

// A strum whose notes are not ready when its ticks come due, because the device still opens or
// the notes are still decoded: its strings start 60 ms apart from where the first one starts.
TEST(SdlNotePlayer, ALateStrumKeepsItsChainOfStrings)
{
    for (Held::What what : {Held::Opening, Held::Decoding}) {
        SCOPED_TRACE(what == Held::Opening ? "the device still opens" : "the notes are still decoded");
        Held held(what);
        std::vector<std::unique_ptr<NotePlayer>> strings;
        for (int s = 1; s <= 6; ++s) {
            strings.push_back(held.audio.createPlayer("MediaPlayer" + std::to_string(s)));
            strings.back()->setLoadpath(note(std::to_string(s) + "_3.mp3"));
        }
        // The strum's ticks, long past by the time the notes are there.
        for (int s = 0; s < 6; ++s)
            strings[static_cast<size_t>(s)]->play(TickNote{ManualClock::at(200 + 60 * s), ManualClock::at(200)});
        held.letGo();
        held.audio.waitDecoded();
        const std::vector<int64_t> starts = held.audio.soundingStarts();
        ASSERT_NO_FATAL_FAILURE(expectStrumGaps(starts));
    }
}

// A strum whose notes become ready in another order than its strings (a set just chosen is still
// decoded, string 6's note first as the chord loaders load it, and another string's note at hand):
// a string whose note is ready waits for the strings before it, so that they start in order, each
// 60 ms after the one before, and no two together.
TEST(SdlNotePlayer, AStringWaitsForTheStringsBeforeItWhoseNotesAreNotReady)
{
    std::promise<void> gate;
    std::shared_future<void> goes = gate.get_future().share();
    const std::string atHand = note("3_3.mp3");
    SdlAudio audio{SdlAudio::Opening::Wait, {}, [goes, atHand](const std::string& path) {
                       if (path != atHand)
                           goes.wait();
                   }};
    std::vector<std::unique_ptr<NotePlayer>> strings(6);
    for (int s : {3, 6, 5, 4, 2, 1}) {
        strings[static_cast<size_t>(s - 1)] = audio.createPlayer("MediaPlayer" + std::to_string(s));
        strings[static_cast<size_t>(s - 1)]->setLoadpath(note(std::to_string(s) + "_3.mp3"));
    }
    ASSERT_TRUE(eventuallyOnTheEventLoop([&] { return audio.decodedNotesHeld() == 1; })) << "string 3's note was not decoded";
    // The strum's ticks, long past by the time the notes are there.
    for (int s = 0; s < 6; ++s)
        strings[static_cast<size_t>(s)]->play(TickNote{ManualClock::at(200 + 60 * s), ManualClock::at(200)});
    EXPECT_EQ(voicesSounding(audio), 0) << "string 3 started before strings 1 and 2";
    EXPECT_EQ(strings[2]->busystate(), NotePlayer::kSounding) << "string 3's play was dropped";
    gate.set_value();
    audio.waitDecoded();
    const std::vector<int64_t> starts = audio.soundingStarts();
    ASSERT_NO_FATAL_FAILURE(expectStrumGaps(starts));
}

// A strum heard in the mixed stream, on SDL's drivers that pace themselves by sleeping, per cents
// off the rate they were opened at (the disk driver also when told to sleep less per buffer): its
// strings start where the mixer put them, 60 ms of the opened rate apart, whether the ticks came on
// time or long before the notes were decoded.
TEST(SdlNotePlayer, AStrumSoundsAsAStrumInTheMixedStreamOnEveryDriver)
{
    QTemporaryDir dir;
    const std::string raw = (fs::path(dir.path().toStdString()) / "mixed.raw").string();
    struct Driver {
        const char* what;
        const char* name;
        const char* sleep; // ms per buffer for the disk driver; null: its own
    };
    const Driver drivers[] = {
        {"SDL's silent driver", "dummy", nullptr},
        {"SDL's disk driver", "disk", nullptr},
        {"SDL's disk driver, sleeping less", "disk", "10"},
    };
    for (const Driver& driver : drivers) {
        for (bool onTime : {true, false}) {
            SCOPED_TRACE(std::string(driver.what) + (onTime ? ", the ticks on time" : ", the notes decoded after the ticks"));
            ScopedEnv env{{"SDL_AUDIODRIVER", driver.name}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
            std::optional<ScopedEnv> sleep;
            if (driver.sleep)
                sleep.emplace(std::initializer_list<std::pair<const char*, const char*>>{{"SDL_DISKAUDIODELAY", driver.sleep}});
            MixedStream stream(10);
            std::promise<void> gate;
            std::shared_future<void> goes = gate.get_future().share();
            ::testing::internal::CaptureStderr(); // the disk driver announces itself
            SdlAudio audio{SdlAudio::Opening::Wait, {}, [goes](const std::string&) { goes.wait(); }};
            ::testing::internal::GetCapturedStderr();
            ASSERT_EQ(audio.driver(), driver.name);
            ASSERT_TRUE(stream.attach(audio));
            // The device runs a while first: its clock has followed the driver's own pace.
            ASSERT_TRUE(eventually([&] { return stream.span().seconds > 0.5; }));
            std::vector<std::unique_ptr<NotePlayer>> strings;
            std::vector<std::vector<float>> notes;
            for (int s = 1; s <= 6; ++s) {
                const std::string path = note(std::to_string(s) + "_0.mp3");
                notes.push_back(decodeNote(path));
                strings.push_back(audio.createPlayer("MediaPlayer" + std::to_string(s)));
                strings.back()->setLoadpath(path);
            }
            if (onTime) {
                gate.set_value();
                audio.waitDecoded();
            }
            const TickTime pressed = onTime ? std::chrono::steady_clock::now() : ManualClock::at(0);
            for (int s = 0; s < 6; ++s)
                strings[static_cast<size_t>(s)]->play(
                    TickNote{pressed + std::chrono::milliseconds(200 + 60 * s), pressed + std::chrono::milliseconds(200)});
            if (!onTime) {
                gate.set_value();
                audio.waitDecoded();
            }
            const std::vector<int64_t> starts = audio.soundingStarts();
            ASSERT_NO_FATAL_FAILURE(expectStrumGaps(starts));
            const int64_t end = starts.back() + SoundDevice::kRate / 5;
            ASSERT_TRUE(eventually([&] { return audio.device()->mixer().frames() > end; }));
            // The recording begins where the tap was attached, a buffer or so into the stream.
            expectNotesAtTheirFrames(stream.mono(), stream.rate(), notes, starts);
        }
    }
}

// A saved chord whose strings 2 and 5 name no fret, strummed in the window on the real players,
// into the file SDL's disk driver writes: strings 1, 3, 4 and 6 sound, each as many 60 ms after the
// one before as the strings between them, the silent ones counted. The virtual clock's ticks are
// long past for the mixer, so every string but the first keeps its place only through its chain.
TEST(SdlNotePlayer, AStrumKeepsItsChainAcrossStringsThatNameNoFret)
{
    QTemporaryDir dir;
    const fs::path program = dir.path().toStdString();
    const fs::path set = program / "notes_effects" / "clean";
    fs::create_directories(set);
    for (const std::string& file : setNoteFiles())
        fs::create_symlink(builtProgramDir() / "notes_effects" / "clean" / file, set / file);
    std::ofstream(program / custom::kCdataFileName, std::ios::binary) << cdataBytes({cdataLine("Gaps", "3.21.2.0.-1.0")});
    const std::vector<int> strings{1, 3, 4, 6};
    const std::vector<std::string> files{"1_3.mp3", "3_2.mp3", "4_0.mp3", "6_0.mp3"};

    const std::string raw = (program / "mixed.raw").string();
    ScopedEnv disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
    MixedStream stream(10);
    ::testing::internal::CaptureStderr(); // the disk driver announces itself
    auto sdl = std::make_unique<SdlAudio>();
    ::testing::internal::GetCapturedStderr();
    SdlAudio& audio = *sdl;
    ASSERT_EQ(audio.driver(), "disk");
    ASSERT_TRUE(stream.attach(audio));
    Platform platform = testPlatform(program, std::move(sdl));
    auto& time = static_cast<ManualClock&>(*platform.timers);
    std::vector<int64_t> starts;
    {
        MainWindow w(platform);
        w.load();
        time.advance(100); // start-up's loaders
        w.lists().selectRoot(chords::kSeparatorIndex + 1);
        ASSERT_EQ(w.lists().rootText(), "Gaps");
        time.advance(100);
        audio.waitDecoded();
        w.sound().cmdStrum()->click();
        time.advance(SoundEngine::kStrumDelayMs + 5 * SoundEngine::kStrumStepMs);
        starts = audio.soundingStarts();
        ASSERT_NO_FATAL_FAILURE(expectStrumGaps(starts, strings));
        const int64_t end = starts.back() + SoundDevice::kRate / 5;
        ASSERT_TRUE(eventually([&] { return audio.device()->mixer().frames() > end; }));
    }
    platform.audio.reset();
    std::vector<float> written = stream.monoWritten(raw);
    ASSERT_FALSE(written.empty()) << "the driver's file does not hold the stream";
    std::vector<std::vector<float>> notes;
    for (const std::string& file : files)
        notes.push_back(decodeNote(note(file)));
    expectNotesAtTheirFrames(std::move(written), stream.rate(), notes, starts, strings);
}

} // namespace
} // namespace quorvel::test
