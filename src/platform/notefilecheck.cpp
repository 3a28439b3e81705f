/*
 * Decides whether a path names a playable note file, and reads one. noteFileFault looks only at
 * stat data and access rights, while readNoteFile runs that check, opens the file without
 * blocking, classifies the open descriptor again with fstat and reads it whole. A file swapped
 * between the check and the open is therefore judged by what was actually opened.
 */
#include "platform/notefilecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {

namespace {
NoteFileFault classify(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return NoteFileFault::NotAFile;
    if (st.st_size <= 0)
        return NoteFileFault::Empty;
    // The unsigned cast comes after the size was found positive; a file of exactly kNoteFileLimit
    // bytes still passes.
    if (static_cast<std::uintmax_t>(st.st_size) > kNoteFileLimit)
        return NoteFileFault::TooLarge;
    return NoteFileFault::None;
}

NoteFileFault openFault(int error)
{
    // Only a missing file or a non-folder along the path is Missing; any other error, denied
    // permission included, counts as Unreadable.
    return error == ENOENT || error == ENOTDIR ? NoteFileFault::Missing : NoteFileFault::Unreadable;
}

// Reads up to bytes.size() bytes; a file cut short since its size was taken yields what is there.
bool readAll(int fd, std::vector<unsigned char>& bytes)
{
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is retried rather than taken as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of file before bytes.size() was reached: the file shrank, and the vector is trimmed
        // to what came.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}
} // namespace

NoteFileFault noteFileFault(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return openFault(errno);
    if (const NoteFileFault fault = classify(st); fault != NoteFileFault::None)
        return fault;
    // AT_EACCESS checks with the effective ids, the ones open will use.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return NoteFileFault::Unreadable;
    return NoteFileFault::None;
}

NoteFileFault readNoteFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (const NoteFileFault fault = noteFileFault(path); fault != NoteFileFault::None)
        return fault;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return openFault(errno);
    struct stat st {};
    // The opened file is classified afresh; a failed fstat counts as Unreadable.
    NoteFileFault fault = ::fstat(fd, &st) == 0 ? classify(st) : NoteFileFault::Unreadable;
    if (fault == NoteFileFault::None) {
        bytes.resize(static_cast<size_t>(st.st_size));
        if (!readAll(fd, bytes))
            fault = NoteFileFault::Unreadable;
        else if (bytes.empty())
            fault = NoteFileFault::Empty;
    }
    ::close(fd);
    // Every fault, a read failing partway included, leaves bytes empty.
    if (fault != NoteFileFault::None)
        bytes.clear();
    return fault;
}

const char* describe(NoteFileFault fault)
{
    switch (fault) {
    case NoteFileFault::None: return "readable";
    case NoteFileFault::Missing: return "no such file";
    case NoteFileFault::NotAFile: return "not a regular file";
    case NoteFileFault::Empty: return "the file is empty";
    case NoteFileFault::TooLarge: return "the file is larger than any note (over 8 MB)";
    case NoteFileFault::Unreadable: return "the file cannot be read";
    }
    return "";
}

} // namespace quorvel
