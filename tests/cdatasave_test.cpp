#include "custom/cdatafile.h"
#include "support/customcheck.h"
#include "support/windowprocess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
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

customchord openChord(const std::string& name)
{
    return {name, PerString<std::string>("0")};
}

// A save of one chord, as the file store makes it; the file it wrote.
std::string savedWithChord(const CdataFile& file, const std::string& name)
{
    const CdataFile::Update update = test::saveRow(file, openChord(name));
    EXPECT_EQ(update.written.failure, std::nullopt);
    return encodeCdata(update.now);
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
        const std::string saved = savedWithChord(file, "New");
        EXPECT_EQ(read(file.path()), saved);
        V expected = c.left;
        expected.push_back("Cdata.dat=file:" + saved);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::describeFolder(folder), expected) << "no temporary file is left";
    }
}

const std::vector<files::Naming> kNamings = {files::Naming::UnnamedWherePossible, files::Naming::Named};

std::string namingText(files::Naming naming)
{
    return naming == files::Naming::Named ? "named temporary files" : "unnamed temporary files";
}

// Whether this folder's file system makes files without a name.
bool makesUnnamedFiles(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// While it is written the new file has no name, where the file system allows; the name it is
// renamed from, and a named one's all along, is new at every save and nobody can foretell it.
TEST(CdataSave, TheNewFileHasNoNameOrOneNobodyCanPredict)
{
    for (const files::Naming naming : kNamings) {
        SCOPED_TRACE(namingText(naming));
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const bool unnamed = naming == files::Naming::UnnamedWherePossible && makesUnnamedFiles(folder);
        CdataFile file(folder);
        file.setTemporaryNaming(naming);
        std::ofstream(file.path(), std::ios::binary) << test::cdataBytes({});
        std::vector<V> whileWritten, beforeRename;
        file.setFaultHook([&](CdataFile::Step at) -> std::optional<std::string> {
            if (at == CdataFile::Step::Write)
                whileWritten.push_back(names(folder));
            if (at == CdataFile::Step::Commit)
                beforeRename.push_back(names(folder));
            return std::nullopt;
        });
        for (const std::string name : {"One", "Two"})
            ASSERT_EQ(test::saveRow(file, openChord(name)).written.failure, std::nullopt);
        EXPECT_EQ(names(folder), V{"Cdata.dat"});

        ASSERT_EQ(whileWritten.size(), 2u);
        ASSERT_EQ(beforeRename.size(), 2u);
        std::vector<std::string> temporaries;
        for (std::size_t save = 0; save < 2; ++save) {
            if (unnamed)
                EXPECT_EQ(whileWritten[save], V{"Cdata.dat"}) << "no name while it is written";
            else
                EXPECT_EQ(whileWritten[save], beforeRename[save]);
            ASSERT_EQ(beforeRename[save].size(), 2u);
            const std::string temporary = beforeRename[save][1];
            temporaries.push_back(temporary);
            const std::string random = temporary.substr(std::min(temporary.size(), std::string("Cdata.dat.new-").size()));
            EXPECT_TRUE(temporary.starts_with("Cdata.dat.new-") && random.size() == 16 &&
                        random.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567") == std::string::npos)
                << temporary;
            EXPECT_EQ(temporary.find(std::to_string(::getpid())), std::string::npos) << temporary;
        }
        EXPECT_NE(temporaries[0], temporaries[1]);
    }
}

// Names that cannot be removed (folders) at every name the temporary files used to be given, in
// the order they were tried: no save is blocked, and none is removed.
TEST(CdataSave, AThousandFoldersAtTheOldTemporaryNamesBlockNoSave)
{
    for (const files::Naming naming : kNamings) {
        SCOPED_TRACE(namingText(naming));
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        CdataFile file(folder);
        file.setTemporaryNaming(naming);
        std::ofstream(file.path(), std::ios::binary) << test::cdataBytes({test::cdataLine("Old", "x.0.2.2.1.0")});
        V expected;
        for (int n = 0; n < 1000; ++n) {
            const std::string name = "Cdata.dat.new-" + std::to_string(::getpid()) + "-" + std::to_string(n);
            fs::create_directory(folder / name);
            expected.push_back(name);
        }
        EXPECT_EQ(read(file.path()), savedWithChord(file, "New"));
        expected.push_back("Cdata.dat");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(folder), expected);
    }
}

// In a shared folder with the sticky bit, as /tmp has, no user may remove another's file: root's
// files under every name a temporary file of the saving process was ever given stand in nobody's
// way. Root runs the save as nobody, in a child whose names are made before it saves.
TEST(CdataSave, AnotherUsersFilesInAStickyFolderStandInNoOnesWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave another user's file in the folder";
    for (const files::Naming naming : kNamings) {
        SCOPED_TRACE(namingText(naming));
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        CdataFile file(folder);
        file.setTemporaryNaming(naming);
        std::ofstream(file.path(), std::ios::binary) << test::cdataBytes({});
        ASSERT_EQ(::chown(file.path().c_str(), test::kNobody, test::kNobody), 0);
        const std::string saved = test::cdataBytes({formatRow(openChord("New"))});
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char byte = 0;
            const bool told = ::read(go[0], &byte, 1) == 0; // the parent closes its end when the files are there
            ::_exit(told && test::becomeNobody() && !test::saveRow(file, openChord("New")).written.failure ? 0 : 1);
        }
        ::close(go[0]);
        V left = {"Cdata.dat.new=file:root's"};
        std::ofstream(folder / "Cdata.dat.new") << "root's";
        for (int n = 0; n < 1000; ++n) {
            const std::string name = "Cdata.dat.new-" + std::to_string(child) + "-" + std::to_string(n);
            std::ofstream(folder / name) << "root's";
            left.push_back(name + "=file:root's");
        }
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
        left.push_back("Cdata.dat=file:" + saved);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(test::describeFolder(folder), left);
    }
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
    const std::string saved = savedWithChord(file, "RootsChord");
    struct stat after {};
    ASSERT_EQ(::stat(file.path().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took its place";
    EXPECT_EQ(after.st_uid, test::kNobody);
    EXPECT_EQ(after.st_gid, test::kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read(file.path()), saved);
}

} // namespace
} // namespace quorvel::custom
