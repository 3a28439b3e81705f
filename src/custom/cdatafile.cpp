#include "custom/cdatafile.h"

#include "custom/customrules.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::custom {
namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// Closes the descriptor it holds, for the paths where a failed close changes nothing.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and says whether the close succeeded (a failed close can lose written data).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Under a file-size limit a write past it raises SIGXFSZ, which would end the program; held
// back while the file is written, it leaves only the EFBIG error, which the save reports.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &signal_, &before_);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;
    ~FileSizeSignalHeld()
    {
        if (!sigismember(&before_, SIGXFSZ)) {
            const timespec now{0, 0};
            while (sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

private:
    sigset_t signal_;
    sigset_t before_;
};

// Every byte, or why not: a short write is followed up until the system says why it stops.
std::optional<std::string> writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errorText(errno);
        if (written == 0)
            return "the write stopped short";
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

// A new file beside `path`, made by this call alone (never through a link), mode 0666 less
// the umask; -1 and errno when none could be made.
int createBeside(const std::filesystem::path& path, std::filesystem::path& made)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = path;
        made += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

CdataFile::CdataFile(const std::filesystem::path& programDir) : path_(programDir / kCdataFileName) {}

CdataTable CdataFile::load() const
{
    CdataTable unread;
    unread.markIncomplete();
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0)
        return errno == ENOENT ? CdataTable{} : unread;
    // Only a regular file, or a link to one, is opened: a FIFO would block, a device never ends.
    if (::stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return unread;
    const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // What was opened is looked at again, in case the name changed hands since the check.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return unread;
    std::string bytes;
    constexpr std::size_t kChunk = 64 * 1024;
    while (bytes.size() <= kMaxFileBytes) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kChunk);
        const ssize_t got = ::read(fd.get(), bytes.data() + had, kChunk);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0)
            return unread;
        bytes.resize(had + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    return parseCdata(bytes);
}

std::optional<std::string> CdataFile::fault(Step step) const
{
    return faultHook_ ? faultHook_(step) : std::nullopt;
}

std::optional<std::string> CdataFile::save(const CdataTable& cdata) const
{
    const std::string where = path_.string();
    if (!cdata.complete())
        return where + " was not read completely and is kept as it is.";
    struct stat old {};
    const bool replacing = ::lstat(path_.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT)
        return "Could not create " + where + ": " + errorText(errno) + ".";
    // Written only as a regular file in the program folder: a link is not followed.
    if (replacing && S_ISLNK(old.st_mode))
        return where + " is a symbolic link; only a regular file in the program folder is rewritten.";
    if (replacing && !S_ISREG(old.st_mode))
        return where + " is not a regular file and is kept as it is.";

    if (auto reason = fault(Step::Open))
        return "Could not create " + where + ": " + *reason + ".";
    std::filesystem::path temporary;
    Descriptor fd(createBeside(path_, temporary));
    if (fd.get() < 0)
        return "Could not create " + where + ": " + errorText(errno) + ".";

    std::optional<std::string> failed;
    {
        const FileSizeSignalHeld held;
        failed = fault(Step::Write);
        if (!failed && replacing && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
            failed = errorText(errno);
        if (!failed)
            failed = writeAll(fd.get(), encodeCdata(cdata));
        if (!failed && ::fsync(fd.get()) != 0)
            failed = errorText(errno);
        if (!fd.close() && !failed)
            failed = errorText(errno);
    }
    if (failed) {
        ::unlink(temporary.c_str()); // the old file stays as it was
        return "Could not write " + where + ": " + *failed + ".";
    }

    failed = fault(Step::Commit);
    if (!failed && ::rename(temporary.c_str(), path_.c_str()) != 0)
        failed = errorText(errno);
    if (failed) {
        ::unlink(temporary.c_str());
        return "Could not replace " + where + ": " + *failed + ".";
    }
    return std::nullopt;
}

SaveOutcome saveChord(CdataTable& cdata, const CdataFile& file, bool customChosen, std::string_view typed,
                      const PerString<std::string>& tabfret)
{
    SaveCheck check = checkSave(cdata, customChosen, typed, tabfret);
    if (check.refusal)
        return {false, *check.refusal, {}};
    CdataTable next = cdata;
    if (!next.add(check.row))
        return {false, saveChordMessage(kTableFullText), {}};
    if (auto reason = file.save(next))
        return {false, notSavedMessage(*reason), {}};
    cdata = std::move(next);
    return {true, saveChordMessage(kSavedText), cdata.rows().back().name};
}

} // namespace quorvel::custom
