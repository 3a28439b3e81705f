/*
 * Turns chord texts into table voicings and turns fret texts, cells and note file names into fret
 * numbers, all with exact matching.
 */
#include "chords/voicingtable.h"

namespace quorvel::chords {

const Voicing* rootVoicing(std::string_view root, std::string_view var)
{
    const auto r = rootIndex(root);
    const auto v = varIndex(var);
    if (!r || !v)
        return nullptr;
    // The table is indexed by type first, then root.
    return &kRootVoicings[static_cast<size_t>(*v)][static_cast<size_t>(*r)];
}

const Voicing* slashVoicing(std::string_view label)
{
    const auto s = slashIndex(label);
    return s ? &kSlashVoicings[static_cast<size_t>(*s)] : nullptr;
}

std::optional<int> fretOfText(std::string_view text)
{
    // Allows at most two digits with no leading zero. "0" and "7" pass, while "05" and "" are
    // rejected.
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0'))
        return std::nullopt;
    int fret = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        fret = fret * 10 + (c - '0');
    }
    // "20" gives 20, but "21" gives nothing.
    return fret <= kHighestFret ? std::optional<int>(fret) : std::nullopt;
}

std::optional<int> cellFret(std::string_view cell)
{
    return cell == kMutedText ? std::optional<int>(kMuted) : fretOfText(cell);
}

std::optional<int> tabFret(std::string_view tabText)
{
    std::string cell(tabText);
    std::erase(cell, ' ');
    return cellFret(cell);
}

bool isNumericCell(std::string_view cell)
{
    // A sign, digits with at most one point, and an exponent: what reads as a number whole.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9')
            ++i;
        return i - from;
    };
    const auto sign = [&] {
        if (i < cell.size() && (cell[i] == '+' || cell[i] == '-'))
            ++i;
    };
    sign();
    std::size_t mantissa = digits();
    if (i < cell.size() && cell[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // "." and "-" have no digits, so they are not numbers. ".5" and "5." are.
    if (mantissa == 0)
        return false;
    if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
        ++i;
        sign();
        // "1e" is rejected, while "1e1" and "2E-3" pass.
        if (digits() == 0)
            return false;
    }
    return i == cell.size();
}

std::string notefile(int s, int fret)
{
    if (fret == kMuted)
        return "x.mp3";
    return std::to_string(s) + "_" + std::to_string(fret) + ".mp3";
}

std::optional<int> notefileFret(int s, std::string_view file, int highestFret)
{
    if (file == notefile(s, kMuted))
        return kMuted;
    // Compares against each candidate name in turn. For example, s = 3 with "3_5.mp3" gives 5, but
    // s = 2 with that file gives nothing.
    for (int fret = 0; fret <= highestFret; ++fret)
        if (file == notefile(s, fret))
            return fret;
    return std::nullopt;
}

} // namespace quorvel::chords
