/*
 * A background thread, raised to the highest SCHED_FIFO priority it is granted, wakes on an
 * absolute 1 ms grid and records each wake more than 1 ms late, with its due time and lateness, in
 * a buffer sized before the thread starts. It publishes each entry by storing the count with
 * release. Readers load that count with acquire and scan only that prefix, so queries can run
 * while the probe is live.
 */
#include "stallprobe.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace quorvel::bench {

namespace {
// 262144 entries; once full, further late wakes are neither stored nor counted.
constexpr size_t kMostLate = 1 << 18;
} // namespace

StallProbe::StallProbe() : late_(kMostLate), thread_([this] { run(); }) {}

StallProbe::~StallProbe()
{
    // The loop sees this only after its current sleep, so destruction waits up to about one tick.
    stop_ = true;
    thread_.join();
}

void StallProbe::run()
{
    // The highest priority allowed: a stall it still feels holds every thread below it.
    for (int p = sched_get_priority_max(SCHED_FIFO); p >= sched_get_priority_min(SCHED_FIFO); --p) {
        sched_param param{};
        param.sched_priority = p;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
            // Stays 0 when every priority is refused, which scheduling reports as ordinary.
            priority_ = p;
            break;
        }
    }
    const auto start = Clock::now();
    for (int64_t tick = 1; !stop_.load(std::memory_order_relaxed); ++tick) {
        const auto due = start + std::chrono::milliseconds(tick);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
        const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // Any failure, such as a signal's interruption, sleeps again toward the same absolute
        // time.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
        const auto woke = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(woke - due).count();
        // Waking 57.4 ms after start sets tick to 57, so the next due time is 58 ms.
        if (ms > 1) {
            const size_t n = lateCount_.load(std::memory_order_relaxed);
            if (n < late_.size()) {
                late_[n] = {due, static_cast<float>(ms)};
                lateCount_.store(n + 1, std::memory_order_release);
            }
            // The ticks a stall swallowed are not late ones of their own.
            tick = std::chrono::duration_cast<std::chrono::milliseconds>(woke - start).count();
        }
    }
}

std::string StallProbe::scheduling() const
{
    return priority_ > 0 ? "SCHED_FIFO " + std::to_string(priority_.load()) : "ordinary";
}

double StallProbe::worstBetween(Clock::time_point from, Clock::time_point to) const
{
    double worst = 0;
    const size_t n = lateCount_.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i)
        // A stall that began before `from` and still held the thread then counts too.
        if (late_[i].due <= to && late_[i].due + std::chrono::duration<double, std::milli>(late_[i].ms) >= from)
            worst = std::max(worst, static_cast<double>(late_[i].ms));
    return worst;
}

int StallProbe::lateWakes(double ms) const
{
    const size_t n = lateCount_.load(std::memory_order_acquire);
    // Strictly later than ms.
    return static_cast<int>(std::count_if(late_.begin(), late_.begin() + static_cast<long>(n),
                                          [ms](const Late& l) { return l.ms > ms; }));
}

double StallProbe::worst() const
{
    return worstBetween(Clock::time_point::min(), Clock::time_point::max());
}

} // namespace quorvel::bench
