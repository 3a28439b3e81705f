#include "sound/soundsets.h"

#include "chords/voicingtable.h"
#include "fretboard/necktokens.h"
#include "audio/notefilecheck.h"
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
    // Each file is read (at most kNoteFileLimit) and its frame headers walked, nothing decoded;
    // one buffer serves them all.
    const auto& files = setNoteFiles();
    std::vector<unsigned char> bytes;
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const std::string& file) {
        return readNoteFile(setFolder / file, bytes) != NoteFileFault::None;
    }));
}

} // namespace quorvel
