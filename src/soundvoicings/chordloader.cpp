/*
 * Turns a chord chosen from the root and type lists into a bank load. playchord finds which label
 * the root text is and passes it to the root or slash loader. Each loader first calls chooseBank,
 * so the chord goes into a bank that is not sounding. loadBank then writes the voicing table's row
 * into the active bank.
 */
#include "soundvoicings/chordloader.h"

#include "app/mainwindow.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "audio/noteplayer.h"
#include "sound/soundengine.h"

namespace quorvel {

ChordLoader::ChordLoader(MainWindow& window) : QObject(&window), w_(window)
{
}

bool ChordLoader::playchord(const std::string& root, const std::string& var)
{
    const auto label = chords::findLabel(root);
    if (!label)
        return false;
    if (label->kind == chords::ChordLabel::Kind::Root)
        return playRootChord(chords::kRootLabels[static_cast<size_t>(label->index)], root, var);
    return playSlashChord(chords::kSlashLabels[static_cast<size_t>(label->index)]);
}

bool ChordLoader::playRootChord(std::string_view label, const std::string& root, const std::string& var)
{
    chooseBank();
    const chords::Voicing* row = root == label ? chords::rootVoicing(label, var) : nullptr;
    return row && w_.sound().loadBank(w_.sound().activebank, *row);
}

bool ChordLoader::playSlashChord(std::string_view label)
{
    chooseBank();
    const chords::Voicing* row = chords::slashVoicing(label);
    return row && w_.sound().loadBank(w_.sound().activebank, *row);
}

void ChordLoader::chooseBank()
{
    SoundEngine& sound = w_.sound();
    // Every player is read, also after one that sounds: a note may end between two reads.
    for (int bank : {SoundEngine::kBank1, SoundEngine::kBank2}) {
        bool sounding = false;
        for (int s = 1; s <= kStrings; ++s)
            sounding = sound.bankPlayer(bank, s)->busystate() == NotePlayer::kSounding || sounding;
        if (sounding)
            sound.activebank = bank == SoundEngine::kBank1 ? SoundEngine::kBank2 : SoundEngine::kBank1;
    }
}

} // namespace quorvel
