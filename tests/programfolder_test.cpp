#include "app/mainwindow.h"
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "custom/cdatafile.h"
#include "custom/customchords.h"
#include "custom/custommessages.h"
#include "fretboard/fretboard.h"
#include "platform/programfolder.h"
#include "support/customcheck.h"
#include "support/rig.h"
#include "support/windowprocess.h"
#include "sound/soundengine.h"

#include <QComboBox>
#include <QPushButton>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;
using Said = std::vector<std::pair<std::string, std::string>>;

// Removes `name` in `folder` and everything in it, a level at a time through descriptors, as a
// path to it may be longer than the system takes.
void removeTree(int folder, const std::string& name)
{
    const int inside = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside < 0) {
        ::unlinkat(folder, name.c_str(), 0);
        return;
    }
    if (DIR* entries = ::fdopendir(::dup(inside))) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(entries))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(entries);
        for (const std::string& entry : names)
            removeTree(inside, entry);
    }
    ::close(inside);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// A folder nested deeper than any path the system takes (PATH_MAX), made, filled and removed a
// level at a time through descriptors, and a chain of links, each shorter than PATH_MAX, that
// leads into it from a short path.
class DeepFolder {
public:
    explicit DeepFolder(const fs::path& base) : base_(base)
    {
        int folder = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; level <= kLevels && folder >= 0; ++level) {
            std::string name = "level" + std::to_string(level) + "-";
            name.resize(200, 'd');
            parts_.push_back(name);
            ::mkdirat(folder, name.c_str(), 0755);
            const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder != middle_)
                ::close(folder);
            if (level == kLevels / 2)
                middle_ = next;
            folder = next;
        }
        fd_ = folder;
    }
    ~DeepFolder()
    {
        ::close(fd_);
        ::close(middle_);
        const int base = ::open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        removeTree(base, parts_.front());
        ::close(base);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made() const { return fd_ >= 0 && middle_ >= 0; }
    int fd() const { return fd_; }
    // The deepest folder's whole path.
    fs::path path() const
    {
        fs::path path = base_;
        for (const std::string& part : parts_)
            path /= part;
        return path;
    }
    // A name in the deepest folder, reached through its descriptor.
    fs::path reach(const std::string& name = {}) const
    {
        return fs::path("/proc/self/fd/" + std::to_string(fd_)) / name;
    }
    // `link` leads to `name` in the deepest folder through a link halfway down.
    bool linkTo(const fs::path& link, const std::string& name) const
    {
        fs::path firstHalf, secondHalf;
        for (std::size_t i = 0; i < parts_.size(); ++i)
            (static_cast<int>(i) < kLevels / 2 ? firstHalf : secondHalf) /= parts_[i];
        return ::symlink((firstHalf / "hop").c_str(), link.c_str()) == 0 &&
               ::symlinkat((secondHalf / name).c_str(), middle_, "hop") == 0;
    }

private:
    static constexpr int kLevels = 26; // 26 names of 200 characters: over 5,200 characters in all

    fs::path base_;
    std::vector<std::string> parts_;
    int fd_ = -1;
    int middle_ = -1;
};

