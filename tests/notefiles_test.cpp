#include "app/mainwindow.h"
#include "audio/decodequeue.h"
#include "audio/mp3length.h"
#include "platform/platform.h"
#include "platform/programfolder.h"
#include "audio/sdlaudio.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "support/mp3frames.h"
#include "support/otherformats.h"
#include "support/rig.h"
#include "support/setmessages.h"
#include "support/hostilefiles.h"
#include "support/windowprocess.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = test::HostileFiles::Kind;
using test::Bytes;
using test::bytesOf;
using test::kCdFrames;
using test::kLowestFrames;
using test::silentFrames;
using test::operator+;
using test::aiffHeader;
using test::flacOfSilence;
using test::midiOfYears;
using test::oggOfSilence;
using test::vocHeader;
using test::wavAtOneHertz;

using test::kCdFramesInBound;
using test::kLowestFramesInBound;
using test::lacksMessage;
using test::texts;

// A note our generator wrote, as bytes.
Bytes builtNote(const std::string& file)
{
    return test::readBytes(test::builtProgramDir() / "notes_effects" / "clean" / file);
}

NoteFileFault faultOf(Kind kind)
{
    switch (kind) {
    case Kind::Missing:
    case Kind::Dangling: return NoteFileFault::Missing;
    case Kind::Fifo:
    case Kind::FifoLink:
    case Kind::Directory:
    case Kind::DeviceLink: return NoteFileFault::NotAFile;
    case Kind::Oversize: return NoteFileFault::TooLarge;
    case Kind::Empty: return NoteFileFault::Empty;
    }
    return NoteFileFault::None;
}

TEST(NoteFileCheck, RefusesEveryFileThatIsNoNoteWithoutOpeningIt)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    test::HostileFiles specials;
    for (Kind kind : test::HostileFiles::all()) {
        SCOPED_TRACE(test::HostileFiles::name(kind));
        const fs::path path = folder / (std::string(test::HostileFiles::name(kind)) + ".mp3");
        specials.make(path, kind);
        EXPECT_EQ(noteFileFault(path), faultOf(kind));
        EXPECT_EQ(checkNoteFile(path), faultOf(kind));
        std::vector<unsigned char> bytes{1, 2, 3};
        EXPECT_EQ(readNoteFile(path, bytes), faultOf(kind));
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_FALSE(specials.fifoOpened());
}

TEST(NoteFileCheck, ReadsARegularFileUpToTheLimitAlsoThroughASymlink)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const Bytes note = test::id3v2Tag("note") + silentFrames(kCdFrames, 2);
    test::writeBytes(folder / "note.mp3", note);
    fs::create_symlink(folder / "note.mp3", folder / "link.mp3");
    // A tag fills the file up to the limit; two frames end it.
    const Bytes frames = silentFrames(kCdFrames, 2);
    const Bytes tag = test::id3v2Tag("limit", kNoteFileLimit - frames.size() - test::id3v2Tag("limit").size());
    test::writeBytes(folder / "limit.mp3", tag + frames);
    const std::vector<std::pair<std::string, size_t>> files{
        {"note.mp3", note.size()}, {"link.mp3", note.size()}, {"limit.mp3", kNoteFileLimit}};
    for (const auto& [file, size] : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(noteFileFault(folder / file), NoteFileFault::None);
        EXPECT_EQ(checkNoteFile(folder / file), NoteFileFault::None);
        std::vector<unsigned char> bytes;
        ASSERT_EQ(readNoteFile(folder / file, bytes), NoteFileFault::None);
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
    }
}

struct PlayCase {
    const char* file;
    Bytes bytes;
    NoteFileFault fault;
};

