#pragma once
#include "platform/perstring.h"

#include <optional>
#include <string>
#include <string_view>

// What the progression table and its beat clock decide, without widgets or players.
namespace quorvel::progression {

inline constexpr int kRows = 101;        // rows 0 to 100 of the table
inline constexpr int kLastBeat = 32767;  // beat players are numbered 1 up to this
inline constexpr int kSlowest = 0;       // tempo slider ends
inline constexpr int kFastest = 10;
inline constexpr int kDesignBeatMs = 50; // the beat clock's interval until the slider first moves

// One row of the table: the entry's name, the fret texts of strings 1 to 6 without blanks, the
// entry's first beat in decimal and its beat count as typed.
struct progentry {
    std::string name;
    PerString<std::string> frets;
    std::string firstbeat;
    std::string beats;
    bool operator==(const progentry&) const = default;
};

// How the entry is listed: "Cmaj (4)".
std::string listText(const progentry& entry);

// Beats that new entries may still take while `nextbeat` is the next free beat.
int beatRoom(int nextbeat);

// A typed beat count: only a whole decimal number (digits alone) from 0 up to `room`.
std::optional<int> beatCount(std::string_view typed, int room);

// The beat clock's interval for a slider value: 1100 ms at 0 down to 100 ms at 10.
int beatInterval(int tempo);

} // namespace quorvel::progression