// A copy of a program in `folder` as `name`: a hard link where the file system allows one.
bool placeProgram(const fs::path& program, int folder, const std::string& name)
{
    if (::linkat(AT_FDCWD, program.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    std::ifstream in(program, std::ios::binary);
    const fs::path to = fs::path("/proc/self/fd/" + std::to_string(folder)) / name;
    std::ofstream(to, std::ios::binary) << in.rdbuf();
    return ::fchmodat(folder, name.c_str(), 0755, 0) == 0;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A working folder that looks like a program folder, with chords of its own, for a program to be
// started in: none of it is the program's.
fs::path makeWorkingFolder(const fs::path& folder)
{
    fs::create_directory(folder);
    writeFile(folder / "Cdata.dat", test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")}));
    fs::copy_file(test::builtProgramDir() / "chart.svg", folder / "chart.svg");
    fs::create_directory_symlink(test::builtProgramDir() / "notes_effects", folder / "notes_effects");
    return folder;
}

// The program copied with what lies beside it into a folder whose name is not UTF-8 ("P" and the
// byte 0xE9, Latin-1's é), started through a link from another working folder: it finds its
// folder by its bytes, so its sound sets, notes, chart backdrop and chords, and saves there.
TEST(ProgramFolder, AFolderNameThatIsNotUtf8FindsEverythingAndSaves)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    const fs::path folder = base / std::string("P\xE9");
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    // The test program stands in for the program: it starts the same window over the folder it
    // finds itself, and answers a test. A hard link where the file system allows one, as the
    // copy is large.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::error_code linked;
    fs::create_hard_link(self, folder / "quorvel", linked);
    if (linked)
        fs::copy_file(self, folder / "quorvel");
    fs::create_directory_symlink(test::builtProgramDir() / "notes_effects", folder / "notes_effects");
    fs::copy_file(test::builtProgramDir() / "chart.svg", folder / "chart.svg");
    const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
    std::ofstream(folder / "Cdata.dat", std::ios::binary) << mine;
    fs::create_symlink(folder / "quorvel", elsewhere / "quorvel");

    test::WindowProcess window(test::WindowProcess::OwnFolder{elsewhere / "quorvel", elsewhere});
    const test::WindowProcess::Reply started = window.startUp();
    ASSERT_TRUE(started.answered) << window.errors();
    EXPECT_EQ(started.entries, (V{"-(custom)-", "Mine"}));
    const test::WindowProcess::Reply shown = window.show();
    ASSERT_TRUE(shown.answered) << window.errors();
    EXPECT_TRUE(shown.messages.empty()) << "a sound set was found, whole: " << testing::PrintToString(shown.messages);
    const test::WindowProcess::Reply notes = window.notes();
    EXPECT_GT(notes.notesLoaded, 0);
    EXPECT_EQ(notes.notesMissing, V{});
    EXPECT_TRUE(notes.chartBackdrop);

    const test::WindowProcess::Reply saved = window.saveAs("New");
    ASSERT_TRUE(saved.answered) << window.errors();
    EXPECT_EQ(saved.messages, (std::vector<std::pair<std::string, std::string>>{{"Save Chord", std::string(custom::kSavedText)}}));
    EXPECT_EQ(saved.entries, (V{"-(custom)-", "Mine", "New"}));
    EXPECT_EQ(test::describePath(folder / "Cdata.dat"),
              "file:" + test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0"), test::cdataLine("New", "x.3.2.0.1.0")}));
    EXPECT_EQ(test::describeFolder(elsewhere), V{"quorvel=link:" + (folder / "quorvel").string()})
        << "nothing is written where it was started";
}

// The folder is held open: renamed, it is still the one reached and named, and a folder made at
// its old name is not.
TEST(ProgramFolder, IsReachedAndNamedWhereverItIsMoved)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    fs::create_directory(base / "before");
    writeFile(base / "before" / "Cdata.dat", "kept");
    const ProgramFolder folder = ProgramFolder::at(base / "before");
    ASSERT_TRUE(folder.found()) << folder.failure();
    const fs::path reached = *folder.path();
    EXPECT_EQ(shownPath(reached / "Cdata.dat"), (base / "before" / "Cdata.dat").string());
    fs::rename(base / "before", base / "after");
    fs::create_directory(base / "before");
    writeFile(base / "before" / "Cdata.dat", "new folder");
    EXPECT_EQ(readFile(reached / "Cdata.dat"), "kept");
    EXPECT_EQ(shownPath(reached / "Cdata.dat"), (base / "after" / "Cdata.dat").string());
    EXPECT_EQ(shownPath(base / "before"), (base / "before").string()) << "any other path is its own name";
}

// A folder whose path is longer than the kernel tells in one go is named all the same.
TEST(ProgramFolder, AFolderBeyondPathMaxIsNamedWhole)
{
    QTemporaryDir dir;
    const DeepFolder deep(dir.path().toStdString());
    ASSERT_TRUE(deep.made());
    ASSERT_GT(deep.path().native().size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(shownPath(deep.reach("Cdata.dat")), (deep.path() / "Cdata.dat").string());
}

// A folder that could not be found reads as nothing and takes no save, wherever the program runs.
TEST(ProgramFolder, OneNotFoundIsNeverReadOrWritten)
{
    QTemporaryDir dir;
    const ProgramFolder folder = ProgramFolder::at(fs::path(dir.path().toStdString()) / "gone");
    ASSERT_FALSE(folder.found());
    EXPECT_EQ(folder.path(), std::nullopt);
    EXPECT_EQ(folder.failure(), "The program folder " + dir.path().toStdString() + "/gone could not be opened (No such file or directory)");
    // As the window hands the file store a folder that is none.
    const custom::CdataFile file(folder.path().value_or(fs::path{}));
    const custom::CdataTable cdata = file.load();
    EXPECT_EQ(cdata.shortfall(), custom::CdataTable::Shortfall::NoFolder);
    EXPECT_EQ(test::saveRow(file, custom::customchord{"New", PerString<std::string>("0")}).written.failure,
              std::string(custom::kNoFolderText));
}

// A removed folder is named where it lay, without the kernel's mark; a folder whose name merely
// ends like that mark keeps its whole name.
TEST(ProgramFolder, ARemovedFolderIsNamedWhereItLay)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    for (const char* name : {"gone", "kept (deleted)"})
        fs::create_directory(base / name);
    const ProgramFolder gone = ProgramFolder::at(base / "gone");
    const ProgramFolder kept = ProgramFolder::at(base / "kept (deleted)");
    ASSERT_TRUE(gone.found() && kept.found());
    fs::remove(base / "gone");
    EXPECT_EQ(shownPath(*gone.path() / "Cdata.dat"), (base / "gone" / "Cdata.dat").string());
    EXPECT_EQ(shownPath(*kept.path() / "Cdata.dat"), (base / "kept (deleted)" / "Cdata.dat").string());
}

// Without a program folder no note file is tried, whether start-up's, a note set on the neck or a
// strum's, and nothing names a folder that is not there.
TEST(ProgramFolder, WithoutOneNoNoteFileIsTried)
{
    test::Rig rig(test::Rig::Options{.noProgramFolder = true});
    MainWindow& w = rig.window();
    rig.clock.advance(100); // the start-up loader
    w.fretboard().fretClick(3, 5);
    w.sound().cmdStrum()->click();
    rig.clock.advance(1000);
    EXPECT_EQ(rig.audio.ops({"loadpath"}), std::vector<FakeAudio::Op>{});
    EXPECT_EQ(w.sound().cmbNotes()->count(), 0);
    EXPECT_EQ(w.chart().flash()->movie(), QString()) << "no chart backdrop is looked for";
    EXPECT_EQ(w.custom().cdata().shortfall(), custom::CdataTable::Shortfall::NoFolder);
    ASSERT_TRUE(rig.show());
    EXPECT_TRUE(rig.messages.shown.empty()) << "not even that notes_effects holds no sound set";
}

// Where /proc is hidden (a namespace of the child's own) the program folder cannot be reached:
// found from the program's own path or given, start-up says so and why, tries no note file, reads
// no chart backdrop or chord, and the save says it cannot; nothing in the folder or the working
// folder is touched.
TEST(ProgramFolder, WithoutProcNoFolderIsReachedAndThatIsSaid)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    const fs::path folder = base / "program";
    fs::create_directory(folder);
    const int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool placed = placeProgram(fs::read_symlink("/proc/self/exe"), opened, "quorvel");
    ::close(opened);
    ASSERT_TRUE(placed);
    fs::create_directory_symlink(test::builtProgramDir() / "notes_effects", folder / "notes_effects");
    fs::copy_file(test::builtProgramDir() / "chart.svg", folder / "chart.svg");
    writeFile(folder / "Cdata.dat", test::cdataBytes({test::cdataLine("Own", "x.0.2.2.1.0")}));
    const fs::path working = makeWorkingFolder(base / "working");
    const V folderBefore = test::describeFolder(folder), workingBefore = test::describeFolder(working);

    const std::string tail = ". No sound set, chart backdrop or saved chord is read, and no chord can be saved.";
    struct Case {
        std::string what;
        std::function<std::unique_ptr<test::WindowProcess>()> start;
        std::string begins, ends; // start-up's message; a descriptor's number lies between, if any
    };
    const std::vector<Case> cases = {
        {"its own folder",
         [&] {
             return std::make_unique<test::WindowProcess>(test::WindowProcess::OwnFolder{
                 folder / "quorvel", working, false, test::WindowProcess::Proc::Hidden});
         },
         "The program's own folder could not be found (/proc/self/exe: No such file or directory; the program needs "
         "/proc to find its folder and reach its files)",
         tail},
        {"a folder given",
         [&] {
             return std::make_unique<test::WindowProcess>(folder, test::WindowProcess::User::Same,
                                                          test::WindowProcess::Proc::Hidden);
         },
         "The program folder " + folder.string() + " could not be reached (/proc/self/fd/",
         ": No such file or directory; the program needs /proc to reach its files)" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<test::WindowProcess> window = c.start();
        const test::WindowProcess::Reply started = window->startUp();
        ASSERT_TRUE(started.answered) << window->errors();
        if (!started.noNamespace.empty())
            GTEST_SKIP() << "this system lets no user hide /proc in a namespace: " << started.noNamespace;
        EXPECT_EQ(started.entries, V{"-(custom)-"});
        const test::WindowProcess::Reply shown = window->show();
        ASSERT_TRUE(shown.answered) << window->errors();
        // Said once: there was no notes_effects to look for sound sets in.
        ASSERT_EQ(shown.messages.size(), 1u) << testing::PrintToString(shown.messages);
        const std::string& said = shown.messages[0].second;
        const bool framed = said.size() >= c.begins.size() + c.ends.size() && said.starts_with(c.begins) &&
                            said.ends_with(c.ends);
        const std::string between =
            framed ? said.substr(c.begins.size(), said.size() - c.begins.size() - c.ends.size()) : "?";
        EXPECT_TRUE(std::all_of(between.begin(), between.end(), [](char d) { return d >= '0' && d <= '9'; })) << said;
        const test::WindowProcess::Reply notes = window->notes();
        EXPECT_EQ(notes.notesLoaded, 0);
        EXPECT_EQ(notes.notesMissing, V{});
        EXPECT_FALSE(notes.chartBackdrop);
        const test::WindowProcess::Reply saved = window->saveAs("New");
        ASSERT_TRUE(saved.answered) << window->errors();
        EXPECT_EQ(saved.messages,
                  (Said{{"Save Chord", std::string(custom::kNotSavedText) + "\n\n" + std::string(custom::kNoFolderText)}}));
        EXPECT_EQ(saved.entries, V{"-(custom)-"});
        EXPECT_EQ(test::describeFolder(folder), folderBefore);
        EXPECT_EQ(test::describeFolder(working), workingBefore);
    }
}

// Removed while the window runs, the program folder takes no save, and the user is told that it was
// removed and the chord not saved; a folder made anew at its name is not the program's.
TEST(ProgramFolder, ARemovedFolderTakesNoSaveAndSaysSo)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    const fs::path folder = base / "program";
    fs::create_directory(folder);
    writeFile(folder / "Cdata.dat", test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")}));
    test::WindowProcess window(folder);
    ASSERT_EQ(window.startUp().entries, (V{"-(custom)-", "Mine"})) << window.errors();

    fs::remove_all(folder);
    for (const bool madeAnew : {false, true}) {
        SCOPED_TRACE(madeAnew ? "a folder made anew at its name" : "nothing at its name");
        if (madeAnew)
            fs::create_directory(folder);
        const test::WindowProcess::Reply saved = window.saveAs("New");
        ASSERT_TRUE(saved.answered) << window.errors();
        // Said once that the chord was not saved, and why.
        EXPECT_EQ(saved.messages, (Said{{"Save Chord", "Your custom chord could not be saved.\n\nThe program's folder " +
                                                           folder.string() + " was removed after the program started."}}));
        EXPECT_EQ(saved.entries, (V{"-(custom)-", "Mine"}));
        EXPECT_EQ(test::describeFolder(base), madeAnew ? V{"program=folder:"} : V{});
    }
}

// Renamed between start-up and a save, the program folder still receives the save; a folder made
// at its old name meanwhile receives nothing.
TEST(ProgramFolder, ARenamedFolderStillReceivesItsSaves)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    fs::create_directory(base / "before");
    const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
    writeFile(base / "before" / "Cdata.dat", mine);
    test::WindowProcess window(base / "before");
    ASSERT_EQ(window.startUp().entries, (V{"-(custom)-", "Mine"})) << window.errors();

    fs::rename(base / "before", base / "after");
    fs::create_directory(base / "before");
    const test::WindowProcess::Reply saved = window.saveAs("New");
    ASSERT_TRUE(saved.answered) << window.errors();
    EXPECT_EQ(saved.messages, (Said{{"Save Chord", std::string(custom::kSavedText)}}));
    EXPECT_EQ(saved.entries, (V{"-(custom)-", "Mine", "New"}));
    EXPECT_EQ(test::describeFolder(base / "after"),
              V{"Cdata.dat=file:" + test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0"), test::cdataLine("New", "x.3.2.0.1.0")})});
    EXPECT_EQ(test::describeFolder(base / "before"), V{}) << "the folder at the old name is not the program's";
}

// `program` as "quorvel" in a folder whose path is longer than PATH_MAX, reached from the short
// path `link` through links; and a working folder of its own to be started in.
struct DeepProgram {
    explicit DeepProgram(const fs::path& program)
    {
        ready = deep.made() && placeProgram(program, deep.fd(), "quorvel") && deep.linkTo(link, "quorvel") &&
                (deep.path() / "quorvel").native().size() > PATH_MAX;
    }

    QTemporaryDir dir;
    fs::path base{dir.path().toStdString()};
    fs::path working{makeWorkingFolder(base / "working")};
    V workingBefore{test::describeFolder(working)};
    DeepFolder deep{base};
    fs::path link{base / "run"};
    bool ready = false;
};

// What one start of the real program opened: names in its working folder, and whether it read its
// own Cdata.dat, which it does at start-up.
struct Opened {
    V working;
    bool ownCdata = false;
};

// The program itself in a folder whose path is longer than PATH_MAX, started through a short link
// from a working folder that holds a Cdata.dat, sound sets and a chart backdrop: it finds its own
// folder and reads its chords there, and opens nothing of the working folder's.
TEST(ProgramFolder, AProgramPathBeyondPathMaxIsFoundAndTheWorkingFolderIsNotRead)
{
    const DeepProgram f(test::builtProgramDir() / "quorvel");
    ASSERT_TRUE(f.ready);
    const DeepFolder& deep = f.deep;
    writeFile(deep.reach("Cdata.dat"), test::cdataBytes({test::cdataLine("Deep", "3.2.0.0.0.3")}));

    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    const int workingWatch = ::inotify_add_watch(events, f.working.c_str(), IN_OPEN);
    const int ownWatch = ::inotify_add_watch(events, deep.reach().c_str(), IN_OPEN);
    ASSERT_GE(workingWatch, 0);
    ASSERT_GE(ownWatch, 0);
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(f.working.string()));
    program.start(QString::fromStdString(f.link.string()), {});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();

    // Until the program reads a Cdata.dat, its own or the working folder's; the wait only bounds
    // a program that never does.
    Opened opened;
    while (!opened.ownCdata && opened.working.empty()) {
        pollfd ready{events, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0)
            break;
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(events, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (event->wd == workingWatch && !name.empty())
                opened.working.push_back(name);
            if (event->wd == ownWatch && name == "Cdata.dat")
                opened.ownCdata = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    program.kill();
    program.waitForFinished();
    ::close(events);
    EXPECT_TRUE(opened.ownCdata) << program.readAllStandardError().toStdString();
    EXPECT_EQ(opened.working, V{});
    EXPECT_EQ(test::describeFolder(f.working), f.workingBefore);
}

// The same layout with a window that answers: its chords are read and saved in its own folder,
// which start-up names whole, and the working folder's are left alone.
TEST(ProgramFolder, AProgramBeyondPathMaxListsNamesAndSavesInItsOwnFolder)
{
    const DeepProgram f("/proc/self/exe");
    ASSERT_TRUE(f.ready);
    const DeepFolder& deep = f.deep;
    const std::string deepChord = test::cdataLine("Deep", "3.2.0.0.0.3");
    writeFile(deep.reach("Cdata.dat"), test::cdataBytes({deepChord, "hello world"}));

    test::WindowProcess window(test::WindowProcess::OwnFolder{f.link, f.working});
    ASSERT_EQ(window.startUp().entries, (V{"-(custom)-", "Deep"})) << window.errors();
    const test::WindowProcess::Reply shown = window.show();
    ASSERT_TRUE(shown.answered) << window.errors();
    EXPECT_EQ(shown.messages,
              (Said{{std::string(custom::kApplicationTitle), "No sound set was found in notes_effects."},
                    {std::string(custom::kApplicationTitle),
                     custom::lineNotRowCause(3, custom::CdataTable::LineFault::ShorterThanRow, (deep.path() / "Cdata.dat").string()) +
                         std::string(custom::kStartupNotReadTail)}}));

    // Mended meanwhile, the file takes the save: it reads the file as it is now.
    writeFile(deep.reach("Cdata.dat"), test::cdataBytes({deepChord}));
    const test::WindowProcess::Reply saved = window.saveAs("New");
    ASSERT_TRUE(saved.answered) << window.errors();
    EXPECT_EQ(saved.messages, (Said{{"Save Chord", std::string(custom::kSavedText)}}));
    EXPECT_EQ(readFile(deep.reach("Cdata.dat")), test::cdataBytes({deepChord, test::cdataLine("New", "x.3.2.0.1.0")}));
    EXPECT_EQ(test::describeFolder(f.working), f.workingBefore);
}

// Started from a descriptor, with a path too long for /proc/self/exe to tell, the program cannot
// find its folder: it says so, and reads and writes nothing in the working folder in its place.
TEST(ProgramFolder, AFolderThatCannotBeFoundIsSaidAndTheWorkingFolderIsNotTaken)
{
    const DeepProgram f("/proc/self/exe");
    ASSERT_TRUE(f.ready);

    test::WindowProcess window(test::WindowProcess::OwnFolder{f.link, f.working, true});
    ASSERT_EQ(window.startUp().entries, V{"-(custom)-"}) << window.errors();
    const test::WindowProcess::Reply shown = window.show();
    ASSERT_TRUE(shown.answered) << window.errors();
    ASSERT_EQ(shown.messages.size(), 1u) << testing::PrintToString(shown.messages);
    const std::string& said = shown.messages[0].second;
    EXPECT_TRUE(said.starts_with("The program's own folder could not be found (/proc/self/exe: File name too long; "
                                 "the path it was started by, /dev/fd/"))
        << said;
    EXPECT_TRUE(said.ends_with(". No sound set, chart backdrop or saved chord is read, and no chord can be saved.")) << said;
    const test::WindowProcess::Reply notes = window.notes();
    EXPECT_FALSE(notes.chartBackdrop);

    const test::WindowProcess::Reply saved = window.saveAs("New");
    ASSERT_TRUE(saved.answered) << window.errors();
    EXPECT_EQ(saved.messages,
              (Said{{"Save Chord", std::string(custom::kNotSavedText) + "\n\n" + std::string(custom::kNoFolderText)}}));
    EXPECT_EQ(saved.entries, V{"-(custom)-"});
    EXPECT_EQ(test::describeFolder(f.working), f.workingBefore);
}

} // namespace
} // namespace quorvel
