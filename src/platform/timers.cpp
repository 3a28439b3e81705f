#include "platform/timers.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace quorvel {

void Timer::setInterval(int ms)
{
    interval_ = ms;
    if (enabled_)
        armed();
}

void Timer::setEnabled(bool on)
{
    enabled_ = on;
    if (on)
        armed();
    else
        disarmed();
}

void Timer::fire()
{
    if (enabled_ && handler_)
        handler_();
}

namespace {

class QtTimer : public Timer {
public:
    QtTimer(const std::string& name) : Timer(name)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    }

protected:
    void armed() override
    {
        if (interval() > 0)
            timer_.start(interval());
        else
            timer_.stop();
    }
    void disarmed() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<Timer> QtTimerFactory::create(const std::string& name, int intervalMs, bool enabled)
{
    auto t = std::make_unique<QtTimer>(name);
    t->setInterval(intervalMs);
    t->setEnabled(enabled);
    return t;
}

class ManualClock::ManualTimer : public Timer {
public:
    ManualTimer(ManualClock& clock, const std::string& name) : Timer(name), clock_(clock)
    {
        clock_.timers_.push_back(this);
    }
    ~ManualTimer() override { std::erase(clock_.timers_, this); }

    bool due(int64_t limit) const { return enabled() && interval() > 0 && dueAt_ <= limit; }
    int64_t dueAt() const { return dueAt_; }
    uint64_t serial() const { return serial_; }

    void tick()
    {
        // Re-arm first, so a handler that disables or re-enables the timer has the last word.
        dueAt_ += interval();
        serial_ = ++clock_.armSerial_;
        fire();
    }

protected:
    void armed() override
    {
        dueAt_ = clock_.now_ + interval();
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
            if (!next || t->dueAt() < next->dueAt()
                || (t->dueAt() == next->dueAt() && t->serial() < next->serial()))
                next = t;
        }
        if (!next)
            break;
        now_ = next->dueAt();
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
