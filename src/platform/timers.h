#pragma once
#include "platform/ticktime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// A window timer: an interval, an enabled flag and a tick handler. Enabling (also when it is
// already enabled) and changing the interval of an enabled timer restart its count. A one-shot
// is a timer whose handler disables it.
//
// Every tick knows the time it was due. A count (re)started while some timer's tick is being
// handled runs from that tick's due time, not from the moment the handler happens to run, so a
// chain of one-shots or a repeating beat never drifts however late the event loop delivers it.
//
// Due times belong to a clock: a count started inside a tick of another clock (a manual clock's
// tick arming a real timer, or the other way round) runs from now on its own clock.
class Timer {
public:
    virtual ~Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& name() const { return name_; }
    int interval() const { return interval_; }
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    void setEnabled(bool on);
    void onTick(std::function<void()> handler) { handler_ = std::move(handler); }
    // When this timer's tick being handled (or its last one) was due.
    TickTime dueTime() const { return due_; }

protected:
    // `clock` names the clock whose due times this timer counts from.
    Timer(std::string name, const void* clock) : name_(std::move(name)), clock_(clock) {}
    void fire(TickTime due);
    // (Re)start the count from `from`, or from now when no tick is being handled.
    virtual void armed(std::optional<TickTime> from) = 0;
    virtual void disarmed() = 0;

private:
    std::string name_;
    const void* clock_ = nullptr;
    int interval_ = 0;
    bool enabled_ = false;
    TickTime due_{};
    std::function<void()> handler_;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> create(const std::string& name, int intervalMs, bool enabled) = 0;
    // Now on the timers' clock, for measuring how long something has taken: ticks may come
    // late or not at all, so counting them is no measure.
    virtual TickTime clockTime() const = 0;
};

// Real timers on the Qt event loop, kept to due times on the steady clock.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> create(const std::string& name, int intervalMs, bool enabled) override;
    TickTime clockTime() const override;
};

} // namespace quorvel
