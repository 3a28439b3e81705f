#include "sound/soundengine.h"

#include "app/mainwindow.h"
#include "audio/notefilecheck.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "neckview/neckview.h"
#include "platform/controls.h"
#include "platform/platform.h"
#include "platform/programfolder.h"
#include "platform/twips.h"
#include "sound/setchecker.h"
#include "sound/soundsets.h"
#include "soundvoicings/chordloader.h"

#include <QComboBox>
#include <QFile>
#include <QPointer>

namespace quorvel {

namespace fs = std::filesystem;

namespace {
const std::string kMutedFile = "x.mp3";

// The second bank's string 1 player has always been spelled with a lower-case p.
std::string bank2Name(int s)
{
    return s == 1 ? "Mediaplayer10" : "MediaPlayer" + std::to_string(s) + "0";
}
} // namespace

SoundEngine::SoundEngine(MainWindow& window)
    : QObject(&window), w_(window), setChecker_(std::make_unique<SetChecker>())
{
    AudioBackend& audio = *w_.platform().audio;
    for (int s = 1; s <= kStrings; ++s)
        bank1_[s] = audio.createPlayer("MediaPlayer" + std::to_string(s));
    for (int s = 1; s <= kStrings; ++s)
        bank2_[s] = audio.createPlayer(bank2Name(s));
    for (int s = 1; s <= kStrings; ++s)
        second_[s] = audio.createPlayer("MediaPlayer1" + std::to_string(s));

    TimerFactory& timers = *w_.platform().timers;
    tmrLoadchord_ = timers.create("tmrLoadchord", 100, false);
    tmrLoadchord_->onTick([this] { loadChordTick(); });
    for (int s = 1; s <= kStrings; ++s) {
        tmrPlay_[s] = timers.create("tmrPlay" + std::to_string(s), s == 1 ? kStrumDelayMs : kStrumStepMs, false);
        tmrPlay_[s]->onTick([this, s] { strumTick(s); });
        tmrStopstring_[s] = timers.create("tmrStopstring" + std::to_string(s), kStopDelayMs, false);
        tmrStopstring_[s]->onTick([this, s] { stopTick(s); });
    }

    cmbNotes_ = new QComboBox(w_.picture1());
    cmbNotes_->setObjectName("cmbNotes");
    placeTwips(cmbNotes_, 5670, 7320, 1365, 315);
    // A user's pick, also of the entry already shown; appending entries runs nothing.
    connect(cmbNotes_, &QComboBox::activated, this, [this] {
        soundSetChosen();
        reportIncompleteSet();
    });

    cmdStrum_ = hiddenButton(w_.picture1(), "cmdStrum", "Play Chord");
    connect(cmdStrum_, &QPushButton::clicked, this, [this] { strum(); });

    // Said over the shown window, once each, as the set messages are.
    audio.onTrouble([this](AudioBackend::Trouble trouble) {
        w_.tellOnScreen(trouble == AudioBackend::Trouble::NoDevice
                            ? QStringLiteral("No sound device could be opened: notes will be silent.")
                            : QStringLiteral("The sound device was lost: notes will be silent until the program is restarted."));
    });
    // The set's message counts the notes its check refuses; a note refused only once it is
    // decoded would otherwise go untold.
    audio.onNoteRefused([this](const std::string& path, const std::string& why) { noteRefused(path, why); });
}

SoundEngine::~SoundEngine()
{
    // The backend may outlive the window.
    w_.platform().audio->onTrouble({});
    w_.platform().audio->onNoteRefused({});
}

// --- Players -------------------------------------------------------------------------------------

NotePlayer* SoundEngine::bankPlayer(int bank, int s) const
{
    if (bank == kBank1)
        return bank1_[s].get();
    if (bank == kBank2)
        return bank2_[s].get();
    return nullptr;
}

NotePlayer* SoundEngine::voicePlayer(int s, int voice) const
{
    if (voice == kFirstVoice)
        return bank1_[s].get();
    if (voice == kSecondVoice)
        return second_[s].get();
    return nullptr;
}

NotePlayer* SoundEngine::newestVoice(int s) const
{
    if (nextvoice[s] == kSecondVoice)
        return voicePlayer(s, kFirstVoice);
    if (nextvoice[s] == kFirstVoice)
        return voicePlayer(s, kSecondVoice);
    return nullptr;
}

std::vector<NotePlayer*> SoundEngine::players() const
{
    std::vector<NotePlayer*> all;
    for (const auto* group : {&bank1_, &bank2_, &second_})
        for (const auto& p : *group)
            all.push_back(p.get());
    return all;
}

std::optional<fs::path> SoundEngine::setFolder() const
{
    if (!w_.programDir() || soundset.empty())
        return std::nullopt;
    return *w_.programDir() / "notes_effects" / soundset;
}

std::string SoundEngine::notePath(const std::string& notefile) const
{
    const std::optional<fs::path> set = setFolder();
    return set ? (*set / notefile).string() : std::string();
}

void SoundEngine::loadNote(NotePlayer& player, const std::string& notefile)
{
    const std::string path = notePath(notefile);
    if (path.empty())
        return;
    player.setLoadpath(path);
    player.setSelfstart(false);
}

bool SoundEngine::loadBank(int bank, const chords::Voicing& voicing)
{
    if (!bankPlayer(bank, 1))
        return false;
    for (int s = kStrings; s >= 1; --s)
        loadNote(*bankPlayer(bank, s), chords::notefile(s, voicing.fret(s)));
    return true;
}

// --- String pairs --------------------------------------------------------------------------------

void SoundEngine::nextVoiceLoad(int s, const std::string& notefile)
{
    if (NotePlayer* p = voicePlayer(s, nextvoice[s]))
        loadNote(*p, notefile);
}

void SoundEngine::voiceFlip(int s)
{
    nextvoice[s] += 1;
    if (nextvoice[s] == 3)
        nextvoice[s] = 1;
}

TickTime SoundEngine::moment() const
{
    return tickBeingHandled().value_or(w_.platform().timers->clockTime());
}

void SoundEngine::startStopTimer(int s, std::optional<TickTime> pressed)
{
    stopFrom_[s] = pressed.value_or(moment());
    tmrStopstring_[s]->setEnabled(true);
}

void SoundEngine::stopTick(int s)
{
    // The toggle names the older voice now, whichever note the timer was started for. The halt is
    // heard as long after the click's note starts as the tick came after the click.
    if (NotePlayer* p = voicePlayer(s, nextvoice[s]))
        p->halt(TickNote{tmrStopstring_[s]->dueTime(), stopFrom_[s]});
    tmrStopstring_[s]->setEnabled(false);
}

// --- Strum ---------------------------------------------------------------------------------------

void SoundEngine::haltAndRewindAll()
{
    const TickNote pressed = TickNote::startsChain(moment());
    for (const auto* group : {&bank1_, &bank2_, &second_}) {
        for (const auto& p : *group)
            p->halt(pressed);
        for (const auto& p : *group)
            p->setPlaypos(0.0);
    }
}

void SoundEngine::setNotesources(const std::string& tag)
{
    for (int s = 1; s <= kStrings; ++s)
        notesource[s] = tag;
}

void SoundEngine::strum()
{
    haltAndRewindAll();
    tmrPlay_[1]->setEnabled(true);
}

void SoundEngine::strumTick(int s)
{
    if (s == 1) {
        // A saved chord or a recalled progression entry sits in the string pairs, whatever the
        // chord loader tagged since.
        if (w_.lists().rootIndex() > chords::kSeparatorIndex)
            setNotesources(kCustom);
        if (w_.lists().chordorigin == kOriginProgressions)
            setNotesources(kCustom);
    }
    // Each string is decided at its own moment, so changes made during the strum count. A string
    // whose TAB text names no fret (a stored chord's hand-edited cell) has no mark in the chart and
    // sounds nothing: its voices hold the chord before.
    NotePlayer* p = notesource[s] == kPreset ? bankPlayer(activebank, s) : newestVoice(s);
    // The strings sound as far apart as their ticks were due, also across one that sounds nothing.
    if (s == 1)
        strumOf_[1] = tmrPlay_[1]->dueTime();
    if (p && chords::tabFret(w_.neck().tabfret[s]))
        p->play(TickNote{tmrPlay_[s]->dueTime(), strumOf_[s]});
    if (s < kStrings) {
        strumOf_[s + 1] = strumOf_[s];
        tmrPlay_[s + 1]->setEnabled(true);
    }
    tmrPlay_[s]->setEnabled(false);
}

// --- Chord loading -------------------------------------------------------------------------------

void SoundEngine::loadChordTick()
{
    const ChordLists& lists = w_.lists();
    // A saved chord or a recalled progression entry has just put its own notes into the first
    // voices; loading the label's chord into bank 1 would overwrite them.
    const bool fromPairs = lists.rootIndex() > chords::kSeparatorIndex || lists.chordorigin == kOriginProgressions;
    if (!fromPairs) {
        w_.loader().playchord(lists.rootText(), lists.varText());
        // Also when nothing was loaded (the separator, a root without a type): the neck has just
        // redrawn the chord whose notes the active bank holds, so a string that an earlier neck
        // click tagged "custom" must not keep sounding that click's note.
        setNotesources(kPreset);
    }
    tmrLoadchord_->setEnabled(false);
}

void SoundEngine::preloadBank1CMajor()
{
    if (const chords::Voicing* cmaj = chords::rootVoicing("C", "maj"))
        loadBank(kBank1, *cmaj);
}

void SoundEngine::preloadSecondVoicesMuted()
{
    for (int s = kStrings; s >= 1; --s)
        loadNote(*second_[s], kMutedFile);
}

// --- Sound sets ----------------------------------------------------------------------------------

void SoundEngine::selectSoundSet(int index)
{
    if (index < 0 || index >= cmbNotes_->count())
        return;
    cmbNotes_->setCurrentIndex(index);
    soundSetChosen();
}

void SoundEngine::addSoundSet(const std::string& folderName)
{
    const QByteArray name = QByteArray::fromStdString(folderName);
    cmbNotes_->addItem(QFile::decodeName(name), name);
}

std::string SoundEngine::setFolderName(int index) const
{
    if (index < 0 || index >= cmbNotes_->count())
        return {};
    const QVariant folder = cmbNotes_->itemData(index);
    return folder.isValid() ? folder.toByteArray().toStdString() : cmbNotes_->itemText(index).toStdString();
}

void SoundEngine::soundSetChosen()
{
    prevsoundset = soundset;
    soundset = setFolderName(cmbNotes_->currentIndex());
    reloadstrings();
}

std::optional<QString> SoundEngine::incompleteSetText(const std::string& set, const SetNotes& notes)
{
    if (notes.unplayable() == 0)
        return std::nullopt;
    const QString name = QFile::decodeName(QByteArray::fromStdString(set));
    const auto all = static_cast<qsizetype>(setNoteFiles().size());
    QStringList what;
    if (notes.missing > 0)
        what << QStringLiteral("lacks %1 of its %2 note files (missing or unreadable)").arg(notes.missing).arg(all);
    if (notes.refused() > 0) {
        // Each reason, with its count when there are several.
        QStringList why;
        for (const Refusal refusal : kRefusals) {
            if (notes.refused(refusal) == 0)
                continue;
            const QString words = QString::fromUtf8(describe(refusal));
            why << (notes.refused(refusal) == notes.refused() ? words
                                                               : QStringLiteral("%1 %2").arg(notes.refused(refusal)).arg(words));
        }
        what << QStringLiteral("cannot play %1%2 (%3)")
                    .arg(notes.refused())
                    .arg(notes.missing > 0 ? QString() : QStringLiteral(" of its %1 note files").arg(all))
                    .arg(why.join(QStringLiteral(", ")));
    }
    return QStringLiteral("The sound set \"%1\" %2; those notes stay silent.").arg(name, what.join(QStringLiteral(" and ")));
}

void SoundEngine::reportIncompleteSet()
{
    const std::optional<fs::path> set = setFolder();
    if (!set)
        return;
    report_ = SetReport{report_.id + 1, true, false, {}};
    setChecker_->check(soundset, *set, [this](const std::string& set, const SetNotes& notes) {
        if (const auto text = incompleteSetText(set, notes))
            report_.texts.prepend(*text);
        report_.checking = false;
        sayReport();
    });
}

void SoundEngine::noteRefused(const std::string& path, const std::string& why)
{
    const QString text = QStringLiteral("The note file \"%1\" cannot be played (%2); its string stays silent.")
                             .arg(QFile::decodeName(QByteArray::fromStdString(shownPath(path))), QString::fromUtf8(why));
    const std::optional<fs::path> set = setFolder();
    if (!set || fs::path(path).parent_path() != *set) {
        w_.tellOnScreen(text);
        return;
    }
    report_.texts << text;
    if (!report_.checking)
        sayReport();
}

void SoundEngine::sayReport()
{
    if (report_.queued || report_.texts.isEmpty())
        return;
    report_.queued = true;
    w_.tellOnScreen([self = QPointer<SoundEngine>(this), id = report_.id]() -> std::optional<QString> {
        if (!self || id != self->report_.id)
            return std::nullopt; // a newer set's report holds what is said now
        SetReport& report = self->report_;
        report.queued = false;
        const QString text = report.texts.join(QLatin1Char('\n'));
        report.texts.clear();
        return text;
    });
}

void SoundEngine::reloadstrings()
{
    // Only the set folder changes: a set named like a note file ("1") or like a folder above the
    // program must not touch the rest of the path. Every set moves, not only the previous one, so
    // a path copied from a progression built under an older set follows too.
    const std::optional<fs::path> set = setFolder();
    if (!set)
        return;
    const fs::path sets = set->parent_path();
    for (NotePlayer* p : players()) {
        const std::string old = p->loadpath();
        if (old.empty())
            continue;
        const fs::path path(old);
        const bool inSet = path.parent_path().parent_path() == sets && !path.parent_path().filename().empty();
        p->setLoadpath(inSet ? (sets / soundset / path.filename()).string() : old);
    }
}

} // namespace quorvel
