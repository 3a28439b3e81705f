#include "sound/soundsets.h"

#include "chords/voicingtable.h"
#include "fretboard/necktokens.h"
#include "audio/notefilecheck.h"
#include "platform/perstring.h"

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

SetNotes checkSetNotes(const std::filesystem::path& setFolder, const std::function<bool()>& stop)
{
    SetNotes notes;
    for (const std::string& file : setNoteFiles()) {
        if (stop && stop()) {
            notes.stopped = true;
            break;
        }
        switch (checkNoteFile(setFolder / file)) {
        case NoteFileFault::None:
            break;
        case NoteFileFault::Missing:
        case NoteFileFault::NotAFile:
        case NoteFileFault::Unreadable:
            ++notes.missing;
            break;
        case NoteFileFault::Empty:
        case NoteFileFault::TooLarge:
        case NoteFileFault::NotMp3:
        case NoteFileFault::LengthUnknown:
        case NoteFileFault::TooLong:
            ++notes.refused;
            break;
        }
    }
    return notes;
}

int unplayableNoteFiles(const std::filesystem::path& setFolder)
{
    return checkSetNotes(setFolder).unplayable();
}

} // namespace quorvel
