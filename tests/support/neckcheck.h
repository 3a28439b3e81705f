#pragma once
#include <string>
#include <vector>

namespace quorvel {

class NeckView;

namespace test {

// What string s shows: "x" muted, "o" open, the dot's Left when fretted; "?" when the markers
// contradict each other (none or more than one shown).
std::string shown(NeckView& neck, int s);
// The same for strings 1 to 6.
std::vector<std::string> markers(NeckView& neck);

} // namespace test
} // namespace quorvel
