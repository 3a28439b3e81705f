/*
 * Builds the kinds of non-regular file listed in Kind for real on disk, and keeps watch threads
 * running while the object lives. make() creates each kind. A FIFO gets a thread from watch() that
 * keeps opening its write end. A link to /dev/zero starts watchMemory(), which ends the process if
 * resident memory grows too far. The destructor stops and joins every thread, so the object must
 * outlive any read of its files.
 */
#include "support/hostilefiles.h"

#include "audio/notefilecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quorvel::test {

namespace fs = std::filesystem;

const std::vector<HostileFiles::Kind>& HostileFiles::all()
{
    // Lists each of the eight kinds once, for tests that loop over every kind.
    static const std::vector<Kind> kinds{Kind::Missing, Kind::Dangling,   Kind::Fifo,     Kind::FifoLink,
                                         Kind::Directory, Kind::DeviceLink, Kind::Oversize, Kind::Empty};
    return kinds;
}

const char* HostileFiles::name(Kind kind)
{
    switch (kind) {
    case Kind::Missing: return "missing";
    case Kind::Dangling: return "dangling symlink";
    case Kind::Fifo: return "FIFO";
    case Kind::FifoLink: return "symlink to a FIFO";
    case Kind::Directory: return "directory";
    case Kind::DeviceLink: return "symlink to the zero device";
    case Kind::Oversize: return "oversize file";
    case Kind::Empty: return "empty file";
    }
    return "";
}

long long residentBytes()
{
    long long pages = 0, resident = 0;
    // The second field of /proc/self/statm is the count of resident pages; an unreadable file
    // gives 0 bytes.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

HostileFiles::~HostileFiles()
{
    // This is set before joining, or the memory thread would loop forever.
    stopMemoryWatch_ = true;
    if (memoryWatch_.joinable())
        memoryWatch_.join();
    for (auto& w : watches_) {
        w->stop = true;
        w->thread.join();
    }
}

void HostileFiles::make(const fs::path& path, Kind kind)
{
    // Dangling and FifoLink point at this sibling, so "notes.mp3" gets "notes.mp3.target";
    // Dangling never creates it.
    const fs::path target = path.string() + ".target";
    switch (kind) {
    case Kind::Missing:
        break;
    case Kind::Dangling:
        fs::create_symlink(target, path);
        break;
    case Kind::Fifo:
    case Kind::FifoLink: {
        const fs::path fifo = kind == Kind::Fifo ? path : target;
        if (::mkfifo(fifo.c_str(), 0644) != 0)
            throw std::runtime_error("mkfifo failed: " + fifo.string());
        if (kind == Kind::FifoLink)
            fs::create_symlink(target, path);
        watch(fifo);
        break;
    }
    case Kind::Directory:
        fs::create_directories(path);
        break;
    case Kind::DeviceLink:
        fs::create_symlink("/dev/zero", path);
        watchMemory();
        break;
    case Kind::Oversize:
        // Writes three bytes, then extends the file sparsely to one byte over kNoteFileLimit.
        std::ofstream(path) << "ID3";
        fs::resize_file(path, kNoteFileLimit + 1);
        break;
    case Kind::Empty:
        // A temporary stream creates or truncates the file and closes it at once.
        std::ofstream{path};
        break;
    }
}

bool HostileFiles::fifoOpened() const
{
    for (const auto& w : watches_)
        if (w->opened)
            return true;
    return false;
}

void HostileFiles::watch(const fs::path& fifo)
{
    auto w = std::make_unique<Watch>();
    w->fifo = fifo;
    Watch* self = w.get();
    w->thread = std::thread([self] {
        while (!self->stop) {
            // A non-blocking write-only open of a FIFO fails while no reader has it open, so
            // success means a reader is there. Closing at once gives that reader the end of the
            // file.
            const int fd = ::open(self->fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                self->opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    watches_.push_back(std::move(w));
}

void HostileFiles::watchMemory()
{
    if (memoryWatch_.joinable())
        return;
    constexpr long long kGrowthAllowed = 512LL * 1024 * 1024;
    // The limit is measured once, from the memory in use when the first device link is made; later
    // calls return early.
    const long long limit = residentBytes() + kGrowthAllowed;
    memoryWatch_ = std::thread([this, limit] {
        while (!stopMemoryWatch_) {
            if (residentBytes() > limit) {
                // On stdout: a test may be capturing stderr.
                std::printf("\na file that never ends is being read: the program grew by more than 512 MB\n");
                std::fflush(stdout);
                // _Exit ends the process at once with status 3, running no destructors or atexit
                // handlers.
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

} // namespace quorvel::test
