#include "custom/custommessages.h"
#include "support/customcheck.h"
#include "support/rig.h"
#include "support/windowprocess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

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

} // namespace
} // namespace quorvel
