#include "support/manualclock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace quorvel {

using std::chrono::milliseconds;

class ManualClock::ManualTimer : public Timer {
public:
    ManualTimer(ManualClock& clock, const std::string& name) : Timer(name, &clock), clock_(clock)
    {
        clock_.timers_.push_back(this);
    }
    ~ManualTimer() override { std::erase(clock_.timers_, this); }

    bool due(int64_t limit) const { return enabled() && interval() > 0 && firesAt() <= limit; }
    int64_t dueAt() const { return dueAt_; }
    // Never before now: a count started from a late tick's due time may already be over.
    int64_t firesAt() const { return std::max(dueAt_ + clock_.lateness_, clock_.now_); }
    uint64_t serial() const { return serial_; }

    void tick()
    {
        // Re-arm first, so a handler that disables or re-enables the timer has the last word.
        const int64_t due = dueAt_;
        dueAt_ += interval();
        if (dueAt_ <= clock_.now_) // ticks missed while this one was late are dropped
            dueAt_ += interval() * ((clock_.now_ - dueAt_) / interval() + 1);
        serial_ = ++clock_.armSerial_;
        fire(ManualClock::at(due));
    }

protected:
    void armed(std::optional<TickTime> from) override
    {
        // A tick fires when due, so counting from its due time is counting from now.
        const int64_t start = from ? std::chrono::duration_cast<milliseconds>(*from - TickTime{}).count() : clock_.now_;
        dueAt_ = start + interval();
        serial_ = ++clock_.armSerial_;
    }
    void disarmed() override {}

private:
    ManualClock& clock_;
    int64_t dueAt_ = std::numeric_limits<int64_t>::max();
    uint64_t serial_ = 0;
};

std::unique_ptr<Timer> ManualClock::create(const std::string& name, int intervalMs, bool enabled)
{
    auto t = std::make_unique<ManualTimer>(*this, name);
    t->setInterval(intervalMs);
    t->setEnabled(enabled);
    return t;
}

void ManualClock::advance(int64_t ms)
{
    const int64_t target = now_ + ms;
    for (;;) {
        ManualTimer* next = nullptr;
        for (ManualTimer* t : timers_) {
            if (!t->due(target))
                continue;
            if (!next || t->firesAt() < next->firesAt()
                || (t->firesAt() == next->firesAt() && t->serial() < next->serial()))
                next = t;
        }
        if (!next)
            break;
        now_ = next->firesAt();
        next->tick();
    }
    now_ = target;
}

std::vector<std::string> ManualClock::enabledTimers() const
{
    std::vector<std::string> names;
    for (const ManualTimer* t : timers_)
        if (t->enabled())
            names.push_back(t->name());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quorvel
