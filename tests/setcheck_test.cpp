#include "audio/notefilecheck.h"
#include "platform/programfolder.h"
#include "sound/setchecker.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "support/hostilefiles.h"
#include "support/mp3frames.h"
#include "support/otherformats.h"
#include "support/rig.h"
#include "support/setmessages.h"
#include "support/threadio.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = test::HostileFiles::Kind;
using test::Bytes;
using test::bytesOf;
using test::flacOfSilence;
using test::kCdFrames;
using test::kCdFramesInBound;
using test::kLowestFrames;
using test::kLowestFramesInBound;
using test::lacksMessage;
using test::midiOfYears;
using test::silentFrames;
using test::texts;
using test::wavAtOneHertz;
using test::operator+;

TEST(SoundSetFiles, CountsEveryNoteThatCannotBePlayedAndNothingElse)
{
    QTemporaryDir dir;
    const fs::path set = fs::path(dir.path().toStdString()) / "clean";
    test::makeSoundSet(set, setNoteFiles());
    EXPECT_EQ(checkSetNotes(set).unplayable(), 0);
    // Files outside the 87 and links to good notes do not count.
    std::ofstream(set / "1_13.mp3");
    std::ofstream(set / "readme.txt");
    fs::remove(set / "6_20.mp3");
    fs::create_symlink(set / "6_19.mp3", set / "6_20.mp3");
    EXPECT_EQ(checkSetNotes(set).unplayable(), 0);

    test::HostileFiles specials;
    int broken = 0;
    SetNotes expected;
    for (Kind kind : test::HostileFiles::all()) {
        SCOPED_TRACE(test::HostileFiles::name(kind));
        const fs::path path = set / setNoteFiles()[static_cast<size_t>(broken)];
        fs::remove(path);
        specials.make(path, kind);
        // A file that is there but too big or empty is no note; the rest are no file to read.
        if (kind == Kind::Oversize)
            ++expected.refusedFor[static_cast<size_t>(Refusal::TooLarge)];
        else if (kind == Kind::Empty)
            ++expected.refusedFor[static_cast<size_t>(Refusal::NotMp3)];
        else
            ++expected.missing;
        const SetNotes notes = checkSetNotes(set);
        EXPECT_EQ(notes.unplayable(), ++broken);
        EXPECT_EQ(notes.missing, expected.missing);
        EXPECT_EQ(notes.refusedFor, expected.refusedFor);
    }
    EXPECT_FALSE(specials.fifoOpened());
    const SetNotes none = checkSetNotes(set.parent_path() / "nosuchset");
    EXPECT_EQ(none.unplayable(), 87);
    EXPECT_EQ(none.missing, 87);
}

struct RefusedCase {
    const char* file;
    Bytes bytes;
    Refusal refusal;
};

// Counted as mpg123 reads them, apart from the missing and unreadable: nothing is decoded.
TEST(SoundSetFiles, CountsNotesThatAreNoMp3DamagedOrLongerThanANoteAsUnplayable)
{
    QTemporaryDir dir;
    const fs::path set = fs::path(dir.path().toStdString()) / "clean";
    test::makeSoundSet(set, setNoteFiles());
    const Bytes frames = silentFrames(kCdFrames, 20);
    const std::vector<RefusedCase> broken{
        {"1_0.mp3", midiOfYears(), Refusal::NotMp3},
        {"2_3.mp3", wavAtOneHertz(), Refusal::NotMp3},
        {"3_2.mp3", silentFrames(kCdFrames, 1), Refusal::Damaged},
        {"4_0.mp3", silentFrames(kLowestFrames, kLowestFramesInBound + 1), Refusal::TooLong},
        {"5_5.mp3", frames + silentFrames(kLowestFrames, 20), Refusal::Damaged},
        {"x.mp3", bytesOf("not a sound"), Refusal::NotMp3},
    };
    SetNotes expected;
    for (const RefusedCase& c : broken) {
        SCOPED_TRACE(c.file);
        test::writeBytes(set / c.file, c.bytes);
        ++expected.refusedFor[static_cast<size_t>(c.refusal)];
        const SetNotes notes = checkSetNotes(set);
        EXPECT_EQ(notes.refusedFor, expected.refusedFor);
        EXPECT_EQ(notes.missing, 0);
        EXPECT_EQ(notes.unplayable(), expected.refused());
    }
    // Tagged, padded, at the bound, with junk between frames that mpg123 skips: still notes.
    test::writeBytes(set / "5_1.mp3", test::id3v2Tag("A2", 100) + silentFrames(kCdFrames, 30, 2) + test::id3v1Tag());
    test::writeBytes(set / "6_0.mp3", silentFrames(kLowestFrames, kLowestFramesInBound));
    test::writeBytes(set / "6_1.mp3", frames + bytesOf("junk") + frames);
    EXPECT_EQ(checkSetNotes(set).unplayable(), expected.refused());
}

