#include "fretboard/necktokens.h"

#include "chords/voicingtable.h"

#include <cassert>

namespace quorvel::fretboard {
namespace {

// Semitones from string s up to string s + 1 (G to B is a major third).
constexpr std::array<int, 5> kIntervalUp = {5, 5, 5, 4, 5};

} // namespace

std::optional<NoteFret> parsenotefret(std::string_view token)
{
    // "e" and "ehigh" share a letter, but the rest must be all digits, so at most one prefix fits.
    for (int s = 1; s <= 6; ++s) {
        const std::string_view prefix = tokenprefix(s);
        if (!token.starts_with(prefix))
            continue;
        if (auto fret = chords::fretOfText(token.substr(prefix.size())))
            return NoteFret{s, *fret};
    }
    return std::nullopt;
}

std::string highfretfile(int s, int fret)
{
    assert(s >= 1 && s <= 6 && fret >= 0 && fret <= kHighestFret);
    while (s < 6 && fret > kHighestOwnFileFret) {
        fret -= kIntervalUp[static_cast<std::size_t>(s - 1)];
        ++s;
    }
    return chords::notefile(s, fret);
}

std::optional<int> notefretprefix(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    switch (text[0]) {
    case 'e':
        return text.starts_with("eh") ? 6 : 1;
    case 'a':
        return 2;
    case 'd':
        return 3;
    case 'g':
        return 4;
    case 'b':
        return 5;
    default:
        return std::nullopt;
    }
}

} // namespace quorvel::fretboard
