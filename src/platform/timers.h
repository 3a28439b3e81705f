#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// A window timer: an interval, an enabled flag and a tick handler. Enabling (also when it is
// already enabled) and changing the interval of an enabled timer restart its count. A one-shot
// is a timer whose handler disables it.
class Timer {
public:
    explicit Timer(std::string name) : name_(std::move(name)) {}
    virtual ~Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& name() const { return name_; }
    int interval() const { return interval_; }
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    void setEnabled(bool on);
    void onTick(std::function<void()> handler) { handler_ = std::move(handler); }

protected:
    void fire();
    virtual void armed() = 0;   // (re)start the count from now
    virtual void disarmed() = 0;

private:
    std::string name_;
    int interval_ = 0;
    bool enabled_ = false;
    std::function<void()> handler_;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> create(const std::string& name, int intervalMs, bool enabled) = 0;
};

// Real timers on the Qt event loop.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> create(const std::string& name, int intervalMs, bool enabled) override;
};

// A virtual clock for tests: nothing fires until advance() is called, and then every due tick
// fires in time order (ties in the order the timers were armed), including ticks of timers that
// earlier ticks enabled.
class ManualClock : public TimerFactory {
public:
    std::unique_ptr<Timer> create(const std::string& name, int intervalMs, bool enabled) override;

    void advance(int64_t ms);
    int64_t now() const { return now_; }
    // Names of the enabled timers, for assertions.
    std::vector<std::string> enabledTimers() const;

private:
    class ManualTimer;
    friend class ManualTimer;
    int64_t now_ = 0;
    uint64_t armSerial_ = 0;
    std::vector<ManualTimer*> timers_;
};

} // namespace quorvel
