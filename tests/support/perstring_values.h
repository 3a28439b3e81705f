#pragma once
#include "platform/perstring.h"

#include <vector>

namespace quorvel::test {

// Six values, string 1 first, as a per-string family and back (vectors print readably).
template <class T>
PerString<T> perString(const std::vector<T>& six)
{
    PerString<T> out;
    for (int s = 1; s <= kStrings; ++s)
        out[s] = six.at(static_cast<size_t>(s - 1));
    return out;
}

template <class T>
std::vector<T> values(const PerString<T>& six)
{
    return {six.begin(), six.end()};
}

} // namespace quorvel::test
