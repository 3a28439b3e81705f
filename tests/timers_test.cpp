#include "platform/timers.h"
#include "support/manualclock.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct Fired {
    std::string name;
    int64_t at;
    bool operator==(const Fired&) const = default;
    friend void PrintTo(const Fired& f, std::ostream* os) { *os << f.name << "@" << f.at; }
};

TEST(ManualClock, ChainedOneShotsFireInOrderAtTheirTimes)
{
    ManualClock clock;
    std::vector<Fired> fired;
    std::vector<std::unique_ptr<Timer>> chain;
    for (int i = 0; i < 3; ++i)
        chain.push_back(clock.create("t" + std::to_string(i + 1), i == 0 ? 200 : 60, false));
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i]->onTick([&, i] {
            fired.push_back({chain[i]->name(), clock.now()});
            if (i + 1 < chain.size())
                chain[i + 1]->setEnabled(true);
            chain[i]->setEnabled(false);
        });
    }
    chain[0]->setEnabled(true);
    clock.advance(1000);
    EXPECT_EQ(fired, (std::vector<Fired>{{"t1", 200}, {"t2", 260}, {"t3", 320}}));
    EXPECT_TRUE(clock.enabledTimers().empty());
}

TEST(ManualClock, RepeatingTimerAndReEnableRestartsTheCount)
{
    ManualClock clock;
    std::vector<int64_t> ticks;
    auto t = clock.create("beat", 100, true);
    t->onTick([&] { ticks.push_back(clock.now()); });
    clock.advance(250);
    EXPECT_EQ(ticks, (std::vector<int64_t>{100, 200}));
    t->setEnabled(true); // restart at 250
    clock.advance(150);
    EXPECT_EQ(ticks, (std::vector<int64_t>{100, 200, 350}));
    t->setInterval(50); // restart at 400 with the new interval
    clock.advance(120);
    EXPECT_EQ(ticks, (std::vector<int64_t>{100, 200, 350, 450, 500}));
}