// A set of notes as big as a note file may be (a tag fills each up to 8 MB, two frames end it;
// the tag's body is a hole, so the files take no room): the check skips each tag unread.
TEST(SoundSetFiles, ReadsNoTagBodyOfANote)
{
    QTemporaryDir dir;
    const fs::path set = fs::path(dir.path().toStdString()) / "big";
    fs::create_directories(set);
    const Bytes frames = silentFrames(kCdFrames, 2);
    const size_t body = kNoteFileLimit - 10 - frames.size();
    const Bytes header = bytesOf("ID3") + Bytes{3, 0, 0} + Bytes{static_cast<unsigned char>(body >> 21 & 0x7F),
                                                              static_cast<unsigned char>(body >> 14 & 0x7F),
                                                              static_cast<unsigned char>(body >> 7 & 0x7F),
                                                              static_cast<unsigned char>(body & 0x7F)};
    for (const std::string& file : setNoteFiles()) {
        std::ofstream out(set / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        out.seekp(static_cast<std::streamoff>(kNoteFileLimit - frames.size()));
        out.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(fs::file_size(set / "x.mp3"), kNoteFileLimit);
    const unsigned long long before = test::bytesReadByThisThread();
    ASSERT_GT(before, 0u) << "the kernel tells no bytes read";
    EXPECT_EQ(checkSetNotes(set).unplayable(), 0);
    const unsigned long long read = test::bytesReadByThisThread() - before;
    // A block at the tag's header and one at the frames, in each file.
    EXPECT_LT(read, 87u * 32 * 1024) << read / 87 << " bytes a file";
}

struct HeldCheck {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> started; // sets whose check has started
    bool released = false;

    void hold(const std::string& set)
    {
        std::unique_lock lock(mutex);
        started.push_back(set);
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool hasStarted(size_t checks)
    {
        std::lock_guard lock(mutex);
        return started.size() >= checks;
    }
};

// A window on screen whose set "nylon" lacks one note, its start-up check through, and every
// check from here on held as it starts until released (at the latest when this ends, before the
// window goes). Its program folder is reached as the program reaches its own, through /proc.
struct HeldRig {
    HeldCheck held;
    QTemporaryDir dir;
    const fs::path folder = fs::canonical(dir.path().toStdString());
    const ProgramFolder reached = ProgramFolder::at(folder);
    test::Rig rig{test::Rig::Options{.load = false, .programDir = reached.path().value_or(fs::path())}};
    SoundEngine& sound = rig.window().sound();

    HeldRig()
    {
        fs::remove(rig.programDir() / "notes_effects" / "nylon" / "1_0.mp3");
        rig.window().load();
        EXPECT_TRUE(rig.show());
        EXPECT_TRUE(test::setCheckReported(sound));
        sound.setChecker().setHold([this](const std::string& set) { held.hold(set); });
    }
    ~HeldRig() { held.release(); }
    // Picks a set as a user does; returns at once.
    void pick(const std::string& set)
    {
        sound.cmbNotes()->setCurrentIndex(sound.cmbNotes()->findText(QString::fromStdString(set)));
        emit sound.cmbNotes()->activated(sound.cmbNotes()->currentIndex());
    }
};

// The set check runs beside the window: while it is held, the window's own timers fire and its
// events are handled; what it finds is said once it is through.
TEST(SetCheck, TheWindowKeepsAnsweringWhileASetIsChecked)
{
    HeldRig r;
    r.pick("nylon");
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3 && r.held.hasStarted(1); }, 60000));
    EXPECT_TRUE(r.sound.setChecker().busy());
    EXPECT_TRUE(r.rig.messages.shown.empty());

    r.held.release();
    ASSERT_TRUE(test::setCheckReported(r.sound));
    EXPECT_EQ(texts(r.rig.messages), std::vector<std::string>{lacksMessage("nylon", 1)});
}

