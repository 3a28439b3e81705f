#pragma once
#include "platform/timers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// A virtual clock for tests: nothing fires until advance() is called, and then every due tick
// fires in time order (ties in the order the timers were armed), including ticks of timers that
// earlier ticks enabled. A tick fires exactly when it is due, unless ticks are made late.
class ManualClock : public TimerFactory {
public:
    std::unique_ptr<Timer> create(const std::string& name, int intervalMs, bool enabled) override;
    TickTime clockTime() const override { return at(now_); }

    void advance(int64_t ms);
    int64_t now() const { return now_; }
    // Every tick from now on fires `ms` after it is due, as on a loaded machine; a repeating
    // timer drops the ticks it missed meanwhile, as real timers do.
    void setTickLateness(int64_t ms) { lateness_ = ms; }
    // The clock's reading `ms` as a tick time.
    static TickTime at(int64_t ms) { return TickTime{} + std::chrono::milliseconds(ms); }
    // Names of the enabled timers, for assertions.
    std::vector<std::string> enabledTimers() const;

private:
    class ManualTimer;
    friend class ManualTimer;
    int64_t now_ = 0;
    int64_t lateness_ = 0;
    uint64_t armSerial_ = 0;
    std::vector<ManualTimer*> timers_;
};

} // namespace quorvel
