#pragma once
// What a sound server's null sink played, recorded off its monitor, and when: each frame on the
// system's clock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace quorvel::bench {

// Records with parec from the moment this is made until stop(). A null sink plays on the system's
// clock and hands each block it plays to its monitor as the block begins to play, so a block's
// first frame played no later than the block came out of parec: the earliest arrival of any
// block, less the frames before it, is the moment the recording's first frame played (to within
// how promptly the best block came through).
class SinkMonitor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 44100;

    explicit SinkMonitor(const std::string& source);
    ~SinkMonitor();
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    // Ends the recording: channels averaged, full scale 1.0; empty (and the cause told) when parec
    // recorded nothing.
    std::vector<float> stop();
    // Once stopped: when the recording's frame 0 played.
    std::optional<Clock::time_point> began() const;

private:
    // Reads this close together carry one block the sink played.
    static constexpr std::chrono::milliseconds kSameBlock{2};
    void read(int fd);

    pid_t parec_ = -1;
    std::thread reader_;
    std::vector<unsigned char> raw_; // as parec wrote it; the reader's until stop()
    std::optional<Clock::duration> first_, last_;
    bool stopped_ = false;
};

} // namespace quorvel::bench
