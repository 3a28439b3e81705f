/*
 * Judges and reads note files through POSIX calls. noteFileFault checks only stat data and read
 * permission. openNoteFile repeats that check, opens the file without blocking, and classifies the
 * open descriptor again with fstat, so a file swapped in between is caught. readNoteFile then
 * reads the descriptor whole into a buffer sized from that fstat, while checkNoteFile lends it as
 * a FileSource for measureMp3 to read at any offset. describe turns each fault into a short
 * phrase.
 */
#include "audio/notefilecheck.h"

#include "audio/mp3length.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {
NoteFileFault classify(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return NoteFileFault::NotAFile;
    if (st.st_size <= 0)
        return NoteFileFault::Empty;
    // The limit is 8388608 bytes: a file of 8388609 bytes is TooLarge, while one of exactly
    // 8388608 passes.
    if (static_cast<std::uintmax_t>(st.st_size) > kNoteFileLimit)
        return NoteFileFault::TooLarge;
    return NoteFileFault::None;
}

NoteFileFault openFault(int error)
{
    // Only a missing path or a non-directory component counts as Missing; any other error, such as
    // EACCES, is Unreadable.
    return error == ENOENT || error == ENOTDIR ? NoteFileFault::Missing : NoteFileFault::Unreadable;
}

// Reads up to bytes.size() bytes; a file cut short since its size was taken yields what is there.
bool readAll(int fd, std::vector<unsigned char>& bytes)
{
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read cut by a signal is retried, and a short read just loops for the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Trims the buffer when the file shrank after fstat: with 1000 bytes expected and 600 read,
    // 600 remain.
    bytes.resize(got);
    return true;
}

// A note file, read where the check asks.
class FileSource : public NoteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t at, std::span<unsigned char> into) override
    {
        size_t got = 0;
        while (got < into.size()) {
            // pread reads at an absolute offset and leaves the descriptor's position alone.
            const ssize_t n = ::pread(fd_, into.data() + got, into.size() - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) // an error, or the file was cut short since its size was taken
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

// Opens a note file that passes noteFileFault without blocking, and checks it again once open, as
// it may have been swapped in between; -1 with the fault otherwise.
int openNoteFile(const std::filesystem::path& path, struct stat& st, NoteFileFault& fault)
{
    fault = noteFileFault(path);
    if (fault != NoteFileFault::None)
        return -1;
    // O_NONBLOCK keeps a FIFO swapped in after the check from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fault = openFault(errno);
        return -1;
    }
    fault = ::fstat(fd, &st) == 0 ? classify(st) : NoteFileFault::Unreadable;
    if (fault != NoteFileFault::None) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

NoteFileFault noteFileFault(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return openFault(errno);
    if (const NoteFileFault fault = classify(st); fault != NoteFileFault::None)
        return fault;
    // AT_EACCESS tests with the effective ids, as an open would.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return NoteFileFault::Unreadable;
    return NoteFileFault::None;
}

NoteFileFault readNoteFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    struct stat st {};
    NoteFileFault fault = NoteFileFault::None;
    const int fd = openNoteFile(path, st, fault);
    if (fd < 0)
        return fault;
    // classify has already bounded st_size to the limit, so the cast fits size_t.
    bytes.resize(static_cast<size_t>(st.st_size));
    // A file emptied after fstat yields zero bytes and is reported as Empty rather than as a
    // successful read.
    if (!readAll(fd, bytes))
        fault = NoteFileFault::Unreadable;
    else if (bytes.empty())
        fault = NoteFileFault::Empty;
    ::close(fd);
    if (fault != NoteFileFault::None)
        bytes.clear();
    return fault;
}

NoteFileFault checkNoteFile(const std::filesystem::path& path)
{
    struct stat st {};
    NoteFileFault fault = NoteFileFault::None;
    const int fd = openNoteFile(path, st, fault);
    if (fd < 0)
        return fault;
    FileSource source(fd, static_cast<std::uint64_t>(st.st_size));
    fault = measureMp3(source).fault;
    ::close(fd);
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
    case NoteFileFault::NotMp3: return "not an MP3 file";
    case NoteFileFault::Damaged: return "a damaged MP3";
    case NoteFileFault::TooLong:
        // Keeps the phrase in step with kLongestNoteSeconds: changing the constant fails the build
        // until the text is changed too.
        static_assert(kLongestNoteSeconds == 30, "the words below name the bound");
        return "longer than any note (over 30 s)";
    case NoteFileFault::NoDecoder: return "no MP3 decoder";
    }
    return "";
}

} // namespace quorvel
