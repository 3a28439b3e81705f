#include "app/mainwindow.h"
#include "audio/notefilecheck.h"
#include "platform/platform.h"
#include "audio/sdlaudio.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "support/mp3frames.h"
#include "support/otherformats.h"
#include "support/rig.h"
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

std::string lacksMessage(const std::string& set, int lacking)
{
    return "The sound set \"" + set + "\" lacks " + std::to_string(lacking)
           + " of its 87 note files (missing or unreadable); those notes stay silent.";
}

std::vector<std::string> texts(const RecordingMessageBoxes& messages)
{
    std::vector<std::string> out;
    for (const auto& shown : messages.shown) {
        EXPECT_EQ(shown.title, "Quorvel Guitar Chord Dictionary");
        out.push_back(shown.text.toStdString());
    }
    return out;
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
// the others took 9 to 10 s and 1.1 to 2.1 GB. None of them may reach the decoder.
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
         NoteFileFault::LengthUnknown},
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
        std::vector<unsigned char> bytes{1};
        ASSERT_EQ(readNoteFile(path, bytes), c.fault) << describe(readNoteFile(path, bytes));
        EXPECT_EQ(bytes.size(), c.fault == NoteFileFault::None ? c.bytes.size() : 0u);

        ::testing::internal::CaptureStderr();
        auto player = audio.createPlayer("MediaPlayer1", AudioBackend::Channel::Own);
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
            EXPECT_EQ(errors, "quorvel: cannot play " + path + ": " + describe(c.fault) + "\n");
            EXPECT_EQ(player->busystate(), 0);
        }
        EXPECT_EQ(audio.cachedChunks(), c.fault == NoteFileFault::None ? 1u : 0u); // held by this player alone
        player->halt();
    }
    // Well beyond the 30 s decoded from "under.mp3" (5 MB), far below what decoding any other took.
    EXPECT_LT(test::residentBytes() - before, 100LL * 1024 * 1024);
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

TEST(SoundSetFiles, CountsEveryNoteThatCannotBePlayedAndNothingElse)
{
    QTemporaryDir dir;
    const fs::path set = fs::path(dir.path().toStdString()) / "clean";
    test::makeSoundSet(set, setNoteFiles());
    EXPECT_EQ(unplayableNoteFiles(set), 0);
    // Files outside the 87 and links to good notes do not count.
    std::ofstream(set / "1_13.mp3");
    std::ofstream(set / "readme.txt");
    fs::remove(set / "6_20.mp3");
    fs::create_symlink(set / "6_19.mp3", set / "6_20.mp3");
    EXPECT_EQ(unplayableNoteFiles(set), 0);

    test::HostileFiles specials;
    int broken = 0;
    for (Kind kind : test::HostileFiles::all()) {
        const fs::path path = set / setNoteFiles()[static_cast<size_t>(broken)];
        fs::remove(path);
        specials.make(path, kind);
        EXPECT_EQ(unplayableNoteFiles(set), ++broken) << test::HostileFiles::name(kind);
    }
    EXPECT_FALSE(specials.fifoOpened());
    EXPECT_EQ(unplayableNoteFiles(set.parent_path() / "nosuchset"), 87);
}

// Counted from the frame headers, with the missing and unreadable: nothing is decoded.
TEST(SoundSetFiles, CountsNotesThatAreNoMp3OrLongerThanANoteAsUnplayable)
{
    QTemporaryDir dir;
    const fs::path set = fs::path(dir.path().toStdString()) / "clean";
    test::makeSoundSet(set, setNoteFiles());
    const Bytes frames = silentFrames(kCdFrames, 20);
    const std::vector<std::pair<std::string, Bytes>> broken{
        {"1_0.mp3", midiOfYears()},
        {"2_3.mp3", wavAtOneHertz()},
        {"3_2.mp3", frames + bytesOf("junk") + frames},
        {"4_0.mp3", silentFrames(kLowestFrames, kLowestFramesInBound + 1)},
        {"x.mp3", bytesOf("not a sound")},
    };
    int counted = 0;
    for (const auto& [file, bytes] : broken) {
        test::writeBytes(set / file, bytes);
        EXPECT_EQ(unplayableNoteFiles(set), ++counted) << file;
    }
    // Tagged, padded, at the bound: still notes.
    test::writeBytes(set / "5_1.mp3", test::id3v2Tag("A2", 100) + silentFrames(kCdFrames, 30, 2) + test::id3v1Tag());
    test::writeBytes(set / "6_0.mp3", silentFrames(kLowestFrames, kLowestFramesInBound));
    EXPECT_EQ(unplayableNoteFiles(set), counted);
}

