#include "sound/soundsets.h"

#include "chords/voicingtable.h"
#include "fretboard/necktokens.h"
#include "platform/notefilecheck.h"
#include "platform/perstring.h"

#include <algorithm>
#include <set>

namespace quorvel {

const std::vector<std::string>& setNoteFiles()
{
    static const std::vector<std::string> files = [] {
        std::set<std::string> names{chords::notefile(1, chords::kMuted)};
        for (int s = 1; s <= kStrings; ++s)
            for (int fret = 0; fret <= fretboard::kHighestFret; ++fret)
                names.insert(fretboard::highfretfile(s, fret));
        return std::vector<std::string>(names.begin(), names.end());
    }();
    return files;
}

int unplayableNoteFiles(const std::filesystem::path& setFolder)
{
    const auto& files = setNoteFiles();
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const std::string& file) {
        return noteFileFault(setFolder / file) != NoteFileFault::None;
    }));
}

} // namespace quorvel
