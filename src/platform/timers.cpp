#include "platform/timers.h"

#include <QTimer>
#include <algorithm>
#include <limits>
#include <optional>

namespace quorvel {

namespace {
// The ticks whose handlers run now on this thread, innermost first, each with its clock.
struct Handling {
    const void* clock;
    TickTime due;
    const Handling* outer;
};
thread_local const Handling* handling = nullptr;

// When the innermost tick of `clock` being handled was due.
std::optional<TickTime> tickDue(const void* clock)
{
    for (const Handling* h = handling; h; h = h->outer)
        if (h->clock == clock)
            return h->due;
    return std::nullopt;
}
} // namespace

std::optional<TickTime> tickBeingHandled()
{
    if (!handling)
        return std::nullopt;
    return handling->due;
}

void Timer::setInterval(int ms)
{
    interval_ = ms;
    if (enabled_)
        armed(tickDue(clock_));
}

void Timer::setEnabled(bool on)
{
    enabled_ = on;
    if (on)
        armed(tickDue(clock_));
    else
        disarmed();
}

void Timer::fire(TickTime due)
{
    if (!enabled_ || !handler_)
        return;
    due_ = due;
    struct Scope {
        Handling frame;
        explicit Scope(Handling f) : frame(f) { handling = &frame; }
        ~Scope() { handling = frame.outer; }
    } scope({clock_, due, handling});
    handler_();
}

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A single-shot QTimer aimed at each due time in turn: the event loop may deliver a tick late,
// but the next one is still aimed at its own due time.
// Every real timer counts on the one steady clock.
const char kSteadyClock = 0;

class QtTimer : public Timer {
public:
    QtTimer(const std::string& name) : Timer(name, &kSteadyClock)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { elapsed(); });
    }

protected:
    void armed(std::optional<TickTime> from) override
    {
        if (interval() <= 0) {
            timer_.stop();
            return;
        }
        next_ = from.value_or(steady_clock::now()) + milliseconds(interval());
        aim();
    }
    void disarmed() override { timer_.stop(); }

private:
    void elapsed()
    {
        const TickTime due = next_;
        // Re-arm first, so a handler that disables or re-enables the timer has the last word.
        // Ticks missed altogether (a stalled event loop) are dropped, not fired in a burst.
        const milliseconds period(interval());
        next_ += period;
        if (const TickTime now = steady_clock::now(); next_ <= now)
            next_ += period * ((now - next_) / period + 1);
        aim();
        fire(due);
    }
    void aim()
    {
        // QTimer counts whole milliseconds: round up, so a tick never comes before it is due.
        const auto wait = std::chrono::ceil<milliseconds>(next_ - steady_clock::now());
        timer_.start(std::max(wait, milliseconds(0)));
    }

    QTimer timer_;
    TickTime next_{};
};

} // namespace

std::unique_ptr<Timer> QtTimerFactory::create(const std::string& name, int intervalMs, bool enabled)
{
    auto t = std::make_unique<QtTimer>(name);
    t->setInterval(intervalMs);
    t->setEnabled(enabled);
    return t;
}

TickTime QtTimerFactory::clockTime() const
{
    return steady_clock::now();
}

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
