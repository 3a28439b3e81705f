#pragma once
// A host stall as a real-time thread feels it: the thread wakes every millisecond at the highest
// real-time priority the system allows, and notes how late each wake came.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::bench {

// A host stall this long or longer during a strum may move its strings: the sound server holds
// some 33 ms or more ahead (the table tells), and a tick's note is placed 60 ms ahead.
constexpr double kStallTolerance = 30;

class StallProbe {
public:
    using Clock = std::chrono::steady_clock;

    StallProbe();
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // The scheduling the probe got: "SCHED_FIFO <priority>", or "ordinary" where refused.
    std::string scheduling() const;
    // The latest wake, in ms, between two moments; 0 when none was late.
    double worstBetween(Clock::time_point from, Clock::time_point to) const;
    // Wakes later than `ms` over the whole run.
    int lateWakes(double ms) const;
    double worst() const;

private:
    struct Late {
        Clock::time_point due;
        float ms;
    };
    void run();

    std::atomic<bool> stop_{false};
    std::atomic<int> priority_{0};
    std::vector<Late> late_;          // made before the thread runs; only wakes over 1 ms late
    std::atomic<size_t> lateCount_{0};
    std::thread thread_;
};

} // namespace quorvel::bench