struct ReportCase {
    const char* what;
    std::string set;
    std::vector<std::string> refusedWhileChecked; // note files a player could not decode
    std::vector<std::string> refusedAfter;        // once the check is through
    std::vector<std::vector<std::string>> told;   // each message's parts: "lacks" for the set's, else a note file
};

// A set's notes that a player could not decode, though the set's check passed them, are said with
// the check's message, once it is through: one message about the picked set. Each names its file
// in the folder the user knows, not the path the program reaches it by.
TEST(SetCheck, WhatAPickedSetsNotesHaveAgainstThemIsSaidInOneMessage)
{
    const std::vector<ReportCase> cases{
        {"a set that lacks a note, and a note refused", "nylon", {"2_3.mp3"}, {}, {{"lacks", "2_3.mp3"}}},
        {"a set that lacks a note, and two notes refused", "nylon", {"2_3.mp3", "x.mp3"}, {}, {{"lacks", "2_3.mp3", "x.mp3"}}},
        {"a complete set, and two notes refused", "clean", {"2_3.mp3", "x.mp3"}, {}, {{"2_3.mp3", "x.mp3"}}},
        {"a complete set, nothing refused", "clean", {}, {}, {}},
        {"a note refused once the set's message is said", "nylon", {}, {"2_3.mp3"}, {{"lacks"}, {"2_3.mp3"}}},
        {"a note refused once a complete set is checked", "clean", {}, {"2_3.mp3"}, {{"2_3.mp3"}}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeldRig r;
        r.pick(c.set);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.held.hasStarted(1); }, 60000));
        for (const std::string& file : c.refusedWhileChecked)
            r.rig.audio.refuse(r.sound.notePath(file), "mpg123: a reason");
        EXPECT_TRUE(r.rig.messages.shown.empty()) << "nothing is said before the check is through";
        r.held.release();
        ASSERT_TRUE(test::setCheckReported(r.sound));
        for (const std::string& file : c.refusedAfter)
            r.rig.audio.refuse(r.sound.notePath(file), "mpg123: a reason");
        std::vector<std::string> expected;
        for (const std::vector<std::string>& parts : c.told) {
            QStringList text;
            for (const std::string& part : parts)
                text << QString::fromStdString(part == "lacks" ? lacksMessage(c.set, 1)
                                                               : "The note file \"" + (r.folder / "notes_effects" / c.set / part).string()
                                                                     + "\" cannot be played (mpg123: a reason); its string stays silent.");
            expected.push_back(text.join('\n').toStdString());
        }
        EXPECT_EQ(texts(r.rig.messages), expected);
    }
}

struct StaleCase {
    const char* what;
    std::vector<std::string> picks; // the first one's check is held until the others are asked for
    std::vector<std::string> told;
};

// Only the newest pick is said: an older check still under way is stopped or its result dropped.
TEST(SetCheck, ANewerPickDropsTheOlderChecksResult)
{
    const std::vector<StaleCase> cases{
        {"incomplete, then complete", {"nylon", "clean"}, {}},
        {"complete, then incomplete", {"clean", "nylon"}, {lacksMessage("nylon", 1)}},
        {"incomplete twice", {"nylon", "chorus", "nylon"}, {lacksMessage("nylon", 1)}},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeldRig r;
        r.pick(c.picks.front());
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.held.hasStarted(1); }, 60000));
        for (size_t i = 1; i < c.picks.size(); ++i)
            r.pick(c.picks[i]);
        r.held.release();
        ASSERT_TRUE(test::setCheckReported(r.sound));
        EXPECT_EQ(texts(r.rig.messages), c.told);
        EXPECT_EQ(r.held.started.front(), c.picks.front());
        EXPECT_EQ(r.held.started.back(), c.picks.back()) << "the newest set is checked";
    }
}

// A window closed while its set is being checked ends at once: the check is released as the
// window goes, and is stopped or its result dropped; nothing reaches the window that is gone.
TEST(SetCheck, AWindowClosedDuringACheckEndsWithIt)
{
    {
        HeldRig r;
        r.pick("nylon");
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.held.hasStarted(1); }, 60000));
    }
    QCoreApplication::processEvents();
}

struct SplitCase {
    const char* what;
    int missing;
    std::vector<Bytes> written; // over the first note files after the missing ones
    int refused;                // of those written
    std::string why;
};

