#pragma once
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// A ring of fixed size that one thread fills and one other thread empties, with no lock between
// them: each side only ever waits for its own work. Items are counted from 1 in the order pushed,
// so the filling side can tell when the emptying side has taken a given one.
template <typename T, size_t Capacity>
class LockFreeRing {
    static_assert(std::has_single_bit(Capacity), "the count wraps around the ring evenly");

public:
    // The filling side: false, and nothing pushed, when the ring is full.
    bool push(const T& item)
    {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity)
            return false;
        items_[head % Capacity] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // The emptying side: hands every item pushed so far to `take`, oldest first.
    template <typename Take>
    void drain(Take&& take)
    {
        const uint64_t head = head_.load(std::memory_order_acquire);
        uint64_t tail = tail_.load(std::memory_order_relaxed);
        for (; tail != head; ++tail)
            take(items_[tail % Capacity]);
        tail_.store(tail, std::memory_order_release);
    }
    // Items pushed so far (the filling side's own count), and items taken (any side).
    uint64_t pushed() const { return head_.load(std::memory_order_acquire); }
    uint64_t taken() const { return tail_.load(std::memory_order_acquire); }

private:
    std::array<T, Capacity> items_{};
    // Apart, so the two sides do not share a cache line.
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
};

} // namespace quorvel