// What each kind of file decodes to was measured through the mixer: the MIDI note never returned,
// the others took 9 to 10 s and 1.1 to 2.1 GB. None of them may be decoded, and each is reported
// for the reason the set's check gives.
TEST(NoteFileCheck, OnlyMp3sOfANotesLengthReachTheDecoder)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const Bytes note = builtNote("1_0.mp3");
    const std::vector<PlayCase> cases{
        {"midi.mp3", midiOfYears(), NoteFileFault::NotMp3},
        {"hour.mp3", silentFrames(kLowestFrames, 50000), NoteFileFault::TooLong},
        {"flac.mp3", flacOfSilence(), NoteFileFault::NotMp3},
        {"ogg.mp3", oggOfSilence(), NoteFileFault::NotMp3},
        {"wav.mp3", wavAtOneHertz(), NoteFileFault::NotMp3},
        {"aiff.mp3", aiffHeader(), NoteFileFault::NotMp3},
        {"voc.mp3", vocHeader(), NoteFileFault::NotMp3},
        {"text.mp3", bytesOf("not a sound\n"), NoteFileFault::NotMp3},
        {"junk.mp3", Bytes(note.begin(), note.begin() + 2000) + bytesOf("junk") + Bytes(note.begin() + 2000, note.end()),
         NoteFileFault::None},
        {"lone.mp3", Bytes{0xFF, 0xFB, 0x90, 0x64} + Bytes(413, 0), NoteFileFault::Damaged},
        {"riff.mp3", bytesOf("RIFF") + Bytes{0, 0, 0, 0} + bytesOf("WAVEdata") + Bytes{0, 0, 0, 0} + note,
         NoteFileFault::NotMp3},
        {"over.mp3", silentFrames(kCdFrames, kCdFramesInBound + 1), NoteFileFault::TooLong},
        {"under.mp3", silentFrames(kCdFrames, kCdFramesInBound), NoteFileFault::None},
        {"tagged.mp3", test::id3v2Tag("E2", 512) + note + test::apeTag() + test::id3v1Tag(), NoteFileFault::None},
    };
    for (const PlayCase& c : cases)
        test::writeBytes(folder / c.file, c.bytes);

    SdlAudio audio;
    ASSERT_TRUE(audio.open());
    const long long before = test::residentBytes();
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (folder / c.file).string();
        EXPECT_EQ(checkNoteFile(path), c.fault) << "the set's check agrees";
        const Mp3Length length = measureMp3(c.bytes);
        ASSERT_EQ(length.fault, c.fault) << describe(length);

        ::testing::internal::CaptureStderr();
        auto player = audio.createPlayer("MediaPlayer1", AudioBackend::MixerVoice::Own);
        player->setSelfstart(false);
        for (int load = 0; load < 2; ++load) {
            player->setLoadpath(path);
            player->play();
        }
        audio.waitDecoded();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        if (c.fault == NoteFileFault::None) {
            EXPECT_EQ(errors, "");
            EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
        } else {
            EXPECT_EQ(errors, "quorvel: cannot play " + path + ": " + describe(length) + "\n");
            EXPECT_EQ(player->busystate(), 0);
        }
        EXPECT_EQ(audio.decodedNotesHeld(), c.fault == NoteFileFault::None ? 1u : 0u); // held by this player alone
        player->halt();
    }
    // Well beyond the 30 s decoded from "under.mp3" (5 MB), far below what decoding any other took.
    EXPECT_LT(test::residentBytes() - before, 100LL * 1024 * 1024);
}

// What the decoding thread hands back says whether the note passed its check first: the window
// tells only those, as the set's message counts the others. A mixer format the converter cannot
// make refuses a note that passes.
TEST(DecodeQueue, SaysWhetherANoteWasRefusedAfterItsCheck)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    test::writeBytes(folder / "note.mp3", builtNote("1_0.mp3"));
    test::writeBytes(folder / "text.mp3", bytesOf("not a sound\n"));
    struct Case {
        const char* what;
        MixFormat format;
        const char* file;
        bool plays;
        bool afterCheck;
    };
    const std::vector<Case> cases{
        {"a note", MixFormat{}, "note.mp3", true, false},
        {"no MP3", MixFormat{}, "text.mp3", false, false},
        {"a note, a mixer format that is none", MixFormat{0, 2, 44100}, "note.mp3", false, true},
        {"no MP3, a mixer format that is none", MixFormat{0, 2, 44100}, "text.mp3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeQueue queue(c.format, {}, {});
        queue.ask((folder / c.file).string());
        queue.wait();
        const std::vector<DecodeQueue::Decoded> decoded = queue.take();
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].note != nullptr, c.plays) << decoded[0].why;
        EXPECT_EQ(decoded[0].afterCheck, c.afterCheck);
        EXPECT_EQ(decoded[0].why.empty(), c.plays);
    }
}

