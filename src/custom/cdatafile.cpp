#include "custom/cdatafile.h"

#include "custom/savefiles.h"
#include "platform/programfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvel::custom {
namespace {

using files::Descriptor;
using files::errorText;

CdataTable unread(CdataTable::Shortfall why, std::string detail)
{
    CdataTable cdata;
    cdata.markIncomplete(why, std::move(detail));
    return cdata;
}

} // namespace

// flock: held per open folder, so two windows of one process exclude each other too. The folder
// is locked, not the file, because the rename puts a new file in its place; and it needs no lock
// file of its own.
CdataFile::Lock::Lock(const std::filesystem::path& file) : file_(file)
{
    const std::filesystem::path folder = file.parent_path();
    if (isUnfoundProgramFolder(folder)) {
        step_ = Step::Find;
        return;
    }
    folder_ = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_.get() < 0) {
        error_ = errno;
        return;
    }
    step_ = Step::Lock;
    int result = 0;
    do
        result = ::flock(folder_.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        state_ = State::Held;
    else if (errno == EWOULDBLOCK)
        state_ = State::Busy;
    else
        error_ = errno;
}

std::string CdataFile::Lock::failure() const
{
    // Put into words only when asked: a save waiting for another window's tries the lock often.
    const std::string folder = quorvel::shownPath(file_.parent_path());
    switch (state_) {
    case State::Held: return {};
    case State::Busy: return "Another window is still saving to " + quorvel::shownPath(file_) + ". Please try again.";
    case State::Failed: break;
    }
    switch (step_) {
    case Step::Find: return std::string(kNoFolderText);
    case Step::Open: return "Could not open the program folder " + folder + ": " + errorText(error_) + ".";
    case Step::Lock: break;
    }
    return "Could not lock the program folder " + folder + ": " + errorText(error_) + ".";
}

CdataFile::CdataFile(const std::filesystem::path& programDir) : path_(programDir / kCdataFileName) {}

std::string CdataFile::shownPath() const
{
    return quorvel::shownPath(path_);
}

CdataTable CdataFile::load() const
{
    return read(false).table;
}

CdataFile::Read CdataFile::read(bool forSave) const
{
    using Shortfall = CdataTable::Shortfall;
    Read read;
    const auto unreadAs = [&read](Shortfall why, std::string detail) -> Read {
        read.table = unread(why, std::move(detail));
        return std::move(read);
    };
    if (isUnfoundProgramFolder(path_.parent_path()))
        return unreadAs(Shortfall::NoFolder, {});
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0)
        return errno == ENOENT ? std::move(read) : unreadAs(Shortfall::Unreadable, errorText(errno));
    const bool link = S_ISLNK(info.st_mode);
    // Only a regular file, or a link to one, is opened: a FIFO would block, a device never ends.
    if (::stat(path_.c_str(), &info) != 0) {
        if (link && errno == ENOENT)
            return unreadAs(Shortfall::NotRegularFile, "a symbolic link that leads nowhere");
        return unreadAs(Shortfall::Unreadable, errorText(errno));
    }
    if (!S_ISREG(info.st_mode))
        return unreadAs(Shortfall::NotRegularFile, (link ? "a symbolic link to " : "") + files::kindOf(info));
    read.fd = Descriptor(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (read.fd.get() < 0)
        return unreadAs(Shortfall::Unreadable, errorText(errno));
    // A save holds a lease from before it looks at the file until it is done. Nobody may hold the
    // file open for writing: the program that does may be between its truncate and its last write.
    if (forSave) {
        const files::Lease lease = files::takeReadLease(read.fd.get());
        read.leased = lease == files::Lease::Held;
        if (lease == files::Lease::Busy) {
            read.changing = true;
            return unreadAs(Shortfall::Changing, {});
        }
    }
    // What was opened is looked at again, in case the name changed hands since the check.
    if (::fstat(read.fd.get(), &read.at) != 0)
        return unreadAs(Shortfall::Unreadable, errorText(errno));
    if (!S_ISREG(read.at.st_mode))
        return unreadAs(Shortfall::NotRegularFile, files::kindOf(read.at));
    read.exists = true;
    if (const auto reason = forSave ? fault(Step::Read) : std::nullopt)
        return unreadAs(Shortfall::Unreadable, *reason);
    files::ReadBytes got = files::readAll(read.fd.get(), kMaxFileBytes);
    if (got.error != 0)
        return unreadAs(Shortfall::Unreadable, errorText(got.error));
    // Fewer bytes than the file had, or a file that changed while it was read, is no whole file:
    // another program is writing it.
    struct stat after {};
    if (forSave && got.whole &&
        (got.bytes.size() != static_cast<std::size_t>(read.at.st_size) || ::fstat(read.fd.get(), &after) != 0 ||
         !files::unchanged(read.at, after))) {
        read.changing = true;
        return unreadAs(Shortfall::Changing, {});
    }
    read.bytes = std::move(got.bytes);
    read.table = parseCdata(read.bytes);
    return read;
}

