#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

// Resident memory of this process, in bytes.
long long residentBytes();

// Files a user or a broken install can put where a regular file is expected, made for real.
// A FIFO is watched while this lives: a thread keeps trying to open its write end without
// blocking, which only succeeds while some reader holds it open. It then records that and closes
// again, so the reader sees the end of the file instead of hanging the test. Once a link to the
// endless device is made, the process's memory is watched as well: should anything read it whole,
// the test program stops with a message long before it takes the machine's memory.
class HostileFiles {
public:
    enum class Kind {
        Missing,    // nothing at the path
        Dangling,   // a symlink to nothing
        Fifo,
        FifoLink,   // a symlink to a FIFO
        Directory,
        DeviceLink, // a symlink to /dev/zero, which never ends
        Oversize,   // a regular file one byte over the note-file limit (sparse)
        Empty,
    };
    static const std::vector<Kind>& all();
    static const char* name(Kind kind);

    HostileFiles() = default;
    ~HostileFiles();
    HostileFiles(const HostileFiles&) = delete;
    HostileFiles& operator=(const HostileFiles&) = delete;

    // Makes `path` as that kind; a link's target lies beside it, named after it.
    void make(const std::filesystem::path& path, Kind kind);
    // Whether any reader opened one of the FIFOs made here.
    bool fifoOpened() const;

private:
    struct Watch {
        std::filesystem::path fifo;
        std::atomic<bool> stop{false};
        std::atomic<bool> opened{false};
        std::thread thread;
    };
    void watch(const std::filesystem::path& fifo);
    void watchMemory();
    std::vector<std::unique_ptr<Watch>> watches_;
    std::atomic<bool> stopMemoryWatch_{false};
    std::thread memoryWatch_;
};

} // namespace quorvel::test
