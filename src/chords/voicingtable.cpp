#include "chords/voicingtable.h"

namespace quorvel::chords {

const Voicing* rootVoicing(std::string_view root, std::string_view var)
{
    const auto r = rootIndex(root);
    const auto v = varIndex(var);
    if (!r || !v)
        return nullptr;
    return &kRootVoicings[static_cast<size_t>(*v)][static_cast<size_t>(*r)];
}

const Voicing* slashVoicing(std::string_view label)
{
    const auto s = slashIndex(label);
    return s ? &kSlashVoicings[static_cast<size_t>(*s)] : nullptr;
}

std::string notefile(int s, int fret)
{
    if (fret == kMuted)
        return "x.mp3";
    return std::to_string(s) + "_" + std::to_string(fret) + ".mp3";
}

} // namespace quorvel::chords
