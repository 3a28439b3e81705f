#include "custom/cdatafile.h"
#include "support/customcheck.h"
#include "support/inplacewriter.h"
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
#include <memory>
#include <optional>

// A save while another program rewrites Cdata.dat in place: it truncates the file, then writes it.
namespace quorvel::custom {
namespace {

namespace fs = std::filesystem;
using Step = CdataFile::Step;

customchord openChord(const std::string& name)
{
    return {name, PerString<std::string>("0")};
}

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file as this program wrote it, and what another program rewrites it with: a copy holding
// one chord more, and one of the same size holding another chord.
const std::string kOurs = test::cdataBytes({formatRow(openChord("Old1")), formatRow(openChord("Old2"))});
const std::string kTheirs =
    test::cdataBytes({formatRow(openChord("Old1")), formatRow(openChord("Old2")), formatRow(openChord("Theirs"))});
const std::string kSameSize = test::cdataBytes({formatRow(openChord("Old1")), formatRow(openChord("Odd2"))});
const std::string kMine = formatRow(openChord("Mine")) + "\r\n";

// The moment another program rewrites the file, and how far it has got when the save goes on.
struct Moment {
    const char* what;
    std::optional<Step> at; // the step of the save it comes at; none: before the save reads
    std::string theirs;     // what the other program writes
    std::size_t first;      // the bytes it has written by then; the rest come after the save
    bool changing;          // the save writes nothing and says the file kept changing
    bool done = false;      // the other program closes the file before the save reads it
    bool needsLease = false; // only a lease lets the save see this one
};

const std::vector<Moment>& moments()
{
    static const std::vector<Moment> all = {
        {"before the read, written whole", std::nullopt, kTheirs, kTheirs.size(), false, true},
        {"before the read, truncated and still being written", std::nullopt, kTheirs, kTheirs.size() / 2, true, false, true},
        {"before the read, truncated and not yet written", std::nullopt, kTheirs, 0, true, false, true},
        // As strace showed it: the size taken, then the file truncated, then the read.
        {"during the read, truncated after its size was taken", Step::Read, kTheirs, 0, true},
        {"during the read, written whole with one chord more", Step::Read, kTheirs, kTheirs.size(), true},
        {"between the read and the rename, truncated and written in part", Step::Commit, kTheirs, kTheirs.size() / 2, true},
        {"between the read and the rename, written whole", Step::Commit, kTheirs, kTheirs.size(), true},
        // In the same moment as far as the file's times tell: only its bytes differ.
        {"between the read and the rename, another chord of the same size", Step::Commit, kSameSize, kSameSize.size(), true},
        {"while the new file is written", Step::Write, kTheirs, kTheirs.size() / 3, true},
    };
    return all;
}

// Saves "Mine" to `folder` while another program rewrites the file at `m`, and once it is done
// saves again. What went otherwise than it should, or nothing.
std::string saveAtMoment(const fs::path& folder, const Moment& m, bool leased)
{
    std::string wrong;
    const auto check = [&wrong](bool ok, const std::string& what) {
        if (!ok)
            wrong += what + "; ";
    };
    CdataFile file(folder);
    std::unique_ptr<test::InPlaceWriter> writer;
    bool opened = true;
    const auto start = [&] {
        writer = std::make_unique<test::InPlaceWriter>(file.path(), m.theirs, m.first);
        opened = writer->waitUntilOpenOrHeld();
        if (m.done)
            writer->finish();
    };
    if (!m.at)
        start();
    file.setFaultHook([&](Step step) -> std::optional<std::string> {
        if (step == m.at)
            start();
        return std::nullopt;
    });
    const CdataFile::Update update = test::saveRow(file, openChord("Mine"));
    file.setFaultHook({});
    writer->finish();

    check(update.changing == m.changing, std::string("said changing: ") + (update.changing ? "yes" : "no"));
    check(!update.written.failure, "failed: " + update.written.failure.value_or(""));
    // A program whose open came after the save's lease waited for the save to end; one whose
    // open came first, or that was not held up, had truncated the file before the save went on.
    check(opened == (!leased || !m.at), std::string("the other program's open ") + (opened ? "went through" : "waited"));
    check(writer->landed(), "the other program wrote to a file the save renamed away");
    if (m.changing) {
        check(update.found.cdatacount() == 1 && !update.found.complete(), "listed what it read");
        check(read(file.path()) == m.theirs, "the file is not as the other program left it: " + read(file.path()));
        check(fs::directory_iterator(folder) != fs::directory_iterator() &&
                  std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1,
              "a temporary file was left");
        // Once the other program is done, the save goes through.
        const CdataFile::Update again = test::saveRow(file, openChord("Mine"));
        check(!again.changing && !again.written.failure, "the next save did not go through");
    }
    check(read(file.path()) == m.theirs + kMine, "the file is not theirs with the row after it: " + read(file.path()));
    return wrong;
}

// Whether this user may take a lease on `file`, as its owner may.
bool leaseTaken(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = fd >= 0 && files::takeReadLease(fd) == files::Lease::Held;
    if (fd >= 0)
        ::close(fd);
    return held;
}

// The user's own file: the save holds a lease on it from before the read to the rename, so a
// program that opens it for writing meanwhile waits, and the save sees it and writes nothing. A
// program already writing it when the save reads holds it open, which the save sees as well.
TEST(CdataChanging, TheMomentsAnotherProgramRewritesTheUsersFileIn)
{
    for (const Moment& m : moments()) {
        SCOPED_TRACE(m.what);
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        write(folder / "Cdata.dat", kOurs);
        if (!leaseTaken(folder / "Cdata.dat"))
            GTEST_SKIP() << "this file system takes no leases";
        EXPECT_EQ(saveAtMoment(folder, m, true), "");
    }
}

// Another user's file, writable by this one, takes no lease from it: the save goes by what it
// sees of the file. A read short of the size the file had, a file changed while it was read, and
// one that is not the same, of the same size or of the same bytes right before the rename, are
// read again. Root saves as nobody, a process for each moment.
TEST(CdataChanging, TheMomentsAnotherProgramRewritesAnotherUsersFileIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the file to another user";
    for (const Moment& m : moments()) {
        if (m.needsLease)
            continue; // without one, a program that truncated the file before the save and writes after it is not seen
        SCOPED_TRACE(m.what);
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        fs::permissions(folder, fs::perms::all);
        write(folder / "Cdata.dat", kOurs);
        fs::permissions(folder / "Cdata.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(said[0]);
            std::string wrong = !test::becomeNobody() ? "could not become nobody"
                              : leaseTaken(folder / "Cdata.dat") ? "nobody took a lease"
                                                    : saveAtMoment(folder, m, false);
            const bool told = ::write(said[1], wrong.data(), wrong.size()) == static_cast<ssize_t>(wrong.size());
            ::_exit(told ? 0 : 1);
        }
        ::close(said[1]);
        std::string wrong;
        char buffer[512];
        for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
            wrong.append(buffer, static_cast<std::size_t>(n));
        ::close(said[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(wrong, "");
    }
}

// The names of a table's rows.
std::vector<std::string> names(const CdataTable& cdata)
{
    std::vector<std::string> out;
    for (const customchord& row : cdata.rows())
        out.push_back(row.name);
    return out;
}

// Another program rewrites the file in place without end while chords are saved: every save either
// adds its row to all the other program's rows or says the file kept changing and writes nothing,
// and every row the other program writes is in the file at the end.
TEST(CdataChanging, SavesWhileAnotherProgramRewritesTheFileWithoutEnd)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::vector<std::string> theirs;
    for (int i = 1; i <= 40; ++i)
        theirs.push_back(formatRow(openChord("Theirs" + std::to_string(i))));
    const std::string bytes = test::cdataBytes(theirs);
    const CdataFile file(folder);
    write(file.path(), bytes);
    if (!leaseTaken(file.path()))
        GTEST_SKIP() << "this file system takes no leases";
    const std::vector<std::string> theirNames = names(file.load());

    test::RewritingWithoutEnd other(file.path(), bytes);
    int saved = 0, refused = 0;
    // Until both ends have been seen a few times; the bound only keeps a broken save from running on.
    for (int n = 0; n < 5000 && (saved < 5 || refused < 5); ++n) {
        CdataTable listed = file.load();
        const std::string name = "Mine" + std::to_string(n);
        const SaveOutcome outcome = saveChord(listed, file, file.tryLock(), true, name, PerString<std::string>("0"));
        if (outcome.saved) {
            ++saved;
            std::vector<std::string> expected = theirNames;
            expected.push_back(name);
            // Rows saved before it may still be there, if the other program has not rewritten the file since.
            std::vector<std::string> got = names(listed);
            std::erase_if(got, [&](const std::string& row) { return row.starts_with("Mine") && row != name; });
            ASSERT_EQ(got, expected) << "save " << n << " wrote what it read of a file being rewritten";
        } else {
            ++refused;
            ASSERT_TRUE(outcome.changing) << outcome.message.text;
            ASSERT_EQ(outcome.message.text, "Cdata.dat kept changing while it was read: another program is writing it, so "
                                            "the file is not rewritten. Your custom chord was not saved.");
        }
    }
    other.stop();
    EXPECT_GE(saved, 5);
    EXPECT_GE(refused, 5);
    EXPECT_GT(other.rewrites(), 0);
    std::vector<std::string> atEnd = names(file.load());
    std::erase_if(atEnd, [](const std::string& row) { return row.starts_with("Mine"); });
    EXPECT_EQ(atEnd, theirNames) << "every row the other program writes is there";
}

} // namespace
} // namespace quorvel::custom
