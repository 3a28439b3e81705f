/*
 * Checks that note players made by SdlAudio return from every call at once and report busystate as
 * the program sees it, while the device still opens, notes still decode, or the mixer is held.
 * Each test builds its own SdlAudio, makes players with createPlayer or the loaded helper, and
 * drives them with setLoadpath, play and halt. It then checks busystate, voicesSounding,
 * decodedNotesHeld and, under SDL's disk driver, the samples that were written. Decoding and
 * mixing finish apart from the calling test, so results are read only after waitDecoded,
 * waitCarriedOut or polling with eventually. Files that are not notes are loaded with stderr
 * captured, and each is expected to be reported in exactly one line.
 */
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
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST(SdlNotePlayer, PlaysAskedForBeforeTheirNotesAreReadyReturnAtOnceAndSoundOnceTheyAre)
{
    // Both kinds of hold go through the same checks, so the outcome must not depend on which step
    // keeps the notes from being ready.
    for (Held::What what : {Held::Opening, Held::Decoding}) {
        SCOPED_TRACE(what == Held::Opening ? "the device still opens" : "the notes are still decoded");
        Held held(what);
        SdlAudio& audio = held.audio;
        auto click = audio.createPlayer("MediaPlayer1");
        auto tick = audio.createPlayer("mediaString1(1)", MixerVoice::Pooled);
        auto reloaded = audio.createPlayer("MediaPlayer2");
        auto empty = audio.createPlayer("MediaPlayer3");
        auto halted = audio.createPlayer("MediaPlayer4");
        auto idle = audio.createPlayer("MediaPlayer5");
        click->setLoadpath(note("1_0.mp3"));
        tick->setLoadpath(note("2_0.mp3"));
        reloaded->setLoadpath(note("3_0.mp3"));
        // The final count of five held notes covers 1_0, 2_0, 4_0, 5_0 and 6_0. The replaced 3_0
        // must not stay held, and empty never gets a path.
        reloaded->setLoadpath(note("4_0.mp3")); // only the last path counts
        halted->setLoadpath(note("5_0.mp3"));
        idle->setLoadpath(note("6_0.mp3"));
        // Halting a player that never played leaves busystate at 0 and does not stop later plays.
        click->halt();
        const std::vector<const NotePlayer*> all{click.get(), tick.get(), reloaded.get(), empty.get(), halted.get(), idle.get()};
        for (const auto* player : all)
            EXPECT_EQ(player->busystate(), 0) << player->name();
        EXPECT_EQ(reloaded->loadpath(), note("4_0.mp3"));
        // In the opening case the load must be waiting on the device. In the decoding case this
        // polls until the hold has seen a decode begin.
        if (what == Held::Opening)
            EXPECT_TRUE(audio.opening()) << "a load waited for the device";
        else
            EXPECT_TRUE(eventually([&] { return held.decodes > 0; })) << "decoding is under way";

        // Held up as it is, every call returns at once; a play counts as sounding, a halt drops it.
        click->play();
        // ManualClock::at(0) gives a due time far in the past, so the play starts as soon as its
        // note is ready instead of being scheduled ahead.
        tick->play(TickNote::startsChain(ManualClock::at(0))); // due long ago: as soon as its note is there
        reloaded->play();
        empty->play();
        halted->play();
        halted->halt();
        // Expected busystate for each player in all. Click, tick and reloaded played. Empty has no
        // path, halted was halted right after its play, and idle never played, so those three read
        // 0.
        const std::vector<int> sounding{NotePlayer::kSounding, NotePlayer::kSounding, NotePlayer::kSounding, 0, 0, 0};
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->busystate(), sounding[i]) << all[i]->name();
        EXPECT_EQ(audio.opening(), what == Held::Opening);
        EXPECT_TRUE(audio.opening() || audio.decoding());

        // Releasing the hold lets opening or decoding finish, and waitDecoded blocks until every
        // pending note is ready.
        held.letGo();
        audio.waitDecoded();
        EXPECT_FALSE(audio.opening());
        EXPECT_FALSE(audio.decoding());
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->busystate(), sounding[i]) << all[i]->name();
        // Three voices: click, tick and reloaded. The plays of empty and halted must not start
        // once notes arrive.
        EXPECT_EQ(voicesSounding(audio), 3) << "the waiting plays, and only they, started";
        EXPECT_EQ(audio.decodedNotesHeld(), 5u) << "a path replaced before the device opened was decoded";
    }
}

