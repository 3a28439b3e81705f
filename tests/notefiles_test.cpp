#include "platform/notefilecheck.h"
#include "support/specialfiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = test::SpecialFiles::Kind;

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
    test::SpecialFiles specials;
    for (Kind kind : test::SpecialFiles::all()) {
        SCOPED_TRACE(test::SpecialFiles::name(kind));
        const fs::path path = folder / (std::string(test::SpecialFiles::name(kind)) + ".mp3");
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
    std::ofstream(folder / "note.mp3") << "ID3 note";
    fs::create_symlink(folder / "note.mp3", folder / "link.mp3");
    std::ofstream(folder / "limit.mp3") << "ID3";
    fs::resize_file(folder / "limit.mp3", kNoteFileLimit);
    const std::vector<std::pair<std::string, size_t>> files{
        {"note.mp3", 8}, {"link.mp3", 8}, {"limit.mp3", kNoteFileLimit}};
    for (const auto& [file, size] : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(noteFileFault(folder / file), NoteFileFault::None);
        std::vector<unsigned char> bytes;
        ASSERT_EQ(readNoteFile(folder / file, bytes), NoteFileFault::None);
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
    }
}

TEST(NoteFileCheck, AFileThatCannotBeReadIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "1_0.mp3";
    std::ofstream(path) << "ID3";
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(noteFileFault(path), NoteFileFault::Unreadable);
}

} // namespace
} // namespace quorvel
