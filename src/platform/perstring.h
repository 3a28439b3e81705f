#pragma once
#include <array>
#include <cassert>
#include <cstddef>

namespace quorvel {

// Strings are numbered 1 (low E) to 6 (high e); per-string families are indexed the same way.
constexpr int kStrings = 6;

template <class T>
class PerString {
public:
    PerString() = default;
    explicit PerString(const T& all) { values_.fill(all); }

    T& operator[](int s) { assert(s >= 1 && s <= kStrings); return values_[static_cast<std::size_t>(s - 1)]; }
    const T& operator[](int s) const { assert(s >= 1 && s <= kStrings); return values_[static_cast<std::size_t>(s - 1)]; }
    void fill(const T& v) { values_.fill(v); }
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }
    bool operator==(const PerString&) const = default;

private:
    std::array<T, kStrings> values_{};
};

} // namespace quorvel
