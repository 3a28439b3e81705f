#pragma once
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel::test {

// Another program rewriting a file in place, as `cp`, a shell's `>` or an editor saving in place
// does: it opens the file for writing, truncating it, writes its bytes and closes it. It works on
// a thread of its own, so that a save on the test's thread may hold the file meanwhile.
class InPlaceWriter {
public:
    // Starts rewriting `path` with `bytes`: opens it, truncating it, and writes the first `first`
    // bytes; the rest waits for finish().
    InPlaceWriter(std::filesystem::path path, std::string bytes, std::size_t first = 0);
    ~InPlaceWriter() { finish(); }
    InPlaceWriter(const InPlaceWriter&) = delete;
    InPlaceWriter& operator=(const InPlaceWriter&) = delete;

    // Waits until the file is open and its first bytes written, or until its open waits for a
    // save's lease on the file: true for the first.
    bool waitUntilOpenOrHeld() const;
    // Writes the rest and closes the file, and waits until it has.
    void finish();
    // Whether the file it wrote was still the file under its name when it was done, not one
    // renamed away meanwhile.
    bool landed() const { return landed_; }

private:
    void run();

    std::filesystem::path path_;
    std::string bytes_;
    std::size_t first_;
    std::atomic<bool> opened_{false};
    std::atomic<bool> landed_{false};
    std::mutex mutex_;
    std::condition_variable go_;
    bool finishing_ = false;
    std::thread thread_;
};

// Whether a process waits to open `path` for writing until a read lease on it is let go.
bool leaseBreaking(const std::filesystem::path& path);

// Another program rewriting a file in place without end, with the same bytes each time, each
// rewrite in two writes with a pause between them and after them, until this goes.
class RewritingWithoutEnd {
public:
    RewritingWithoutEnd(std::filesystem::path path, std::string bytes);
    ~RewritingWithoutEnd() { stop(); }
    RewritingWithoutEnd(const RewritingWithoutEnd&) = delete;
    RewritingWithoutEnd& operator=(const RewritingWithoutEnd&) = delete;

    // Ends after the rewrite under way, which is written whole.
    void stop();
    int rewrites() const { return rewrites_; }

private:
    std::filesystem::path path_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::atomic<int> rewrites_{0};
    std::thread thread_;
};

} // namespace quorvel::test