// Loadpath must read back any string unchanged, including an absent folder, a backslash path, a
// trailing space, an empty path and a repeated path. No load may change busystate or start a
// voice.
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
        // Each path is set twice, with selfstart off and then on, so setting selfstart alone must
        // never start playback.
        for (bool selfstart : {false, true}) {
            player->setLoadpath(path);
            player->setSelfstart(selfstart);
            EXPECT_EQ(player->loadpath(), path);
            EXPECT_EQ(player->busystate(), 0) << path;
            EXPECT_EQ(voicesSounding(audio), 0) << path;
        }
    }
    // Waits for the decodes of these paths before the capture ends, so their error reports fall
    // inside it.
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

// MixerHeld blocks the mixer, and taken() counts orders the mixer has accepted. An unchanged count
// shows the calls only queued their orders.
TEST(SdlNotePlayer, PlaysAndHaltsNeverWaitForTheMixerAndItCarriesThemOutInOrder)
{
    SdlAudio audio;
    auto own = loaded(audio, note("1_0.mp3"));
    auto pooled = loaded(audio, note("2_0.mp3"), MixerVoice::Pooled);
    auto halted = loaded(audio, note("3_0.mp3"));
    MixerHeld held(audio);
    const uint64_t takenBefore = audio.device()->mixer().taken();
    ASSERT_TRUE(held.found());
    // The lambda runs while the mixer is held. The bool must come back true, meaning every play
    // and halt finished without the mixer.
    const bool returned = returnsWhileTheMixerIsHeld(held, [&] {
        // Each play replaces the one before on its voice before the mixer has seen either.
        own->play();
        own->play(TickNote::startsChain(std::chrono::steady_clock::now()));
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
    // Own's two plays collapse onto its one voice and the pooled voice keeps both of its plays, so
    // 1 + 2 + 0 gives three.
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
        // 3000 plays overflow what the held mixer takes, so the plays beyond that are dropped
        // instead of blocking the caller.
        for (int i = 0; i < 3000; ++i)
            player->play();
        EXPECT_EQ(player->busystate(), NotePlayer::kSounding) << "the last play taken still counts";
        late->play();
        // Late plays after the queue has filled, so its play is dropped and busystate must stay 0.
        EXPECT_EQ(late->busystate(), 0) << "a dropped play counts as sounding";
    });
    EXPECT_TRUE(returned) << "a play waited for the mixer without end";
    held.letGo();
    // After letGo only one voice sounds: player's repeated plays share its own voice, and late's
    // dropped play never reached the mixer.
    EXPECT_EQ(voicesSounding(audio), 1);
    EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
    player->halt();
    late->play();
    // Once player is halted and late plays again, the single voice is late's.
    EXPECT_EQ(voicesSounding(audio), 1) << "plays are taken again once the mixer mixes";
    EXPECT_EQ(late->busystate(), NotePlayer::kSounding);
}

// Any setLoadpath halts the sounding note: a different note, the same note, a missing file or an
// empty path.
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
        // A fresh player in each case, so every load starts from a sounding 3_2.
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

