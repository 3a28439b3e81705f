#include "custom/cdatafile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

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

// What a file that is not a regular one is, as the user is told.
std::string kindOf(const struct stat& info)
{
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device";
    return "a special file";
}

CdataTable unread(CdataTable::Shortfall why, std::string detail)
{
    CdataTable cdata;
    cdata.markIncomplete(why, std::move(detail));
    return cdata;
}

// "<temporary>-<pid>-<n>": the numbered temporary files of earlier releases.
bool isNumberedLeftover(std::string_view name, std::string_view temporary)
{
    if (!name.starts_with(temporary) || !name.substr(temporary.size()).starts_with('-'))
        return false;
    name.remove_prefix(temporary.size() + 1);
    const std::size_t dash = name.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

// Temporary files of saves that were interrupted, which only a save under the lock could be
// writing: the fixed name and the numbered names of earlier releases. Removing a name never
// follows a link, and what cannot be removed is left for the create to report.
void removeLeftovers(int folder, const std::string& temporary)
{
    ::unlinkat(folder, temporary.c_str(), 0);
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries))
        if (isNumberedLeftover(entry->d_name, temporary))
            ::unlinkat(folder, entry->d_name, 0);
    ::closedir(entries);
}

} // namespace

// The program folder, open and locked (flock: held per open folder, so two windows of one
// process exclude each other too) while this lives.
class CdataFile::FolderLock {
public:
    FolderLock(const std::filesystem::path& file, std::chrono::milliseconds wait)
        : fd_(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_.get() < 0) {
            const std::string why = errorText(errno);
            failure_ = "Could not create " + file.string() + ": " + why + ".";
            return;
        }
        // Another window's save takes milliseconds; one that hangs must not hang this one.
        const auto giveUp = std::chrono::steady_clock::now() + wait;
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                const std::string why = errorText(errno);
                failure_ = "Could not lock the folder of " + file.string() + ": " + why + ".";
                return;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                failure_ = "Another window is still saving to " + file.string() + ". Please try again.";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The locked folder, or -1 with failure() saying why.
    int folder() const { return failure_.empty() ? fd_.get() : -1; }
    const std::string& failure() const { return failure_; }

private:
    Descriptor fd_; // closing it releases the lock
    std::string failure_;
};

CdataFile::CdataFile(const std::filesystem::path& programDir) : path_(programDir / kCdataFileName) {}

CdataTable CdataFile::load() const
{
    using Shortfall = CdataTable::Shortfall;
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0)
        return errno == ENOENT ? CdataTable{} : unread(Shortfall::Unreadable, errorText(errno));
    const bool link = S_ISLNK(info.st_mode);
    // Only a regular file, or a link to one, is opened: a FIFO would block, a device never ends.
    if (::stat(path_.c_str(), &info) != 0) {
        if (link && errno == ENOENT)
            return unread(Shortfall::NotRegularFile, "a symbolic link that leads nowhere");
        return unread(Shortfall::Unreadable, errorText(errno));
    }
    if (!S_ISREG(info.st_mode))
        return unread(Shortfall::NotRegularFile, (link ? "a symbolic link to " : "") + kindOf(info));
    const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return unread(Shortfall::Unreadable, errorText(errno));
    // What was opened is looked at again, in case the name changed hands since the check.
    if (::fstat(fd.get(), &info) != 0)
        return unread(Shortfall::Unreadable, errorText(errno));
    if (!S_ISREG(info.st_mode))
        return unread(Shortfall::NotRegularFile, kindOf(info));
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
            return unread(Shortfall::Unreadable, errorText(errno));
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

CdataFile::Written CdataFile::save(const CdataTable& cdata) const
{
    const FolderLock lock(path_, lockWait_);
    if (lock.folder() < 0)
        return {lock.failure(), std::nullopt};
    return write(lock, cdata);
}

CdataFile::Update CdataFile::update(const Decide& decide) const
{
    Update result;
    const FolderLock lock(path_, lockWait_);
    if (lock.folder() < 0) {
        result.found.markIncomplete();
        result.written.failure = lock.failure();
        return result;
    }
    // Read under the lock: what another window saved before it let go is in the file now.
    result.found = load();
    const SaveCheck check = decide(result.found);
    CdataTable next = result.found;
    if (check.refusal)
        result.refusal = check.refusal;
    else if (!next.add(check.row))
        result.refusal = saveChordMessage(kTableFullText);
    else
        result.written = write(lock, next);
    return result;
}

