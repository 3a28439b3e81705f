/*
 * Decides the progression table's rules without widgets: an entry's list text, the beats left
 * below kLastBeat, whether a typed count fits them, and the tempo's clock interval.
 */
#include "progression/progressionrules.h"

#include <algorithm>

namespace quorvel::progression {
namespace {

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string listText(const progentry& entry)
{
    return entry.name + " (" + entry.beats + ")";
}

int beatRoom(int nextbeat)
{
    // nextbeat 32760 leaves 32767 - 32759 = 8 beats; the result is never below 0.
    return std::max(0, kLastBeat - (nextbeat - 1));
}

std::optional<int> beatCount(std::string_view typed, int room)
{
    if (!isDigits(typed))
        return std::nullopt;
    long long count = 0;
    for (char c : typed) {
        count = count * 10 + (c - '0');
        if (count > room)
            return std::nullopt; // also keeps a long run of digits from overflowing
    }
    return static_cast<int>(count);
}

int beatInterval(int tempo)
{
    // Tempo 3 gives 800 ms.
    return 1100 - 100 * std::clamp(tempo, kSlowest, kFastest);
}

} // namespace quorvel::progression