// Notes that are there but no note are told apart from missing ones, with the reasons they are
// refused; a set whose notes are all simply missing or unreadable is said as it always was.
TEST(SoundSetMessages, SaysMissingNotesApartFromNotesItCannotPlayAndWhy)
{
    const Bytes flac = flacOfSilence();
    const Bytes tooLong = silentFrames(kCdFrames, kCdFramesInBound + 1);
    const Bytes lone = Bytes{0xFF, 0xFB, 0x90, 0x64} + Bytes(413, 0);
    const Bytes zeroPadded = bytesOf("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0} + Bytes(131072, 0) + silentFrames(kCdFrames, 20);
    const Bytes oversize(kNoteFileLimit + 1, 0);
    const Bytes note = test::readBytes(test::builtProgramDir() / "notes_effects" / "clean" / "1_0.mp3");
    const std::vector<SplitCase> cases{
        {"one missing", 1, {}, 0, ""},
        {"all missing", 87, {}, 0, ""},
        {"one no MP3", 0, {flac}, 1, "not MP3"},
        {"no MP3 and too long", 0, {flac, tooLong}, 2, "1 not MP3, 1 longer than 30 s"},
        {"three missing, two refused", 3, {tooLong, flac}, 2, "1 not MP3, 1 longer than 30 s"},
        {"all refused", 0, std::vector<Bytes>(87, tooLong), 87, "longer than 30 s"},
        {"damaged", 0, {lone, Bytes(lone.begin(), lone.begin() + 304), zeroPadded}, 3, "damaged"},
        {"every reason", 0, {lone, tooLong, oversize, flac, tooLong}, 5,
         "1 not MP3, 1 over 8 MB, 2 longer than 30 s, 1 damaged"},
        {"a note with a trailing byte or tags mpg123 skips", 0,
         {note + Bytes(1, 0), note + bytesOf("\n"), note + test::id3v1Tag() + test::id3v1Tag()}, 0, ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig(test::Rig::Options{.load = false});
        const fs::path clean = rig.programDir() / "notes_effects" / "clean";
        const auto& files = setNoteFiles();
        for (int i = 0; i < c.missing; ++i)
            fs::remove(clean / files[static_cast<size_t>(i)]);
        for (size_t i = 0; i < c.written.size(); ++i)
            test::writeBytes(clean / files[static_cast<size_t>(c.missing) + i], c.written[i]);
        rig.window().load();
        ASSERT_TRUE(rig.show());
        ASSERT_TRUE(test::setCheckReported(rig.window().sound()));
        if (c.missing + c.refused == 0)
            EXPECT_TRUE(rig.messages.shown.empty()) << texts(rig.messages).front();
        else
            EXPECT_EQ(texts(rig.messages), std::vector<std::string>{lacksMessage("clean", c.missing, c.refused, c.why)});
    }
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
        ASSERT_TRUE(test::setCheckReported(rig.window().sound()));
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
    ASSERT_TRUE(rig.show());
    ASSERT_TRUE(test::setCheckReported(rig.window().sound()));
    ASSERT_TRUE(rig.messages.shown.empty());

    QComboBox* combo = rig.window().sound().cmbNotes();
    const auto pick = [&](const char* set) {
        combo->setCurrentIndex(combo->findText(set));
        emit combo->activated(combo->currentIndex());
        EXPECT_TRUE(test::setCheckReported(rig.window().sound()));
        return texts(rig.messages);
    };
    EXPECT_EQ(pick("nylon"), std::vector<std::string>{lacksMessage("nylon", 4)});
    EXPECT_EQ(pick("clean"), std::vector<std::string>{lacksMessage("nylon", 4)}) << "a complete set says nothing";
    EXPECT_EQ(pick("nylon"), std::vector<std::string>(2, lacksMessage("nylon", 4))) << "picked again";
    EXPECT_EQ(rig.window().sound().soundset, "nylon");
    // Choosing from code, as start-up does when it passes over "chorus", asks nothing.
    rig.window().sound().selectSoundSet(combo->findText("nylon"));
    EXPECT_FALSE(rig.window().sound().setChecker().busy());
    EXPECT_EQ(rig.messages.shown.size(), 2u);
    EXPECT_FALSE(specials.fifoOpened());
}

} // namespace
} // namespace quorvel
