#include "custom/cdatafile.h"
#include "support/customcheck.h"
#include "support/windowprocess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace quorvel::custom {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// A table of the file with one chord added.
CdataTable withChord(const CdataFile& file, const std::string& name)
{
    CdataTable cdata = file.load();
    customchord row{name, {}};
    row.frets = PerString<std::string>("0");
    EXPECT_TRUE(cdata.add(row));
    return cdata;
}

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whatever lies under the names temporary files have had, or would be given first, cannot be
// removed and is left, and the save goes on under a name of its own.
TEST(CdataSave, NothingUnderATemporaryNameStandsInTheWay)
{
    const std::string pid = std::to_string(::getpid());
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> leave;
        V left; // describeFolder of what was left, Cdata.dat aside
    };
    const auto folderWithFile = [](const fs::path& path) {
        fs::create_directory(path);
        std::ofstream(path / "inside") << "kept";
    };
    const std::vector<Case> cases = {
        {"an empty folder named Cdata.dat.new", [](const fs::path& folder) { fs::create_directory(folder / "Cdata.dat.new"); },
         {"Cdata.dat.new=folder:"}},
        {"a folder with a file named Cdata.dat.new", [&](const fs::path& folder) { folderWithFile(folder / "Cdata.dat.new"); },
         {"Cdata.dat.new=folder:[inside=file:kept]"}},
        {"folders under this process's first names",
         [&](const fs::path& folder) {
             for (int n = 0; n < 3; ++n)
                 fs::create_directory(folder / ("Cdata.dat.new-" + pid + "-" + std::to_string(n)));
         },
         {"Cdata.dat.new-" + pid + "-0=folder:", "Cdata.dat.new-" + pid + "-1=folder:", "Cdata.dat.new-" + pid + "-2=folder:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const CdataFile file(folder);
        std::ofstream(file.path(), std::ios::binary) << test::cdataBytes({test::cdataLine("Old", "x.0.2.2.1.0")});
        c.leave(folder);
        const CdataTable cdata = withChord(file, "New");
        EXPECT_EQ(file.save(cdata).failure, std::nullopt);
        EXPECT_EQ(read(file.path()), encodeCdata(cdata));
        V expected = c.left;
        expected.push_back("Cdata.dat=file:" + encodeCdata(cdata));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::describeFolder(folder), expected) << "no temporary file is left";
    }
}

// In a shared folder with the sticky bit, as /tmp has, no user may remove another's file: root's
// leftover Cdata.dat.new in nobody's way. Root runs the save as nobody.
TEST(CdataSave, AnotherUsersLeftoverInAStickyFolderStandsInNoOnesWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave another user's file in the folder";
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const CdataFile file(folder);
    std::ofstream(file.path(), std::ios::binary) << test::cdataBytes({});
    ASSERT_EQ(::chown(file.path().c_str(), test::kNobody, test::kNobody), 0);
    std::ofstream(folder / "Cdata.dat.new") << "root's";
    const CdataTable cdata = withChord(file, "New");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(test::becomeNobody() && !file.save(cdata).failure ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
    EXPECT_EQ(test::describeFolder(folder), (V{"Cdata.dat.new=file:root's", "Cdata.dat=file:" + encodeCdata(cdata)}));
}

// Root saving a user's file leaves it theirs, with its group and mode, so they can save again.
TEST(CdataSave, TheFileKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can save over another user's file";
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const CdataFile file(folder);
    std::ofstream(file.path(), std::ios::binary) << test::cdataBytes({});
    ASSERT_EQ(::chown(file.path().c_str(), test::kNobody, test::kNobody), 0);
    ASSERT_EQ(::chmod(file.path().c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.path().c_str(), &before), 0);
    const CdataTable cdata = withChord(file, "RootsChord");
    ASSERT_EQ(file.save(cdata).failure, std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat(file.path().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took its place";
    EXPECT_EQ(after.st_uid, test::kNobody);
    EXPECT_EQ(after.st_gid, test::kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read(file.path()), encodeCdata(cdata));
}

} // namespace
} // namespace quorvel::custom
