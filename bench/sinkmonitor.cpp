/*
 * Runs parec as a child process that writes raw 16-bit stereo into a pipe, which a reader thread
 * drains into raw_ while timing each block's arrival. stop() ends the child, joins the reader and
 * converts the bytes to mono floats, after which began() gives the estimated moment frame 0
 * played.
 */
#include "sinkmonitor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::bench {

SinkMonitor::SinkMonitor(const std::string& source)
{
    int fds[2];
    // On failure parec_ stays -1, so stop() returns empty and began() nothing.
    if (pipe(fds) != 0)
        return;
    parec_ = fork();
    if (parec_ == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execlp("parec", "parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=5", "-d",
               source.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the write end here lets read() see end of file once parec exits.
    close(fds[1]);
    if (parec_ < 0) {
        close(fds[0]);
        return;
    }
    reader_ = std::thread([this, fd = fds[0]] { read(fd); });
}

SinkMonitor::~SinkMonitor()
{
    stop();
}

void SinkMonitor::read(int fd)
{
    char buffer[1 << 16];
    size_t bytes = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const auto now = Clock::now().time_since_epoch();
        // A read soon after the one before carries more of the same block, whose frames play
        // later than its first one: only the first read of a block tells when its first frame
        // played, at the latest.
        if (!last_ || now - *last_ > kSameBlock) {
            // Frames received before this read, at 4 bytes each, taken back to the first frame:
            // 44100 bytes before is 11025 frames, so 0.25 s earlier.
            const auto before = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(bytes / 4) / kRate));
            if (!first_ || now - before < *first_)
                first_ = now - before;
        }
        last_ = now;
        bytes += static_cast<size_t>(n);
        raw_.insert(raw_.end(), buffer, buffer + n);
    }
    close(fd);
}

std::vector<float> SinkMonitor::stop()
{
    // A second call returns empty, since raw_ was already converted.
    if (parec_ <= 0 || stopped_)
        return {};
    stopped_ = true;
    // Once parec dies the pipe ends, so the reader's loop breaks and join() returns.
    kill(parec_, SIGTERM);
    reader_.join();
    waitpid(parec_, nullptr, 0);
    std::vector<float> mono;
    // Little-endian 16-bit stereo, as asked.
    const auto sample = [this](size_t i) { return static_cast<int16_t>(raw_[2 * i] | raw_[2 * i + 1] << 8); };
    // Adding both channels and dividing by 65536 averages them at full scale 1.0; a trailing
    // partial frame is dropped.
    for (size_t i = 0; 4 * i + 3 < raw_.size(); ++i)
        mono.push_back((sample(2 * i) + sample(2 * i + 1)) / 65536.0f);
    if (mono.empty())
        std::fprintf(stderr, "bench: parec recorded nothing\n");
    return mono;
}

std::optional<SinkMonitor::Clock::time_point> SinkMonitor::began() const
{
    if (!stopped_ || !first_)
        return std::nullopt;
    return Clock::time_point(*first_);
}

} // namespace quorvel::bench