TEST(ManualClock, TiesFireInArmingOrderAndDisabledTimersStayQuiet)
{
    ManualClock clock;
    std::vector<std::string> order;
    auto a = clock.create("a", 100, false);
    auto b = clock.create("b", 100, false);
    auto c = clock.create("c", 100, false);
    for (auto* t : {a.get(), b.get(), c.get()})
        t->onTick([&order, t] { order.push_back(t->name()); t->setEnabled(false); });
    b->setEnabled(true);
    a->setEnabled(true);
    c->setEnabled(true);
    c->setEnabled(false);
    clock.advance(100);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

TEST(ManualClock, TickEnablingATimerDueAtOnceFiresWithinTheSameAdvance)
{
    ManualClock clock;
    std::vector<Fired> fired;
    auto first = clock.create("first", 100, true);
    auto second = clock.create("second", 150, false);
    first->onTick([&] {
        fired.push_back({"first", clock.now()});
        first->setEnabled(false);
        second->setEnabled(true);
    });
    second->onTick([&] {
        fired.push_back({"second", clock.now()});
        second->setEnabled(false);
        first->setEnabled(true); // re-enabled by another tick: counts from now
    });
    clock.advance(600);
    EXPECT_EQ(fired, (std::vector<Fired>{{"first", 100}, {"second", 250}, {"first", 350}, {"second", 500}, {"first", 600}}));
    EXPECT_EQ(clock.now(), 600);
}

// A timer whose ticks a test delivers by hand, at any moment after they were due, and which
// records where each count started.
class HandTimer : public Timer {
public:
    explicit HandTimer(std::string name, const void* clock = nullptr) : Timer(std::move(name), clock) {}
    void tick(int64_t dueMs) { fire(ManualClock::at(dueMs)); }
    std::vector<std::optional<TickTime>> starts; // nothing: from now

protected:
    void armed(std::optional<TickTime> from) override { starts.push_back(from); }
    void disarmed() override {}
};

TEST(Timer, ACountStartedWhileATickIsHandledRunsFromThatTicksDueTime)
{
    // A late tick must not push back the timers it starts: the strum's strings and the beats
    // would drift by every delay of the event loop.
    HandTimer strum("strum"), next("next"), beat("beat");
    strum.setInterval(200);
    next.setInterval(60);
    beat.setInterval(50);
    strum.onTick([&] {
        next.setEnabled(true);
        strum.setEnabled(false);
    });
    next.onTick([&] { beat.setEnabled(true); });
    beat.onTick([&] { beat.setInterval(400); }); // a new interval restarts the count too

    strum.setEnabled(true);
    strum.tick(200);
    next.tick(260);
    beat.tick(310);
    next.setEnabled(true); // outside every tick: from now

    EXPECT_EQ(strum.starts, (std::vector<std::optional<TickTime>>{std::nullopt}));
    EXPECT_EQ(next.starts, (std::vector<std::optional<TickTime>>{ManualClock::at(200), std::nullopt}));
    EXPECT_EQ(beat.starts, (std::vector<std::optional<TickTime>>{ManualClock::at(260), ManualClock::at(310)}));
    EXPECT_EQ(strum.dueTime(), ManualClock::at(200));
    EXPECT_EQ(beat.dueTime(), ManualClock::at(310));
}

TEST(Timer, ATickOfOneClockLeavesTheTimersOfAnotherCountingFromTheirOwnNow)
{
    // The manual clock's milliseconds and the steady clock's time are different clocks: a due time
    // of one taken as a start on the other would fire at once or never.
    const char realClock = 0;
    ManualClock clock;
    HandTimer real("real", &realClock), inner("inner", &realClock);
    auto manual = clock.create("manual", 100, false);
    auto armedByReal = clock.create("armedByReal", 100, false);
    auto nested = clock.create("nested", 30, false);
    std::vector<Fired> fired;
    manual->onTick([&] {
        fired.push_back({"manual", clock.now()});
        real.setEnabled(true);
        manual->setEnabled(false);
    });
    real.onTick([&] {
        armedByReal->setEnabled(true);
        nested->setEnabled(true);
        clock.advance(30); // a manual tick inside the real one
    });
    nested->onTick([&] {
        fired.push_back({"nested", clock.now()});
        inner.setEnabled(true); // the real tick around it is its clock's
        nested->setEnabled(false);
    });
    armedByReal->onTick([&] {
        fired.push_back({"armedByReal", clock.now()});
        armedByReal->setEnabled(false);
    });

    manual->setEnabled(true);
    clock.advance(100);
    EXPECT_EQ(real.starts, (std::vector<std::optional<TickTime>>{std::nullopt}));
    real.setInterval(1000);
    real.starts.clear();
    real.tick(5000);
    clock.advance(100);
    EXPECT_EQ(inner.starts, (std::vector<std::optional<TickTime>>{ManualClock::at(5000)}));
    EXPECT_EQ(fired, (std::vector<Fired>{{"manual", 100}, {"nested", 130}, {"armedByReal", 200}}));
}

TEST(ManualClock, EachTickIsDueWhenItFires)
{
    ManualClock clock;
    std::vector<std::pair<int64_t, TickTime>> ticks;
    auto t = clock.create("t", 70, true);
    t->onTick([&] { ticks.emplace_back(clock.now(), t->dueTime()); });
    clock.advance(230);
    EXPECT_EQ(ticks, (std::vector<std::pair<int64_t, TickTime>>{
                         {70, ManualClock::at(70)}, {140, ManualClock::at(140)}, {210, ManualClock::at(210)}}));
}

// Late ticks, as on a loaded machine, behave as real timers' do: each still knows when it was due,
// a repeating timer drops the ticks it missed, and a count started in a late tick runs from its
// due time but never fires before now.
TEST(ManualClock, LateTicksKeepTheirDueTimesAndDropTheMissedOnes)
{
    ManualClock clock;
    clock.setTickLateness(25);
    std::vector<std::pair<int64_t, TickTime>> ticks;
    auto beat = clock.create("beat", 10, true);
    auto once = clock.create("once", 20, false);
    beat->onTick([&] {
        ticks.emplace_back(clock.now(), beat->dueTime());
        if (ticks.size() == 1)
            once->setEnabled(true); // due at 30, fires late
    });
    once->onTick([&] {
        ticks.emplace_back(clock.now(), once->dueTime());
        once->setEnabled(false);
    });
    clock.advance(100);
    EXPECT_EQ(ticks, (std::vector<std::pair<int64_t, TickTime>>{{35, ManualClock::at(10)},
                                                                 {55, ManualClock::at(30)},
                                                                 {65, ManualClock::at(40)},
                                                                 {95, ManualClock::at(70)}}));
    EXPECT_EQ(clock.clockTime(), ManualClock::at(100));
}

} // namespace
} // namespace quorvel