TEST(SoundSetMessages, ASetWhoseNotesAreNoMp3sSaysItLacksThem)
{
    test::Rig rig(test::Rig::Options{.load = false});
    const fs::path clean = rig.programDir() / "notes_effects" / "clean";
    test::writeBytes(clean / "1_0.mp3", flacOfSilence());
    test::writeBytes(clean / "6_20.mp3", silentFrames(kCdFrames, kCdFramesInBound + 1));
    rig.window().load();
    ASSERT_TRUE(rig.show());
    EXPECT_EQ(texts(rig.messages), std::vector<std::string>{lacksMessage("clean", 2)});
}

struct StartCase {
    const char* what;
    std::map<std::string, int> sets; // set folder and how many of its note files it holds
    std::vector<std::string> told;
};

TEST(SoundSetMessages, StartUpNamesTheChosenSetWhenItLacksNotes)
{
    const std::vector<StartCase> cases{
        {"complete", {{"chorus", 87}, {"clean", 87}}, {}},
        {"partial", {{"chorus", 87}, {"clean", 44}}, {lacksMessage("clean", 43)}},
        {"one note lacking", {{"clean", 86}}, {lacksMessage("clean", 1)}},
        {"empty", {{"chorus", 87}, {"clean", 0}, {"nylon", 87}}, {lacksMessage("clean", 87)}},
        {"chorus passed over is not checked", {{"chorus", 0}, {"clean", 87}}, {}},
        {"chorus alone and empty", {{"chorus", 0}}, {lacksMessage("chorus", 87)}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig(test::Rig::Options{.soundSets = {}, .load = false});
        for (const auto& [set, held] : c.sets) {
            const auto& all = setNoteFiles();
            test::makeSoundSet(rig.programDir() / "notes_effects" / set,
                               std::vector<std::string>(all.begin(), all.begin() + held));
        }
        rig.window().load();
        ASSERT_TRUE(rig.show());
        EXPECT_EQ(texts(rig.messages), c.told);
    }
}

TEST(SoundSetMessages, EachPickOfASetThatLacksNotesSaysSoOnce)
{
    test::Rig rig(test::Rig::Options{.load = false});
    const fs::path sets = rig.programDir() / "notes_effects";
    test::HostileFiles specials;
    for (const char* file : {"1_0.mp3", "2_3.mp3", "x.mp3"})
        fs::remove(sets / "nylon" / file);
    specials.make(sets / "nylon" / "3_2.mp3.fifo", Kind::Fifo); // not a note file
    fs::remove(sets / "nylon" / "4_0.mp3");
    specials.make(sets / "nylon" / "4_0.mp3", Kind::FifoLink);
    rig.window().load();
    ASSERT_TRUE(rig.messages.shown.empty());

    QComboBox* combo = rig.window().sound().cmbNotes();
    const auto pick = [&](const char* set) {
        combo->setCurrentIndex(combo->findText(set));
        emit combo->activated(combo->currentIndex());
        return texts(rig.messages);
    };
    EXPECT_EQ(pick("nylon"), std::vector<std::string>{lacksMessage("nylon", 4)});
    EXPECT_EQ(pick("clean"), std::vector<std::string>{lacksMessage("nylon", 4)}) << "a complete set says nothing";
    EXPECT_EQ(pick("nylon"), std::vector<std::string>(2, lacksMessage("nylon", 4))) << "picked again";
    EXPECT_EQ(rig.window().sound().soundset, "nylon");
    // Choosing from code, as start-up does when it passes over "chorus", asks nothing.
    rig.window().sound().selectSoundSet(combo->findText("nylon"));
    EXPECT_EQ(rig.messages.shown.size(), 2u);
    EXPECT_FALSE(specials.fifoOpened());
}

// The program started on a set whose C major notes are a FIFO, a symlink to /dev/zero, a
// directory and an oversize file, with the real players on SDL's dummy driver.
TEST(BrokenNoteFiles, StartUpNeitherHangsNorFloodsAndTheOtherStringsSound)
{
    QTemporaryDir dir;
    const fs::path program = dir.path().toStdString();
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

    Platform platform = test::testPlatform(program, std::make_unique<SdlAudio>());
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
        EXPECT_EQ(texts(told), std::vector<std::string>{lacksMessage("clean", 4)});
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
        EXPECT_EQ(static_cast<SdlAudio&>(*platform.audio).cachedChunks(), 2u);
    }
    EXPECT_FALSE(specials.fifoOpened());
}

} // namespace
} // namespace quorvel
