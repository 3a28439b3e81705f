#include "custom/savefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

namespace quorvel::custom::files {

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

ReadBytes readAll(int fd, std::size_t limit)
{
    ReadBytes read;
    // Read into a buffer of its own and appended: a string grown by a large zeroed chunk at every
    // save costs page faults, which a virtual machine makes slow.
    std::array<char, 16 * 1024> chunk;
    while (read.bytes.size() <= limit) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(read.bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            read.error = errno;
        if (got <= 0)
            return read;
        read.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    read.whole = false;
    return read;
}

bool unchanged(const struct stat& before, const struct stat& after)
{
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           same(before.st_mtim, after.st_mtim) && same(before.st_ctim, after.st_ctim);
}

Lease takeReadLease(int fd)
{
    // A writer that breaks the lease is told to us by a signal, SIGIO unless another is named,
    // whose default ends the program. SIGURG's default is to ignore it, and nothing here asks for
    // it: leaseBroken() asks the file instead.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return Lease::None;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Held;
    return errno == EAGAIN ? Lease::Busy : Lease::None;
}

bool leaseBroken(int fd)
{
    return ::fcntl(fd, F_GETLEASE) != F_RDLCK;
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

// Names are tried afresh this many times; a clash of random names is next to impossible, so this
// only bounds a folder that refuses every name.
constexpr int kNameTries = 100;

// 16 characters of 32 kinds: 80 random bits, which nobody can guess ahead of a save.
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::size_t kRandomLength = 16;

std::string randomText()
{
    std::array<unsigned char, kRandomLength> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < bytes.size()) {
        // A kernel without getrandom: still a fresh name each time, and O_EXCL keeps the file ours.
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
        std::mt19937_64 mix(seed);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(mix());
    }
    std::string text;
    for (unsigned char b : bytes)
        text += kRandomAlphabet[b % kRandomAlphabet.size()];
    return text;
}

bool allOf(std::string_view text, std::string_view kinds)
{
    return !text.empty() && text.find_first_not_of(kinds) == std::string_view::npos;
}

// "<stem>-<random>", or an older release's "<stem>-<pid>-<n>".
bool isLeftoverName(std::string_view name, std::string_view stem)
{
    if (!name.starts_with(stem) || !name.substr(stem.size()).starts_with('-'))
        return false;
    name.remove_prefix(stem.size() + 1);
    if (name.size() == kRandomLength && allOf(name, kRandomAlphabet))
        return true;
    constexpr std::string_view digits = "0123456789";
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && allOf(name.substr(0, dash), digits) && allOf(name.substr(dash + 1), digits);
}

std::string newName(const std::string& stem)
{
    return stem + "-" + randomText();
}

} // namespace

void removeLeftovers(int folder, const std::string& stem)
{
    ::unlinkat(folder, stem.c_str(), 0);
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries))
        if (isLeftoverName(entry->d_name, stem))
            ::unlinkat(folder, entry->d_name, 0);
    ::closedir(entries);
}

Created createTemporary(int folder, const std::string& stem, Naming naming)
{
    Created created;
    if (naming == Naming::UnnamedWherePossible) {
        created.fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (created.fd >= 0)
            return created;
        created.error = errno;
        // Only a file system or kernel without unnamed files is passed over to named ones.
        if (created.error != EOPNOTSUPP && created.error != EISDIR && created.error != EINVAL)
            return created;
    }
    for (int n = 0; n < kNameTries; ++n) {
        created.name = newName(stem);
        created.fd = ::openat(folder, created.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (created.fd >= 0)
            return created;
        created.error = errno;
        if (created.error != EEXIST)
            break;
    }
    created.name.clear();
    return created;
}

int nameTemporary(int folder, Created& created, const std::string& stem)
{
    // Through /proc, as any user may (linking the descriptor itself takes a privilege); the
    // program folder is reached only where /proc is.
    const std::string self = "/proc/self/fd/" + std::to_string(created.fd);
    int error = EEXIST;
    for (int n = 0; n < kNameTries && error == EEXIST; ++n) {
        const std::string name = newName(stem);
        error = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        if (error == 0)
            created.name = name;
    }
    return error;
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
