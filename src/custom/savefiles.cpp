#include "custom/savefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel::custom::files {

std::string errorText(int error)
{
    return std::strerror(error);
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool Descriptor::close()
{
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

FileSizeSignalHeld::FileSizeSignalHeld()
{
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &signal_, &before_);
}

FileSizeSignalHeld::~FileSizeSignalHeld()
{
    if (!sigismember(&before_, SIGXFSZ)) {
        const timespec now{0, 0};
        while (sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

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

namespace {

// "<temporary>-<pid>-<n>": the numbered temporary files.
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

} // namespace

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

Created createUnique(int folder, const std::string& temporary)
{
    // Names that cannot be removed are passed over; past this many the folder is not usable.
    constexpr int kTries = 1000;
    const std::string stem = temporary + "-" + std::to_string(::getpid()) + "-";
    Created created;
    for (int n = 0; n < kTries; ++n) {
        created.name = stem + std::to_string(n);
        created.fd = ::openat(folder, created.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (created.fd >= 0)
            return created;
        created.error = errno;
        if (created.error != EEXIST)
            break;
    }
    return created;
}

std::optional<std::string> keepOwner(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return std::nullopt;
    if (errno == EPERM && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        return std::nullopt;
    if (errno == EPERM)
        return std::nullopt; // not this user's to give: the new file is theirs, as they saved it
    return errorText(errno);
}

} // namespace quorvel::custom::files