// Every note our generator wrote: LAME's frames behind its info frame, nothing else.
TEST(NoteFileCheck, EveryGeneratedNoteIsAnMp3OfANotesLength)
{
    const fs::path sets = test::builtProgramDir() / "notes_effects";
    for (const char* set : {"chorus", "clean", "nylon"}) {
        for (const std::string& file : setNoteFiles()) {
            SCOPED_TRACE(std::string(set) + "/" + file);
            const Mp3Length length = measureMp3(test::readBytes(sets / set / file));
            EXPECT_EQ(length.fault, NoteFileFault::None) << describe(length.fault);
            EXPECT_EQ(length.sampleRate, 44100);
            EXPECT_GT(length.samples, 44100u / 10);
            EXPECT_LT(length.samples, 5u * 44100);
        }
    }
}

// Root reads every file, so as root the check runs in a child that has become nobody.
TEST(NoteFileCheck, AFileThatCannotBeReadIsRefused)
{
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "1_0.mp3";
    std::ofstream(path) << "ID3";
    fs::permissions(path, fs::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(noteFileFault(path), NoteFileFault::Unreadable);
        return;
    }
    fs::permissions(dir.path().toStdString(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing here allocates: the test process may have had other threads.
        if (!test::becomeNobody())
            ::_exit(2);
        ::_exit(noteFileFault(path) == NoteFileFault::Unreadable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody; 1: the file was taken as readable";
}

// The program started on a set whose C major notes are a FIFO, a symlink to /dev/zero, a
// directory and an oversize file, with the real players on SDL's dummy driver. Its folder is
// reached as the program reaches its own, through /proc; stderr names each file in the folder as
// the user knows it.
TEST(BrokenNoteFiles, StartUpNeitherHangsNorFloodsAndTheOtherStringsSound)
{
    QTemporaryDir dir;
    const fs::path program = fs::canonical(dir.path().toStdString());
    const ProgramFolder reached = ProgramFolder::at(program);
    ASSERT_TRUE(reached.found()) << reached.failure();
    const fs::path set = program / "notes_effects" / "clean";
    fs::create_directories(set);
    const fs::path built = test::builtProgramDir() / "notes_effects" / "clean";
    const std::map<std::string, Kind> broken{
        {"x.mp3", Kind::DeviceLink}, {"2_3.mp3", Kind::Fifo}, {"3_2.mp3", Kind::Oversize}, {"4_0.mp3", Kind::Directory}};
    test::HostileFiles specials;
    for (const std::string& file : setNoteFiles()) {
        if (auto it = broken.find(file); it != broken.end())
            specials.make(set / file, it->second);
        else
            fs::create_symlink(built / file, set / file);
    }

    Platform platform = test::testPlatform(*reached.path(), std::make_unique<SdlAudio>());
    auto& time = static_cast<ManualClock&>(*platform.timers);
    auto& told = static_cast<RecordingMessageBoxes&>(*platform.messages);
    {
        MainWindow w(platform);
        ::testing::internal::CaptureStderr();
        w.load();
        time.advance(100); // the start-up preload: C major into bank 1, x.mp3 into the second voices
        static_cast<SdlAudio&>(*platform.audio).waitDecoded();
        w.sound().cmdStrum()->click();
        time.advance(SoundEngine::kStrumDelayMs + 5 * SoundEngine::kStrumStepMs);
        const std::string errors = ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(test::showOnScreen(w, platform));
        ASSERT_TRUE(test::setCheckReported(w.sound()));
        // The oversize file is there but no note; the others are no files to read.
        EXPECT_EQ(texts(told), std::vector<std::string>{lacksMessage("clean", 3, 1, "over 8 MB")});
        EXPECT_EQ(errors.find("NULL src"), std::string::npos) << errors;
        for (const auto& [file, kind] : broken) {
            const std::string line = "quorvel: cannot play " + (set / file).string() + ": "
                                     + describe(faultOf(kind)) + "\n";
            size_t lines = 0;
            for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
                ++lines;
            EXPECT_EQ(lines, 1u) << file << "\n" << errors;
        }
        // Strings 5 and 6 (5_1.mp3, 6_0.mp3) sound; the four broken ones stay silent.
        for (int s = 1; s <= 6; ++s)
            EXPECT_EQ(w.sound().bankPlayer(1, s)->busystate(), s >= 5 ? NotePlayer::kSounding : 0) << "string " << s;
        EXPECT_EQ(static_cast<SdlAudio&>(*platform.audio).decodedNotesHeld(), 2u);
    }
    EXPECT_FALSE(specials.fifoOpened());
}

} // namespace
} // namespace quorvel
