/*
 * Tests LockFreeRing<T, N>, a ring of N slots. push returns false once N items are waiting. drain
 * passes every waiting item to a callback, oldest first. pushed() and taken() count items across
 * the ring's whole life, not its current contents. The second test runs one pushing thread against
 * one draining thread.
 */
#include "audio/lockfreering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace quorvel::test {
namespace {

std::vector<int> drained(LockFreeRing<int, 4>& ring)
{
    std::vector<int> items;
    ring.drain([&](int item) { items.push_back(item); });
    return items;
}

// The final count is 4 items from the first fill plus 5 rounds of 3, which makes 19 taken.
TEST(LockFreeRing, HoldsItsSizeHandsItemsOverOldestFirstAndCountsThemAcrossTheWrap)
{
    LockFreeRing<int, 4> ring;
    EXPECT_TRUE(drained(ring).empty());
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(ring.push(i));
    EXPECT_FALSE(ring.push(5)) << "a full ring took one more";
    EXPECT_EQ(ring.pushed(), 4u);
    EXPECT_EQ(ring.taken(), 0u);
    EXPECT_EQ(drained(ring), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ring.taken(), 4u);
    // Round the ring several times, never full, never empty before a drain.
    int next = 5;
    // Three items per round never fill four slots, and after five rounds the positions have
    // wrapped several times.
    for (int round = 0; round < 5; ++round) {
        std::vector<int> expected;
        for (int i = 0; i < 3; ++i, ++next) {
            ASSERT_TRUE(ring.push(next));
            expected.push_back(next);
        }
        EXPECT_EQ(drained(ring), expected);
    }
    EXPECT_EQ(ring.pushed(), ring.taken());
    EXPECT_EQ(ring.taken(), 19u);
}

TEST(LockFreeRing, TwoThreadsPassEveryItemOnceAndInOrder)
{
    constexpr uint64_t kItems = 200000;
    LockFreeRing<uint64_t, 64> ring;
    std::vector<uint64_t> received;
    received.reserve(kItems);
    // Only this thread touches received until join, so the vector needs no lock. The loop ends
    // once all items have arrived.
    std::thread emptying([&] {
        while (received.size() < kItems)
            ring.drain([&](uint64_t item) { received.push_back(item); });
    });
    // A false push means the ring is full, so the producer yields and retries the same item; no
    // item is skipped.
    for (uint64_t i = 0; i < kItems; ++i)
        while (!ring.push(i))
            std::this_thread::yield();
    emptying.join();
    ASSERT_EQ(received.size(), kItems);
    for (uint64_t i = 0; i < kItems; ++i)
        ASSERT_EQ(received[i], i) << "item " << i;
    EXPECT_EQ(ring.taken(), kItems);
}

} // namespace
} // namespace quorvel::test