CdataFile::Written CdataFile::write(const FolderLock& lock, const CdataTable& cdata) const
{
    const std::string where = path_.string();
    const auto failed = [](std::string why) { return Written{std::move(why), std::nullopt}; };
    if (!cdata.complete())
        return failed(where + " was not read completely and is kept as it is.");
    const int folder = lock.folder();
    const std::string name = path_.filename().string();
    const std::string temporary = name + ".new";
    struct stat old {};
    const bool replacing = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replacing && errno != ENOENT) {
        const std::string why = errorText(errno);
        return failed("Could not create " + where + ": " + why + ".");
    }
    // Written only as a regular file in the program folder: a link is not followed.
    if (replacing && S_ISLNK(old.st_mode))
        return failed(where + " is a symbolic link; only a regular file in the program folder is rewritten.");
    if (replacing && !S_ISREG(old.st_mode))
        return failed(where + " is not a regular file and is kept as it is.");
    // The rename needs only the folder; a file this user could not write in place is not theirs
    // to replace (read-only, or another user's).
    if (replacing && ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        const std::string why = errorText(errno);
        return failed(where + " may not be written by this user (" + why + "), so it is not replaced.");
    }

    if (auto reason = fault(Step::Open))
        return failed("Could not create " + where + ": " + *reason + ".");
    removeLeftovers(folder, temporary);
    Descriptor fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        const std::string why = errorText(errno);
        return failed("Could not create " + where + ": " + why + ".");
    }

    std::optional<std::string> failure;
    {
        const FileSizeSignalHeld held;
        failure = fault(Step::Write);
        if (!failure && replacing && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
            failure = errorText(errno);
        if (!failure)
            failure = writeAll(fd.get(), encodeCdata(cdata));
        if (!failure && ::fsync(fd.get()) != 0)
            failure = errorText(errno);
        if (!fd.close() && !failure)
            failure = errorText(errno);
    }
    if (failure) {
        ::unlinkat(folder, temporary.c_str(), 0); // the old file stays as it was
        return failed("Could not write " + where + ": " + *failure + ".");
    }

    failure = fault(Step::Commit);
    if (!failure && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
        failure = errorText(errno);
    if (failure) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return failed("Could not replace " + where + ": " + *failure + ".");
    }

    // The new name lasts through a power cut only once the folder is on disk too.
    Written written;
    failure = fault(Step::SyncFolder);
    if (!failure && ::fsync(folder) != 0)
        failure = errorText(errno);
    if (failure)
        written.unsynced = "The program folder " + path_.parent_path().string() + " could not be synced: " + *failure + ".";
    return written;
}

SaveOutcome saveChord(CdataTable& listed, const CdataFile& file, bool customChosen, std::string_view typed,
                      const PerString<std::string>& tabfret)
{
    // Before start-up has read the file there is no list to add to.
    if (listed.shortfall() == CdataTable::Shortfall::NotRead) {
        const SaveCheck check = checkSave(listed, customChosen, typed, tabfret);
        return {false, check.refusal.value_or(saveChordMessage(kFileNotReadText)), {}};
    }
    customchord added;
    const CdataFile::Update update = file.update([&](const CdataTable& now) {
        SaveCheck check = checkSave(now, customChosen, typed, tabfret);
        added = check.row;
        return check;
    });
    // What other windows saved joins this window's list, whatever becomes of this save.
    std::vector<customchord> joined = listed.rowsNotIn(update.found);
    SaveOutcome outcome;
    if (update.refusal) {
        outcome.message = *update.refusal;
    } else if (update.written.failure) {
        outcome.message = notSavedMessage(*update.written.failure);
    } else {
        outcome.saved = true;
        joined.push_back(added);
        outcome.message = update.written.unsynced ? unsyncedMessage(*update.written.unsynced) : saveChordMessage(kSavedText);
    }
    listed.appendRead(joined);
    for (const customchord& row : joined)
        outcome.listEntries.push_back(row.name);
    return outcome;
}

} // namespace quorvel::custom
