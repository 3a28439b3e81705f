/*
 * Lists the note files a sound set must hold and checks a set's folder against that list, counting
 * files that are missing and files that are there but would be refused, by reason. checkSetNotes
 * walks setNoteFiles in its sorted order and maps each checkNoteFile fault to one count. describe
 * gives the words the set's message uses for each refusal.
 */
#include "sound/soundsets.h"

#include "chords/voicingtable.h"
#include "fretboard/necktokens.h"
#include "audio/notefilecheck.h"
#include "platform/perstring.h"

#include <set>

namespace quorvel {

const std::vector<std::string>& setNoteFiles()
{
    // Built once, on the first call. The std::set drops names that several string and fret pairs
    // share, and keeps the list sorted by name.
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
        // After a stop, the counts cover only the files before it, and stopped marks the tally as
        // partial.
        if (stop && stop()) {
            notes.stopped = true;
            break;
        }
        const auto refuse = [&](Refusal refusal) { ++notes.refusedFor[static_cast<size_t>(refusal)]; };
        switch (checkNoteFile(setFolder / file)) {
        case NoteFileFault::None:
        case NoteFileFault::NoDecoder: // every note says so when played
            break;
        case NoteFileFault::Missing:
        case NoteFileFault::NotAFile:
        case NoteFileFault::Unreadable:
            ++notes.missing;
            break;
        case NoteFileFault::Empty:
        case NoteFileFault::NotMp3:
            refuse(Refusal::NotMp3);
            break;
        case NoteFileFault::TooLarge:
            refuse(Refusal::TooLarge);
            break;
        case NoteFileFault::TooLong:
            refuse(Refusal::TooLong);
            break;
        case NoteFileFault::Damaged:
            refuse(Refusal::Damaged);
            break;
        }
    }
    return notes;
}

const char* describe(Refusal refusal)
{
    // Ties the fixed words below to the bounds: changing either constant fails the build until the
    // text matches.
    static_assert(kLongestNoteSeconds == 30 && kNoteFileLimit == 8u * 1024 * 1024, "the words below name the bounds");
    switch (refusal) {
    case Refusal::NotMp3: return "not MP3";
    case Refusal::TooLarge: return "over 8 MB";
    case Refusal::TooLong: return "longer than 30 s";
    case Refusal::Damaged: return "damaged";
    }
    return "";
}

} // namespace quorvel