// A halt at a tick's moment ahead: to the program the player is silent at once, while its note
// sounds on in the stream up to the halt's frame and fades out there, a second ahead (the furthest
// the mixer places anything). A load meanwhile does not cut it sooner, and the player's next play
// sounds beside it on a voice of its own; the note stays in memory while it fades.
TEST(SdlNotePlayer, AHaltAtATickAheadLetsTheNoteSoundUpToItsFrame)
{
    QTemporaryDir dir;
    const std::string raw = (fs::path(dir.path().toStdString()) / "mixed.raw").string();
    // The disk driver writes the mix to a file in the temporary directory, so the actual output
    // can be compared sample by sample.
    ScopedEnv disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()}};
    MixedStream stream(10);
    ::testing::internal::CaptureStderr(); // the disk driver announces itself
    SdlAudio audio;
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(audio.driver(), "disk");
    ASSERT_TRUE(stream.attach(audio));
    auto player = loaded(audio, note("1_0.mp3"));
    player->play();
    const std::vector<int64_t> first = audio.soundingStarts();
    ASSERT_EQ(first.size(), 1u);
    // The halt's tick is due ten seconds ahead. Because the mixer places nothing more than a
    // second ahead, the halt should land about one second after it is taken.
    player->halt(TickNote::startsChain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(player->busystate(), 0);
    ASSERT_TRUE(audio.waitCarriedOut());
    // The mixer's frame count once the halt was carried out is the reference point for the
    // one-second expectation.
    const int64_t haltTaken = audio.device()->mixer().frames();
    player->setLoadpath(note("1_5.mp3"));
    audio.waitDecoded();
    // Two notes are expected: 1_0 still fading and 1_5 just loaded.
    EXPECT_EQ(audio.decodedNotesHeld(), 2u) << "the note that fades out was freed";
    player->play();
    const std::vector<int64_t> second = audio.soundingStarts();
    ASSERT_EQ(second.size(), 1u) << "the note halted counts as sounding";
    // Two seconds of frames after the halt, which is past the one-second halt point plus its fade.
    const int64_t end = haltTaken + 2 * SoundDevice::kRate;
    ASSERT_TRUE(eventually([&] { return audio.device()->mixer().frames() > end; }));
    EXPECT_EQ(audio.decodedNotesHeld(), 1u) << "the note that faded out is still held";

    // The stream less the second note is the first one up to the halt, then its fade.
    const std::vector<float> mixed = stream.mono();
    const std::vector<float> older = decodeNote(note("1_0.mp3")), newer = decodeNote(note("1_5.mp3"));
    // Returns 0 outside a note, so frames before a note's start or after its end count as silence.
    const auto sample = [](const std::vector<float>& n, int64_t i) { return i >= 0 && i < static_cast<int64_t>(n.size()) ? n[static_cast<size_t>(i)] : 0.0f; };
    const int64_t base = stream.firstFrame();
    std::optional<int64_t> halted;
    // Subtracting the second note leaves only the first. The first frame where that remainder
    // strays more than 0.002 from the decoded 1_0 is where the halt took effect.
    for (int64_t f = first[0]; f < end && !halted; ++f) {
        const float rest = sample(mixed, f - base) - sample(newer, f - second[0]);
        if (std::abs(rest - sample(older, f - first[0])) > 0.002f)
            halted = f;
    }
    ASSERT_TRUE(halted) << "the first note was never halted";
    // That frame must lie within two buffers of one second (kRate frames) after haltTaken.
    EXPECT_NEAR(static_cast<double>(*halted - haltTaken), SoundDevice::kRate, 2 * SdlAudio::kBufferFrames)
        << "not a second after the halt was taken";
    for (int64_t f = *halted; f < end; ++f) {
        const float rest = sample(mixed, f - base) - sample(newer, f - second[0]);
        // From kFadeFrames after the halt the remainder must be silent. Before that, it may not be
        // louder than the unhalted note.
        if (f >= *halted + VoiceMixer::kFadeFrames) {
            ASSERT_NEAR(rest, 0.0f, 0.0005f) << "the first note still sounds " << f - *halted << " frames after its halt";
        } else {
            ASSERT_LE(std::abs(rest), std::abs(sample(older, f - first[0])) + 0.0005f) << "louder while it fades";
        }
    }
}

