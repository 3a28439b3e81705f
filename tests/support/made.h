#pragma once

namespace quorvel::test {

// A T as made by default, then changed by `change`: a table's row says only what sets it apart.
template <class T, class Change> T made(Change change)
{
    T t{};
    change(t);
    return t;
}

} // namespace quorvel::test
