#include "platform/programfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpenFolders = "/proc/self/fd/";
// What the kernel adds to the name of a folder that was removed while it was open.
constexpr std::string_view kRemoved = " (deleted)";
// Links in a row, as many as the kernel follows.
constexpr int kMostLinks = 40;
// Bounds a climb that never reaches the root.
constexpr int kDeepest = 4096;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The target of a link, read whole; errno says why not.
std::optional<std::string> readLink(int folder, const char* path)
{
    std::string target(256, '\0');
    while (target.size() <= (std::size_t{1} << 20)) {
        const ssize_t length = ::readlinkat(folder, path, target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
    errno = ENAMETOOLONG;
    return std::nullopt;
}

// A file as a folder and a name in it.
struct Place {
    Descriptor folder;
    std::string name;
};

// Where `path` leads when the links of its last part are followed one at a time, each step
// resolved by the kernel from the folder the last one reached, so that no whole path is ever
// spelt out: it may be longer than any path the system takes. Relative paths start from the
// working folder, which start-up has not changed. Nothing, with errno, when it leads nowhere.
std::optional<Place> followLinks(std::string path)
{
    Place place{Descriptor(AT_FDCWD), {}}; // AT_FDCWD is never closed
    for (int links = 0; links <= kMostLinks; ++links) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        place.name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (place.name.empty() || place.name == "." || place.name == "..") {
            errno = EISDIR;
            return std::nullopt;
        }
        const int next = ::openat(place.folder.get(), folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        place.folder.reset(next);
        if (next < 0)
            return std::nullopt;
        const std::optional<std::string> target = readLink(next, place.name.c_str());
        if (!target)
            return errno == EINVAL ? std::optional<Place>(std::move(place)) : std::nullopt; // EINVAL: no link, the file itself
        path = *target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Whether `name` in `folder` is the file `file` (a link is not followed).
bool holds(int folder, const std::string& name, const struct stat& file)
{
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(info, file);
}

// The name under which `folder` lists `child`. Entries whose listed inode matches are looked at
// first; a folder on which another file system is mounted lists another inode, so then all are.
std::optional<std::string> nameIn(int folder, const struct stat& child)
{
    for (const bool anyInode : {false, true}) {
        Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* entries = listing.get() < 0 ? nullptr : ::fdopendir(listing.get());
        if (!entries)
            return std::nullopt;
        listing.release(); // the listing's now, closed with it
        std::optional<std::string> found;
        while (const dirent* entry = ::readdir(entries)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || (!anyInode && entry->d_ino != child.st_ino))
                continue;
            if (holds(folder, entry->d_name, child)) {
                found = std::string(name);
                break;
            }
        }
        ::closedir(entries);
        if (found)
            return found;
    }
    return std::nullopt;
}

// The path of the open folder `fd`, found as getcwd finds one, climbing to the root a parent at
// a time: for a path longer than the kernel tells in one go.
std::optional<std::string> climbedPath(int fd)
{
    Descriptor here(::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat at {};
    if (here.get() < 0 || ::fstat(here.get(), &at) != 0)
        return std::nullopt;
    std::vector<std::string> names;
    for (int depth = 0; depth < kDeepest; ++depth) {
        Descriptor parent(::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat up {};
        if (parent.get() < 0 || ::fstat(parent.get(), &up) != 0)
            return std::nullopt;
        if (sameFile(up, at)) {
            std::string path;
            for (auto name = names.rbegin(); name != names.rend(); ++name)
                path += "/" + *name;
            return path.empty() ? "/" : path;
        }
        std::optional<std::string> name = nameIn(parent.get(), at);
        if (!name)
            return std::nullopt;
        names.push_back(std::move(*name));
        here.reset(parent.release());
        at = up;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ProgramFolder::hold(int fd)
{
    Descriptor held(fd);
    const std::string path = std::string(kOpenFolders) + std::to_string(fd);
    struct stat open {}, reached {};
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &reached) != 0)
        return path + ": " + errorText(errno);
    if (!sameFile(open, reached))
        return path + " leads to another folder";
    folder_ = std::move(held);
    path_ = path;
    failure_.clear();
    return std::nullopt;
}

ProgramFolder ProgramFolder::ofRunningProgram()
{
    ProgramFolder folder;
    const auto notFound = [&folder](const std::string& why) {
        folder.failure_ = "The program's own folder could not be found (" + why + ")";
        return std::move(folder);
    };
    struct stat program {};
    if (::stat("/proc/self/exe", &program) != 0)
        return notFound("/proc/self/exe: " + errorText(errno) +
                        "; the program needs /proc to find its folder and reach its files");
    // The program's path as the kernel tells it; not through a text type: a folder name need not
    // be UTF-8.
    std::string why;
    if (const std::optional<std::string> target = readLink(AT_FDCWD, "/proc/self/exe")) {
        const fs::path file = *target;
        Descriptor found(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (found.get() >= 0 && holds(found.get(), file.filename(), program)) {
            if (const std::optional<std::string> unreached = folder.hold(found.release()))
                return notFound(*unreached);
            return folder;
        }
        why = "/proc/self/exe names " + *target + ", which is not the program";
    } else {
        why = "/proc/self/exe: " + errorText(errno);
    }
    // Too long a path for the kernel to tell: the path the program was started by leads there.
    const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!started)
        return notFound(why + "; the path it was started by is not known");
    std::optional<Place> place = followLinks(started);
    const std::string nowhere = place ? "leads to another file" : "leads nowhere: " + errorText(errno);
    if (place && holds(place->folder.get(), place->name, program)) {
        if (const std::optional<std::string> unreached = folder.hold(place->folder.release()))
            return notFound(*unreached);
        return folder;
    }
    return notFound(why + "; the path it was started by, " + started + ", " + nowhere);
}

ProgramFolder ProgramFolder::at(const fs::path& path)
{
    ProgramFolder folder;
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        folder.failure_ = "The program folder " + path.string() + " could not be opened (" + errorText(errno) + ")";
    else if (const std::optional<std::string> unreached = folder.hold(fd))
        folder.failure_ = "The program folder " + path.string() + " could not be reached (" + *unreached +
                          "; the program needs /proc to reach its files)";
    return folder;
}

bool isUnfoundProgramFolder(const fs::path& folder)
{
    return folder.empty();
}

bool isRemovedFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink == 0;
}

std::string shownPath(const fs::path& path)
{
    const std::string& whole = path.native();
    if (!whole.starts_with(kOpenFolders))
        return whole;
    const std::size_t end = std::min(whole.find('/', kOpenFolders.size()), whole.size());
    int fd = -1;
    const char* first = whole.data() + kOpenFolders.size();
    const char* last = whole.data() + end;
    if (first == last || std::from_chars(first, last, fd).ptr != last || fd < 0)
        return whole;
    std::optional<std::string> folder = readLink(AT_FDCWD, whole.substr(0, end).c_str());
    if (folder && folder->ends_with(kRemoved) && isRemovedFolder(fd))
        folder->resize(folder->size() - kRemoved.size());
    if (!folder)
        folder = climbedPath(fd);
    return folder ? *folder + whole.substr(end) : whole;
}

} // namespace quorvel