TEST(SdlNotePlayer, WithoutANoteLoadedPlayDoesNothing)
{
    SdlAudio audio;
    auto fresh = audio.createPlayer("MediaPlayer1");
    fresh->play();
    auto emptied = loaded(audio, note("1_0.mp3"));
    // Emptying the path of a loaded player must make its next play do nothing.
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
        // Rate and channels are copied out of the block so they can be used after the device is
        // destroyed and the recording is complete.
        rate = SoundDevice::kRate;
        channels = VoiceMixer::kChannels;
        auto player = loaded(audio, note("1_0.mp3"));
        player->play();
        // The note ends on its own, so this polls until busystate leaves kSounding.
        EXPECT_TRUE(eventually([&] { return player->busystate() != NotePlayer::kSounding; }));
        EXPECT_EQ(voicesSounding(audio), 0);
        EXPECT_EQ(player->loadpath(), note("1_0.mp3"));
        EXPECT_EQ(audio.decodedNotesHeld(), 1u);
    }
    // What the mixer wrote is the whole note at its pitch: the low E string.
    std::ifstream in(recording, std::ios::binary);
    std::vector<int16_t> frames;
    // The file holds interleaved 16-bit samples. The next loop keeps the first channel of each
    // frame and scales it by 32768 into floats.
    for (int16_t sample; in.read(reinterpret_cast<char*>(&sample), sizeof sample);)
        frames.push_back(sample);
    ASSERT_GT(channels, 0);
    std::vector<float> mono;
    for (size_t i = 0; i + static_cast<size_t>(channels) <= frames.size(); i += static_cast<size_t>(channels))
        mono.push_back(static_cast<float>(frames[i]) / 32768.0f);
    const auto loud = [](float s) { return std::abs(s) > 0.01f; };
    const auto first = std::find_if(mono.begin(), mono.end(), loud);
    ASSERT_NE(first, mono.end()) << "nothing was mixed";
    // The first and last samples above 0.01 bound the audible note, whose length must fall between
    // 1.5 and 2.1 seconds.
    const auto last = std::find_if(mono.rbegin(), mono.rend(), loud).base();
    const double seconds = static_cast<double>(last - first) / rate;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 2.1);
    // Pitch is measured from 0.3 s after onset, past the attack, and must be within 5 cents of
    // 82.41 Hz.
    const size_t start = static_cast<size_t>(first - mono.begin()) + static_cast<size_t>(0.3 * rate);
    EXPECT_NEAR(centsBetween(estimatePitch(mono, rate, start), 82.41), 0.0, 5.0);
}

TEST(SdlNotePlayer, AMissingOrBrokenFileStaysSilentAndIsReportedOnce)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // Writes one file holding only text and one of zero bytes.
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
        // A sounding player for each path. Loading the bad path into it must stop its note and
        // start nothing in its place.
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
        // Three players load the path, and first loads it twice, yet stderr must name it in only
        // one line.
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
    // Each kind of file that is not a note, paired with the words its report must contain.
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
        // The report must read as the path, ": " and the reason, and must not contain the text
        // NULL src.
        EXPECT_NE(messages.find(path + ": "), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
        EXPECT_EQ(messages.find("NULL src"), std::string::npos) << messages;
        EXPECT_EQ(first->busystate(), 0);
        EXPECT_EQ(second->loadpath(), path);
        // No case may leave anything decoded, so the held count stays zero throughout.
        EXPECT_EQ(audio.decodedNotesHeld(), 0u);
    }
    // Every FIFO case must be rejected without the FIFO ever being opened.
    EXPECT_FALSE(specials.fifoOpened());

    // A symlink to a real note plays it.
    fs::create_symlink(note("1_0.mp3"), folder / "link.mp3");
    auto linked = loaded(audio, (folder / "link.mp3").string());
    linked->play();
    EXPECT_EQ(linked->busystate(), NotePlayer::kSounding);
}

} // namespace
} // namespace quorvel::test
