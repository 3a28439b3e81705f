/*
 * Defines the chord vocabulary as fixed label arrays and finds a text's position in them by exact
 * linear search. Those positions are coordinates for the voicing tables: rootIndex and varIndex
 * pick a cell of kRootVoicings, and slashIndex picks an entry of kSlashVoicings. Reordering an
 * array therefore changes which voicing a label gets. chordsuffix and chordname build names from a
 * label's letters.
 */
#include "chords/vocabulary.h"

#include <algorithm>

namespace quorvel::chords {

const std::array<std::string_view, kRootCount> kRootLabels = {
    "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"};

const std::array<std::string_view, kVarCount> kVarLabels = {
    "maj", "m", "dim", "aug", "sus", "6", "7", "maj7", "9", "add9",
    "m6", "m7", "m9", "11", "7sus4", "13", "6add9", "-5", "7-5", "maj9"};

const std::array<std::string_view, kSlashCount> kSlashLabels = {
    "C/E", "C/F", "C/G", "D/F#", "D/A", "D/A#", "D/B", "D/C",
    "E/B", "E/C#", "E/D", "E/D#", "E/F", "E/F#", "E/G", "E/G#",
    "Em/B", "Em/C#", "Em/D", "Em/D#", "Em/F", "Em/F#", "Em/G", "Em/G#",
    "F/C", "F/D", "F/D#", "F/E", "F/G", "F/A", "Fm/C", "Fm/D", "Fm/D#", "Fm/E", "Fm/G", "Fm/A",
    "G/B", "G/D", "G/D#", "G/E", "G/F", "G/F#", "G/A", "Gm/B", "Gm/D", "Gm/D#", "Gm/E", "Gm/F", "Gm/F#", "Gm/A",
    "A/C", "A/C#", "A/E", "A/F", "A/F#", "A/G", "A/G#", "Am/C", "Am/C#", "Am/E", "Am/F", "Am/F#", "Am/G", "Am/G#"};

// The root list holds every slash chord but "G/A" and "Gm/A", in vocabulary order.
const std::array<std::string_view, kSlashEntryCount> kSlashEntries = [] {
    // The loop fills the array exactly only while kSlashEntryCount equals kSlashCount minus the
    // two skipped labels (64 - 2 = 62).
    std::array<std::string_view, kSlashEntryCount> entries{};
    auto out = entries.begin();
    for (std::string_view label : kSlashLabels)
        if (label != "G/A" && label != "Gm/A")
            *out++ = label;
    return entries;
}();

// Holds the same 64 labels as kSlashLabels, but the G and Gm groups are in a different order, for
// example "G/E" before "G/D#" and "G/A" after it.
const std::array<std::string_view, kSlashCount> kSlashLookupOrder = {
    "C/E", "C/F", "C/G", "D/F#", "D/A", "D/A#", "D/B", "D/C",
    "E/B", "E/C#", "E/D", "E/D#", "E/F", "E/F#", "E/G", "E/G#",
    "Em/B", "Em/C#", "Em/D", "Em/D#", "Em/F", "Em/F#", "Em/G", "Em/G#",
    "F/C", "F/D", "F/D#", "F/E", "F/G", "F/A", "Fm/C", "Fm/D", "Fm/D#", "Fm/E", "Fm/G", "Fm/A",
    "G/B", "G/D", "G/E", "G/D#", "G/A", "G/F", "G/F#", "Gm/B", "Gm/D", "Gm/D#", "Gm/E", "Gm/A", "Gm/F", "Gm/F#",
    "A/C", "A/C#", "A/E", "A/F", "A/F#", "A/G", "A/G#", "Am/C", "Am/C#", "Am/E", "Am/F", "Am/F#", "Am/G", "Am/G#"};

namespace {

// Returns the first match, so a duplicate label would hide every later entry with the same text.
template <size_t N>
std::optional<int> indexIn(const std::array<std::string_view, N>& labels, std::string_view text)
{
    auto it = std::find(labels.begin(), labels.end(), text);
    if (it == labels.end())
        return std::nullopt;
    return static_cast<int>(it - labels.begin());
}

// Letter of a note name, with "S" for a sharp.
std::string noteSuffix(std::string_view note)
{
    // Needs a non-empty note, which every label supplies. For example, "C#" gives "CS" and "F"
    // gives "F".
    std::string out(1, note.front());
    if (note.size() > 1 && note[1] == '#')
        out += 'S';
    return out;
}

} // namespace

std::optional<int> rootIndex(std::string_view label) { return indexIn(kRootLabels, label); }
std::optional<int> varIndex(std::string_view label) { return indexIn(kVarLabels, label); }
std::optional<int> slashIndex(std::string_view label) { return indexIn(kSlashLabels, label); }

// Root labels are tried before slash labels.
std::optional<ChordLabel> findLabel(std::string_view text)
{
    if (auto r = rootIndex(text))
        return ChordLabel{ChordLabel::Kind::Root, *r};
    if (auto s = slashIndex(text))
        return ChordLabel{ChordLabel::Kind::Slash, *s};
    return std::nullopt;
}

std::string chordsuffix(std::string_view label)
{
    auto found = findLabel(label);
    if (!found)
        return {};
    // For a root label, "D#/Eb" gives "DS" and "C" gives "C".
    if (found->kind == ChordLabel::Kind::Root)
        return noteSuffix(label); // the flat name behind the slash is dropped
    // For example, "Em/C#" keeps "E", adds "m" because label[1] is 'm', then appends
    // noteSuffix("C#") = "CS", giving "EmCS". "D/F#" gives "DFS".
    const size_t slash = label.find('/');
    std::string out(1, label.front());
    if (label[1] == 'm')
        out += 'm';
    return out + noteSuffix(label.substr(slash + 1));
}

std::string chordname(std::string_view root, std::string_view var)
{
    const auto r = rootIndex(root);
    const size_t slash = root.find('/');
    // Only a two-name root label splits. For example, "C#/Db" with "m7" gives "C#m7 / Dbm7". A
    // slash label such as "D/F#" is not a rootIndex, so it falls through to plain joining, as in
    // "D/F#m7".
    if (r && slash != std::string_view::npos) {
        std::string name(root.substr(0, slash));
        name += var;
        name += " / ";
        name += root.substr(slash + 1);
        name += var;
        return name;
    }
    return std::string(root) + std::string(var);
}

} // namespace quorvel::chords
