#include "custom/customchords.h"

#include "app/mainwindow.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/voicingtable.h"
#include "custom/customrules.h"
#include "custom/savechorddialog.h"
#include "custom/tabdialog.h"
#include "fretboard/fretboard.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/controls.h"
#include "platform/platform.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"

#include <QLabel>

namespace quorvel {

namespace {
constexpr int kSaveDialogLeft = 4800; // twips from the window's top-left corner
constexpr int kSaveDialogTop = 3570;
constexpr int kTabDialogLeft = 4850;
constexpr int kTabDialogTop = 3580;
} // namespace

CustomChords::CustomChords(MainWindow& window)
    : QObject(&window), w_(window), file_(window.programDir().value_or(std::filesystem::path{}))
{
    tmrLoadC_ = w_.platform().timers->create("tmrLoadC", 100, false);
    tmrLoadC_->onTick([this] { loadCTick(); });
    tmrSavewait_ = w_.platform().timers->create("tmrSavewait", kSaveRetryMs, false);
    tmrSavewait_->onTick([this] { trySave(); });
    // Until start-up has read the file, a save must not replace it.
    cdata_.markIncomplete();
    cmdSavechord_ = hiddenButton(&w_, "cmdSavechord", QStringLiteral("savechord"));
    cmdTab_ = hiddenButton(&w_, "cmdTab", QStringLiteral("tab"));
    cmdMakefromtab_ = hiddenButton(&w_, "cmdMakefromtab", QStringLiteral("Makefromtab (other form)"));
    connect(cmdSavechord_, &QPushButton::clicked, this, &CustomChords::openSaveDialog);
    connect(cmdTab_, &QPushButton::clicked, this, &CustomChords::openTabDialog);
    connect(cmdMakefromtab_, &QPushButton::clicked, this, &CustomChords::makefromtab);
}

CustomChords::~CustomChords() = default;

void CustomChords::loadCTick()
{
    w_.progressions().progcount = 0;
    w_.sound().preloadBank1CMajor();
    tmrLoadC_->setEnabled(false);
    w_.sound().preloadSecondVoicesMuted();
    cdata_ = file_.load();
    loaded_ = true;
    // Row r becomes entry 73 + r: the separator, always row 1, lands at 74.
    for (const custom::customchord& row : cdata_.rows())
        w_.lists().appendRoot(row.name);
    w_.progressions().nextbeat = 1;
    // Chords missing from the list would otherwise go unexplained until a save is refused.
    if (const auto text = custom::startupShortfallText(cdata_, file_.shownPath()))
        w_.tellOnScreen(QString::fromStdString(*text));
}

// --- Showing a stored chord ------------------------------------------------------------------------

void CustomChords::showcustomchord(int& number)
{
    const custom::customchord* row = cdata_.savedChordAt(number);
    number -= custom::CdataTable::listIndexOfRow(0);
    if (row)
        showstoredchord(row->name, row->frets, StoredChordShow::SavedChord);
}

void CustomChords::showstoredchord(const std::string& name, const PerString<std::string>& frets, StoredChordShow how)
{
    NeckView& neck = w_.neck();
    PerString<std::string>& notefile = w_.lists().notefile;
    for (int s = 1; s <= kStrings; ++s) {
        const auto fret = chords::cellFret(frets[s]);
        if (!fret)
            continue; // a text that is no fret changes nothing here
        notefile[s] = chords::notefile(s, *fret);
        if (*fret == chords::kMuted)
            w_.fretboard().mutestring(s);
    }
    if (how != StoredChordShow::SavedChord) {
        neck.showwholeneckchord();
        if (how == StoredChordShow::ProgressionPlaying) {
            // While a progression plays the TAB line follows the entry, not the chart's last chord.
            neck.tabfret = frets;
            return;
        }
    }
    for (int s = 1; s <= kStrings; ++s) {
        // Every number goes to the neck as a token, but only "0" to "20" name a note there (the
        // high-fret rule picks the file that sounds); "21" or "05" only clear the name choice and
        // tell the chart.
        if (chords::isNumericCell(frets[s])) {
            w_.fretboard().neckchangeNS(std::string(neck::tokenprefix(s)) + frets[s]);
            neck.tabfret[s] = frets[s];
        }
    }
    neck.showwholeneckchord();
    // The TAB line shows the stored chord, not the chart's frets that the redraw took.
    neck.tabfret = frets;
    QLabel* label = w_.chart().lblCustname();
    label->setText(QString::fromStdString(name));
    label->show();
    w_.sound().setNotesources(kCustom);
}

// --- Saving ----------------------------------------------------------------------------------------

void CustomChords::tell(const custom::Message& message, bool warning)
{
    w_.platform().messages->show(QString::fromStdString(message.title), QString::fromStdString(message.text),
                                 warning ? MessageBoxes::Icon::Exclamation : MessageBoxes::Icon::None);
}

void CustomChords::openSaveDialog()
{
    if (!frmSavechord_)
        frmSavechord_ = std::make_unique<SaveChordDialog>(&w_, [this] { saveClick(); }, [this] { stopWaiting(); });
    frmSavechord_->setTabname(custom::tabname(w_.neck().tabfret));
    frmSavechord_->placeBeside(w_, kSaveDialogLeft, kSaveDialogTop);
    w_.platform().dialogs->run(*frmSavechord_);
}

void CustomChords::saveClick()
{
    if (pending_)
        return; // one save at a time
    pending_ = PendingSave{frmSavechord_->customChosen(), frmSavechord_->typedName(), w_.neck().tabfret,
                           w_.platform().timers->clockTime(), std::nullopt};
    trySave();
}

void CustomChords::trySave()
{
    custom::SaveOutcome outcome;
    const TickTime now = w_.platform().timers->clockTime();
    {
        // Held only for the save itself: never while a message waits for its OK.
        const custom::CdataFile::Lock lock = file_.tryLock();
        const bool mayWait = now - pending_->pressed < std::chrono::milliseconds(kSaveWaitMs)
                          && cdata_.shortfall() != custom::CdataTable::Shortfall::NotRead;
        if (lock.busy() && mayWait) {
            if (!tmrSavewait_->enabled()) {
                tmrSavewait_->setEnabled(true);
                frmSavechord_->setWaiting(true);
            }
            return;
        }
        // The row joins the table only once the file holds it, after the rows other windows saved
        // since; then the list, then the word.
        outcome = custom::saveChord(cdata_, file_, lock, pending_->customChosen, pending_->typed, pending_->tabfret);
    }
    // Another program writing the file is done within milliseconds: the save looks again at its
    // next retry, until it has looked for kChangingWaitMs. Nothing was written, nothing listed.
    if (outcome.changing) {
        const TickTime since = pending_->changingSince.value_or(now);
        pending_->changingSince = since;
        if (now - since < std::chrono::milliseconds(kChangingWaitMs)) {
            tmrSavewait_->setEnabled(true);
            return;
        }
    }
    stopWaiting();
    if (loaded_)
        listTheTable(outcome.rowAfter);
    const std::string& text = outcome.message.text;
    const bool usual = text == custom::kSavedText || text == custom::kEnterNameText || text == custom::kNameExistsText;
    tell(outcome.message, !usual);
    if (outcome.saved)
        frmSavechord_->accept();
}

void CustomChords::listTheTable(const std::vector<int>& rowAfter)
{
    ChordLists& lists = w_.lists();
    const int first = custom::CdataTable::listIndexOfRow(1);
    int current = lists.rootIndex();
    // A saved chord stays chosen where it now stands. One that left the list leaves nothing
    // chosen: the neck and the pairs keep it, so the strum still plays what the neck shows.
    if (current >= first) {
        const std::size_t row = static_cast<std::size_t>(current - first);
        current = row < rowAfter.size() && rowAfter[row] > 0 ? custom::CdataTable::listIndexOfRow(rowAfter[row]) : -1;
    }
    std::vector<std::string> names;
    for (const custom::customchord& row : cdata_.rows())
        names.push_back(row.name);
    lists.replaceRootFrom(first, names, current);
}

void CustomChords::stopWaiting()
{
    pending_.reset();
    tmrSavewait_->setEnabled(false);
    if (frmSavechord_)
        frmSavechord_->setWaiting(false);
}

// --- Chord from TAB --------------------------------------------------------------------------------

void CustomChords::openTabDialog()
{
    if (!frmTab_)
        frmTab_ = std::make_unique<TabDialog>(&w_, [this] { tabOkClick(); });
    frmTab_->placeBeside(w_, kTabDialogLeft, kTabDialogTop);
    w_.platform().dialogs->run(*frmTab_);
}

void CustomChords::tabOkClick()
{
    const PerString<std::string> boxes = frmTab_->boxes();
    if (!custom::tabEntriesAccepted(boxes)) {
        tell(custom::tabEntryMessage(), false);
        return; // the dialog stays open with every text as typed
    }
    tabentry = boxes;
    cmdMakefromtab_->click();
    frmTab_->accept();
}

void CustomChords::makefromtab()
{
    NeckView& neck = w_.neck();
    Fretboard& fretboard = w_.fretboard();
    for (int s = 1; s <= kStrings; ++s) {
        const auto fret = custom::tabEntryFret(tabentry[s]);
        if (!fret)
            continue;
        if (*fret == chords::kMuted) {
            // Shown muted, so strummed muted: from its voices, and no dot to replay a note.
            fretboard.muteclick(s);
            neck.lastnotefret[s] = chords::kMutedText;
        } else if (*fret == 0) {
            neck.showOpen(s);
            fretboard.neckchangeNS(neck::notefret(s, 0));
        } else {
            neck.showFretted(s, *fret);
            fretboard.neckchange(neck::notefret(s, *fret));
        }
    }
}

} // namespace quorvel
