#include "support/inplacewriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace quorvel::test {

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

InPlaceWriter::InPlaceWriter(std::filesystem::path path, std::string bytes, std::size_t first)
    : path_(std::move(path)), bytes_(std::move(bytes)), first_(std::min(first, bytes_.size())), thread_([this] { run(); })
{
}

void InPlaceWriter::run()
{
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return;
    writeAll(fd, bytes_.data(), first_);
    opened_ = true;
    {
        std::unique_lock lock(mutex_);
        go_.wait(lock, [this] { return finishing_; });
    }
    writeAll(fd, bytes_.data() + first_, bytes_.size() - first_);
    struct stat written {}, named {};
    landed_ = ::fstat(fd, &written) == 0 && written.st_nlink > 0 && ::stat(path_.c_str(), &named) == 0 &&
              named.st_ino == written.st_ino && named.st_dev == written.st_dev;
    ::close(fd);
}

bool InPlaceWriter::waitUntilOpenOrHeld() const
{
    // Bounds a wait that ends at once on a working machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (opened_)
            return true;
        if (leaseBreaking(path_))
            return false;
        std::this_thread::yield();
    }
    return opened_;
}

void InPlaceWriter::finish()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    go_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool leaseBreaking(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // "1: LEASE  BREAKING  UNLCK 1234 fe:00:10959628 0 EOF": the file's device and inode.
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find(" LEASE ") != std::string::npos && line.find("BREAKING") != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

// The pauses after each rewrite in turn: none, and some long enough for a save to go through, even
// a slow one in a sanitized build on a loaded machine.
constexpr int kPausesUs[] = {0, 0, 1000, 5000, 20000, 50000};

RewritingWithoutEnd::RewritingWithoutEnd(std::filesystem::path path, std::string bytes)
    : path_(std::move(path)), bytes_(std::move(bytes))
{
    thread_ = std::thread([this] {
        const std::size_t half = bytes_.size() / 2;
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                return;
            writeAll(fd, bytes_.data(), half);
            // Between two writes, as a program writing line by line is, and before the next
            // rewrite, so that saves find the file now whole, now cut short.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            writeAll(fd, bytes_.data() + half, bytes_.size() - half);
            ::close(fd);
            ++rewrites_;
            std::this_thread::sleep_for(std::chrono::microseconds(kPausesUs[rewrites_ % std::size(kPausesUs)]));
        }
    });
}

void RewritingWithoutEnd::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace quorvel::test
