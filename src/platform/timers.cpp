#include "platform/timers.h"

#include <QTimer>
#include <algorithm>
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

} // namespace quorvel
