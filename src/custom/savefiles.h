#pragma once
#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

// The system calls a save of Cdata.dat is made of, each checked, with the system's reason.
namespace quorvel::custom::files {

std::string errorText(int error);

// Closes the descriptor it holds, for the paths where a failed close changes nothing.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    // Closes now and says whether the close succeeded (a failed close can lose written data).
    bool close();

private:
    int fd_;
};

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

// What a file that is not a regular one is, as the user is told.
std::string kindOf(const struct stat& info);

// Temporary files of saves that were interrupted, which only a save under the lock could be
// writing: `temporary` itself and the numbered names made from it. Removing a name never
// follows a link, and what cannot be removed stays: no name is needed again.
void removeLeftovers(int folder, const std::string& temporary);

// A new file in `folder` under a name no other file has: "<temporary>-<pid>-<n>", made with
// O_EXCL and never through a link, so whatever lies under other names cannot stand in its way.
struct Created {
    int fd = -1;      // the open file, or -1 with `error` the errno
    int error = 0;
    std::string name; // in `folder`
};
Created createUnique(int folder, const std::string& temporary);

// Gives the new file the owner and group of the one it replaces, as far as this user may: root
// keeps another user's file theirs, anyone else at most its group. The reason only for a fault
// other than a refusal.
std::optional<std::string> keepOwner(int fd, const struct stat& old);

} // namespace quorvel::custom::files
