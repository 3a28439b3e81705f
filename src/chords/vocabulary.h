#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::chords {

constexpr int kRootCount = 12;
constexpr int kVarCount = 20;
constexpr int kSlashCount = 64;
constexpr int kSlashEntryCount = 62;
constexpr int kFixedEntries = kRootCount + kSlashEntryCount; // built-in entries of the root list
constexpr int kSeparatorIndex = kFixedEntries;               // the custom-chord separator's entry
constexpr std::string_view kSeparator = "-(custom)-";

// Labels are compared as whole texts, exactly and case-sensitively, everywhere.
extern const std::array<std::string_view, kRootCount> kRootLabels;
extern const std::array<std::string_view, kVarCount> kVarLabels;
// Every slash chord with a voicing, in vocabulary order.
extern const std::array<std::string_view, kSlashCount> kSlashLabels;
// The slash chords of the root list, entries 12 to 73 in order ("G/A" and "Gm/A" are not among them).
extern const std::array<std::string_view, kSlashEntryCount> kSlashEntries;
// The order in which a lookup tests the slash labels.
extern const std::array<std::string_view, kSlashCount> kSlashLookupOrder;

std::optional<int> rootIndex(std::string_view label);
std::optional<int> varIndex(std::string_view label);
std::optional<int> slashIndex(std::string_view label); // position in kSlashLabels

struct ChordLabel {
    enum class Kind { Root, Slash };
    Kind kind;
    int index; // into kRootLabels or kSlashLabels
};
// The root or slash label that a text is, if any.
std::optional<ChordLabel> findLabel(std::string_view text);

// Names a label's chart routine and sound loader: "C#/Db" gives "CS", "Em/C#" gives "EmCS".
// Texts that are no label give "".
std::string chordsuffix(std::string_view label);

// The chord's name in the chart for the two list texts: a sharp root gives both names
// ("C#m7 / Dbm7"), anything else the two texts joined.
std::string chordname(std::string_view root, std::string_view var);

} // namespace quorvel::chords
