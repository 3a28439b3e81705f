#pragma once
#include "platform/descriptor.h"

#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

// The system calls a save of Cdata.dat is made of, each checked, with the system's reason.
namespace quorvel::custom::files {

using ::quorvel::Descriptor;
using ::quorvel::errorText;

// Under a file-size limit a write past it raises SIGXFSZ, which would end the program; held
// back while the file is written, it leaves only the EFBIG error, which the save reports.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld();
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;
    ~FileSizeSignalHeld();

private:
    sigset_t signal_;
    sigset_t before_;
};

// Every byte, or why not: a short write is followed up until the system says why it stops.
std::optional<std::string> writeAll(int fd, std::string_view bytes);

// The bytes of `fd` from its start to its end, read at offsets so that any number of reads of one
// descriptor agree; `whole` is false when the file holds more than `limit` bytes, of which only
// the first `limit` and a little more are read.
struct ReadBytes {
    std::string bytes;
    int error = 0; // the errno of a failed read, which leaves `bytes` short
    bool whole = true;
};
ReadBytes readAll(int fd, std::size_t limit);

// Whether two looks at a file see it unchanged: the same file, of the same size, changed last at
// the same moment.
bool unchanged(const struct stat& before, const struct stat& after);

// A read lease on `fd`, a regular file opened for reading only. While it is held, another process
// that opens the file for writing or truncates it waits until the lease is let go (by closing
// `fd`), and leaseBroken() says that one does. It is taken only while nobody holds the file open
// for writing (Busy). Where it cannot be taken at all (the user does not own the file, a network
// file system), None.
enum class Lease { Held, Busy, None };
Lease takeReadLease(int fd);
bool leaseBroken(int fd);

// What a file that is not a regular one is, as the user is told.
std::string kindOf(const struct stat& info);

// Temporary files of saves that were interrupted, which only a save under the lock could be
// writing: `stem` itself, "<stem>-<random>" and the "<stem>-<pid>-<n>" of older releases.
// Removing a name never follows a link, and what cannot be removed stays: no name is needed again.
void removeLeftovers(int folder, const std::string& stem);

// A new file in `folder` for the next version of a file. Where the file system has them, it has
// no name until it is whole (O_TMPFILE), so nothing under any name can stand in its way and a
// save that dies leaves nothing behind; elsewhere, or when asked for `Named`, it is made under a
// name nobody can predict, "<stem>-<random>", with O_EXCL, never through a link.
struct Created {
    int fd = -1;      // the open file, or -1 with `error` the errno
    int error = 0;
    std::string name; // in `folder`; empty while the file has no name
};
enum class Naming { UnnamedWherePossible, Named };
Created createTemporary(int folder, const std::string& stem, Naming naming = Naming::UnnamedWherePossible);

// Gives a file made without a name one nobody can predict in `folder`, so that it can be renamed
// into place: 0, or the errno.
int nameTemporary(int folder, Created& created, const std::string& stem);

// Gives the new file the owner and group of the one it replaces, as far as this user may: root
// keeps another user's file theirs, anyone else at most its group. The reason only for a fault
// other than a refusal.
std::optional<std::string> keepOwner(int fd, const struct stat& old);

} // namespace quorvel::custom::files