bool CdataFile::stillAsRead(int folder, const Read& read) const
{
    struct stat now {};
    if (::fstatat(folder, path_.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !read.exists;
    if (!read.exists || !files::unchanged(read.at, now))
        return false;
    // Written over within the moment a file system's times tell apart, a file of the same size
    // looks unchanged: its bytes tell.
    const files::ReadBytes again = files::readAll(read.fd.get(), kMaxFileBytes);
    if (again.error != 0 || again.bytes != read.bytes)
        return false;
    // Last, right before the rename: a program that opened the file for writing since the read
    // waits for this save to end, and would then write the file the rename took from under it.
    return !read.leased || !files::leaseBroken(read.fd.get());
}

std::optional<std::string> CdataFile::fault(Step step) const
{
    return faultHook_ ? faultHook_(step) : std::nullopt;
}

CdataFile::Lock CdataFile::tryLock() const
{
    return Lock(path_);
}

CdataFile::Update CdataFile::update(const Lock& lock, const Decide& decide) const
{
    Update result;
    if (!lock.held()) {
        result.found.markIncomplete();
        result.written.failure = lock.failure();
        return result;
    }
    // A folder removed since start-up holds no file: what it held then is not known to be gone,
    // so nothing leaves the list, and nothing is written.
    if (isRemovedFolder(lock.folder_.get())) {
        result.found.markIncomplete(CdataTable::Shortfall::NoFolder);
        result.written.failure = folderRemovedText(quorvel::shownPath(path_.parent_path()));
        return result;
    }
    // Read under the lock: what another window saved before it let go is in the file now.
    Read found = read(true);
    const auto changing = [&result] {
        result.changing = true;
        result.found = unread(CdataTable::Shortfall::Changing, {});
        result.now = result.found;
        return std::move(result);
    };
    if (found.changing)
        return changing();
    result.found = found.table;
    result.now = result.found;
    const SaveCheck check = decide(result.found);
    CdataTable next = result.found;
    if (check.refusal)
        result.refusal = check.refusal;
    else if (!next.add(check.row))
        result.refusal = saveChordMessage(kTableFullText);
    else
        result.written = write(lock, next, found);
    if (result.written.changed)
        return changing();
    if (!result.refusal && !result.written.failure)
        result.now = std::move(next);
    return result;
}

CdataFile::Written CdataFile::write(const Lock& lock, const CdataTable& cdata, Read& read) const
{
    const std::string where = shownPath();
    const std::string name = path_.filename().string();
    const auto failed = [](std::string why) { return Written{std::move(why), std::nullopt}; };
    // Every failure before the rename leaves the old file as it was, and says so; a folder removed
    // since start-up holds no file, and takes none.
    const auto unchanged = [&](const std::string& what, const std::string& why) {
        if (isRemovedFolder(lock.folder_.get()))
            return failed(folderRemovedText(quorvel::shownPath(path_.parent_path())));
        return Written{what + ": " + why + ". " + name + " is unchanged.", std::nullopt};
    };
    const int folder = lock.folder_.get();
    struct stat old {};
    const bool replacing = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replacing && errno != ENOENT) {
        const std::string why = errorText(errno);
        return failed("Could not look up " + where + ": " + why + ".");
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

    const std::string folderShown = quorvel::shownPath(path_.parent_path());
    const std::string stem = name + ".new";
    if (auto reason = fault(Step::Open))
        return unchanged("Could not create a new " + name + " in " + folderShown, *reason);
    files::removeLeftovers(folder, stem);
    files::Created created = files::createTemporary(folder, stem, naming_);
    if (created.fd < 0)
        return unchanged("Could not create a new " + name + " in " + folderShown, errorText(created.error));
    Descriptor fd(created.fd);

    std::optional<std::string> failure;
    {
        const files::FileSizeSignalHeld held;
        failure = fault(Step::Write);
        // Owner first: a change of owner clears the set-id bits that the mode then puts back.
        if (!failure && replacing)
            failure = files::keepOwner(fd.get(), old);
        if (!failure && replacing && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
            failure = errorText(errno);
        if (!failure)
            failure = files::writeAll(fd.get(), encodeCdata(cdata));
        if (!failure && ::fsync(fd.get()) != 0)
            failure = errorText(errno);
        // A file made without a name gets one only now that it is whole, for the rename.
        if (!failure && created.name.empty()) {
            if (const int error = files::nameTemporary(folder, created, stem))
                failure = errorText(error);
        }
        if (!fd.close() && !failure)
            failure = errorText(errno);
    }
    // Gone with the failure, whether it had a name or not: the old file stays as it was.
    const auto removeTemporary = [&] {
        if (!created.name.empty())
            ::unlinkat(folder, created.name.c_str(), 0);
    };
    if (failure) {
        removeTemporary();
        return unchanged("Could not write a new " + name + " in " + folderShown, *failure);
    }

    failure = fault(Step::Commit);
    if (!failure && !stillAsRead(folder, read)) {
        removeTemporary();
        return Written{std::nullopt, std::nullopt, true};
    }
    // The old file is let go before the rename, lease and all, so that the rename frees it: freed
    // only at the close after the folder's sync, it would cost a save another journal commit.
    read.fd.reset();
    if (!failure && ::renameat(folder, created.name.c_str(), folder, name.c_str()) != 0)
        failure = errorText(errno);
    if (failure) {
        removeTemporary();
        return unchanged("Could not replace " + where, *failure);
    }

    // The new name lasts through a power cut only once the folder is on disk too.
    Written written;
    failure = fault(Step::SyncFolder);
    if (!failure && ::fsync(folder) != 0)
        failure = errorText(errno);
    if (failure)
        written.unsynced = "The program folder " + folderShown + " could not be synced: " + *failure + ".";
    return written;
}

SaveOutcome saveChord(CdataTable& listed, const CdataFile& file, const CdataFile::Lock& lock, bool customChosen,
                      std::string_view typed, const PerString<std::string>& tabfret)
{
    // Before start-up has read the file there is no list to add to.
    if (listed.shortfall() == CdataTable::Shortfall::NotRead) {
        const SaveCheck check = checkSave(listed, customChosen, typed, tabfret);
        SaveOutcome outcome;
        outcome.message = check.refusal.value_or(saveChordMessage(kFileNotReadText));
        return outcome;
    }
    const CdataFile::Update update = file.update(lock, [&](const CdataTable& now) {
        return checkSave(now, customChosen, typed, tabfret);
    });
    SaveOutcome outcome;
    outcome.changing = update.changing;
    if (update.changing) {
        outcome.message = notReadWholeMessage(*shortfallCause(update.found, kCdataFileName));
    } else if (update.refusal) {
        outcome.message = *update.refusal;
    } else if (update.written.failure) {
        outcome.message = notSavedMessage(*update.written.failure);
    } else {
        outcome.saved = true;
        outcome.message = update.written.unsynced ? unsyncedMessage(*update.written.unsynced) : saveChordMessage(kSavedText);
    }
    if (update.found.complete()) {
        // The file is the list: what left it since this window read it leaves the list too.
        outcome.rowAfter = listed.rowsIn(update.now);
        // A name still in the file (its row edited outside, or one of two alike removed) is still
        // listed, so it is not said to be gone.
        std::vector<std::string> gone;
        for (std::size_t i = 0; i < outcome.rowAfter.size(); ++i)
            if (outcome.rowAfter[i] == 0 && std::none_of(update.now.rows().begin(), update.now.rows().end(),
                                                         [&](const customchord& r) { return r.name == listed.rows()[i].name; }))
                gone.push_back(listed.rows()[i].name);
        if (!gone.empty())
            outcome.message.text += "\n\n" + removedOutsideText(gone);
        listed = update.now;
    } else {
        for (int r = 1; r <= listed.cdatacount(); ++r)
            outcome.rowAfter.push_back(r);
        listed.appendRead(listed.rowsNotIn(update.found));
    }
    return outcome;
}

} // namespace quorvel::custom
