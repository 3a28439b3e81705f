#pragma once
#include "platform/descriptor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// The folder the program's files lie in, held open from start-up. Its files are reached through
// the open folder ("/proc/self/fd/<n>/..."), so a path of any length serves, a folder renamed
// while the program runs keeps receiving its saves, and a folder made later at the old name
// receives none. Without /proc there is no path to an open folder, so none is found then.
class ProgramFolder {
public:
    // The folder of the running program's executable, as the kernel resolves it: from
    // /proc/self/exe, or, where that path is too long to be told, from the path the program was
    // started by, its links followed one by one; either is checked to hold the very file that
    // runs (device and inode).
    static ProgramFolder ofRunningProgram();
    // A folder given by its path (the benchmark's, a test's), reached the same way.
    static ProgramFolder at(const std::filesystem::path& folder);

    bool found() const { return path_.has_value(); }
    // Why the folder was not found, as a sentence without its full stop.
    const std::string& failure() const { return failure_; }
    // The path the program reaches the folder by; none when it was not found, so that nothing is
    // ever read or written in its place (the working folder least).
    const std::optional<std::filesystem::path>& path() const { return path_; }

private:
    ProgramFolder() = default;
    // Holds `fd` as the folder once it is reached through /proc; else closes it and says why not.
    std::optional<std::string> hold(int fd);

    Descriptor folder_;
    std::optional<std::filesystem::path> path_;
    std::string failure_;
};

// Whether a program folder handed on as a path is none: the empty path stands for a folder that
// was not found, and names nothing to read or write.
bool isUnfoundProgramFolder(const std::filesystem::path& folder);

// Whether the open folder `fd` has been removed: no name leads to it any more.
bool isRemovedFolder(int fd);

// A path as the user is told it: one inside a folder reached through /proc/self/fd/<n> is named
// by where that folder lies now, however long its path, or for a removed folder by where it lay;
// any other path is its own name.
std::string shownPath(const std::filesystem::path& path);

} // namespace quorvel
