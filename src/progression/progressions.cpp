/*
 * Drives the progression table from hidden buttons. Adding an entry asks for a name and beat
 * count, stores the entry in progdata and the list, and makes one player per string for each new
 * beat, loaded from the note that string would sound now. Picking a row recalls that entry onto
 * the neck. Playback walks the beats on tmrPlayprog1; when it ends or is stopped, tmrSetmedias
 * hands the last beat's notes over to bank 1. Entry rows run from 0 to progcount-1, and the loaded
 * beats run from 1 to nextbeat-1.
 */
#include "progression/progressions.h"

#include "app/imagebuttons.h"
#include "app/mainwindow.h"
#include "custom/customchords.h"
#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "custom/customrules.h"
#include "fretboard/fretboard.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/controls.h"
#include "platform/imagecontrol.h"
#include "platform/platform.h"
#include "platform/twips.h"
#include "progression/namechorddialog.h"
#include "sound/soundengine.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>

namespace quorvel {

using progression::progentry;

namespace {

const QString kNameChordTitle = QStringLiteral("Name Chord");
const QString kBeatsText = QStringLiteral("Please enter a number for 'number of beats'");
const QString kNameText = QStringLiteral("Please enter a chord name or select 'TAB name'");
const QString kNotFromListText = QStringLiteral("not p");
const QString kTableFullText = QStringLiteral("The progression is full (101 chords). This chord was not added.");

constexpr int kDialogLeft = 4850; // twips from the window's top-left corner
constexpr int kDialogTop = 3580;
constexpr int kSetmediasMs = 100;

// One hidden button: its object name, caption and the member its click runs; a null member is
// wired separately below.
struct Command {
    const char* name;
    const char* caption;
    void (Progressions::*click)();
};

// For example, string 2 of beat 5 is named "mediaString2(5)".
std::string beatPlayerName(int s, int beat)
{
    return "mediaString" + std::to_string(s) + "(" + std::to_string(beat) + ")";
}

} // namespace

Progressions::Progressions(MainWindow& window) : QObject(&window), w_(window)
{
    const Command commands[] = {
        {"cmdAddtoP", "add 2 prog", &Progressions::addToProgression},
        {"cmdProgressions", "p", nullptr},
        {"cmdPlay", "play", &Progressions::play},
        {"cmdStopprog", "stop", &Progressions::stop},
        {"cmdChordchart", "cc", nullptr},
    };
    for (const Command& c : commands) {
        QPushButton* b = hiddenButton(&w_, c.name, QString::fromLatin1(c.caption));
        if (c.click)
            connect(b, &QPushButton::clicked, this, c.click);
    }
    // These two need an argument for showPanel, which Command's member pointer type cannot carry.
    connect(button("cmdProgressions"), &QPushButton::clicked, this, [this] { showPanel(true); });
    connect(button("cmdChordchart"), &QPushButton::clicked, this, [this] { showPanel(false); });

    // The panel, hidden as laid out; the red picture lies behind the list and the slider.
    QWidget* picture = w_.picture1();
    imgRed_ = new ImageControl(picture, "imgRed", 7680, 4935, 3465, 3555, QStringLiteral(":/images/red.svg"));
    imgRed_->hide();

    lstProgression_ = new QListWidget(picture);
    lstProgression_->setObjectName("lstProgression");
    lstProgression_->setSelectionMode(QAbstractItemView::SingleSelection);
    placeTwips(lstProgression_, 9600, 6000, 1095, 1815);
    lstProgression_->hide();
    // A changed row (mouse or keys) recalls; a click on the row already current recalls too.
    connect(lstProgression_, &QListWidget::currentRowChanged, this, [this](int) {
        // selectProgression sets this flag around its own row change and then recalls once itself.
        if (!selectingFromCode_)
            recall();
    });
    connect(lstProgression_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // rowAtPress_ is the row that was current before this press, so only a click on an already
        // current row recalls here; a click that changed the row has already recalled through
        // currentRowChanged.
        if (lstProgression_->row(item) == rowAtPress_)
            recall();
    });
    // The filter records rowAtPress_ at each press on the list's viewport, before the list handles
    // the press.
    lstProgression_->viewport()->installEventFilter(this);

    slider1_ = new QSlider(Qt::Horizontal, picture);
    slider1_->setObjectName("Slider1");
    slider1_->setRange(progression::kSlowest, progression::kFastest);
    slider1_->setPageStep(5);
    slider1_->setTickPosition(QSlider::TicksBelow);
    slider1_->setTickInterval(1);
    placeTwips(slider1_, 9600, 7950, 1110, 270);
    slider1_->hide();
    connect(slider1_, &QSlider::valueChanged, this, [this](int value) { tempoChanged(value); });

    TimerFactory& timers = *w_.platform().timers;
    tmrPlayprog1_ = timers.create("tmrPlayprog1", progression::kDesignBeatMs, false);
    tmrPlayprog1_->onTick([this] { beat(); });
    tmrSetmedias_ = timers.create("tmrSetmedias", kSetmediasMs, false);
    tmrSetmedias_->onTick([this] { handOver(); });

    beatplayers_.resize(1); // beat 0 never holds players
}

Progressions::~Progressions()
{
    delete frmNamechord_;
}

QPushButton* Progressions::button(const char* name) const
{
    // Finds a hidden button made in the constructor by its object name, among the window's direct
    // children only.
    return w_.findChild<QPushButton*>(name, Qt::FindDirectChildrenOnly);
}

NameChordDialog& Progressions::frmNamechord()
{
    // The dialog is made on first use, so its Cancel callback and Save click are connected only
    // once.
    if (!frmNamechord_) {
        frmNamechord_ = new NameChordDialog(&w_);
        frmNamechord_->onCancel = [this] { nameCancelled(); };
        connect(frmNamechord_->cmdSave(), &QPushButton::clicked, this, [this] { addChordClicked(); });
    }
    return *frmNamechord_;
}

void Progressions::clearNameChoice()
{
    NameChordDialog& d = frmNamechord();
    d.text1()->setText(QString());
    d.setCustomChosen(false);
}

NotePlayer* Progressions::beatPlayer(int beat, int s) const
{
    if (beat < 0 || beat >= static_cast<int>(beatplayers_.size()))
        return nullptr;
    return beatplayers_[static_cast<size_t>(beat)][s].get();
}

// --- Adding an entry -----------------------------------------------------------------------------

void Progressions::addToProgression()
{
    // progcount is the next free row; at kRows (101) nothing more is asked or stored.
    if (progcount < 0 || progcount >= progression::kRows) {
        w_.platform().messages->show(kNameChordTitle, kTableFullText, MessageBoxes::Icon::Exclamation);
        return;
    }
    progentryname.clear();
    NameChordDialog& d = frmNamechord();
    d.lblTabname()->setText(QString::fromStdString(custom::tabname(w_.neck().tabfret)));
    // suggestName also fills the dialog's name box and may tick its Custom option.
    progentryname = suggestName();

    d.placeBeside(w_, kDialogLeft, kDialogTop);
    nameAnswered_ = false;
    w_.platform().dialogs->run(d);
    // Only addChordClicked or nameCancelled sets nameAnswered_ while the dialog runs.
    if (!nameAnswered_)
        namecancelled = true; // closed without a button: as Cancel
    if (namecancelled)
        return;

    // Reaching here means addChordClicked accepted: the beat count fit the room, and progentryname
    // holds the chosen name.
    progentry& row = progdata[static_cast<size_t>(progcount)];
    row.name = progentryname;
    for (int s = 1; s <= kStrings; ++s)
        row.frets[s] = custom::withoutBlanks(w_.neck().tabfret[s]);
    row.firstbeat = std::to_string(nextbeat);
    row.beats = d.txtBeats()->text().toStdString();
    lstProgression_->addItem(QString::fromStdString(progression::listText(row)));

    button("cmdProgressions")->click();

    SoundEngine& sound = w_.sound();
    // With a saved chord or a recalled entry on the neck, every string is tagged custom, so that
    // currentPlayer in loadBeatPlayers takes the pair voices and not the bank.
    if (w_.lists().rootIndex() > chords::kSeparatorIndex)
        sound.setNotesources(kCustom);
    if (w_.lists().chordorigin == kOriginProgressions)
        sound.setNotesources(kCustom);

    // "Add Chord" accepted the count against the same room.
    const int count = progression::beatCount(row.beats, progression::beatRoom(nextbeat)).value_or(0);
    // Players are loaded for beats nextbeat to nextbeat+count-1 before nextbeat moves on: nextbeat
    // 5 with count 4 loads beats 5 to 8 and leaves nextbeat at 9.
    loadBeatPlayers(count);
    nextbeat += count;
    progcount += 1;
}

std::string Progressions::suggestName()
{
    const ChordLists& lists = w_.lists();
    NameChordDialog& d = frmNamechord();
    const std::string shownName = w_.chart().lblCustname()->text().toStdString();
    std::string suggestion = shownName;
    // A chord picked from the lists is offered with the Custom option ticked; when the root index
    // is at or before the separator, the Flash chart's chord name is used.
    if (lists.listchord) {
        if (lists.rootIndex() <= chords::kSeparatorIndex)
            suggestion = w_.chart().flash()->getVariable("_root.chordname");
        d.text1()->setText(QString::fromStdString(suggestion));
        d.setCustomChosen(true);
        return suggestion;
    }
    d.text1()->setText(QString::fromStdString(suggestion));
    // Otherwise the label's text is offered, with a notice unless the chord came from a recalled
    // entry.
    if (lists.chordorigin != kOriginProgressions)
        w_.platform().messages->show(QString::fromUtf8(kApplicationTitle), kNotFromListText,
                                     MessageBoxes::Icon::Information);
    return suggestion;
}

NotePlayer* Progressions::currentPlayer(int s) const
{
    // The player the strum would sound for the string.
    const SoundEngine& sound = w_.sound();
    // A preset string sounds the active bank's player; any other source sounds the pair voice that
    // nextvoice does not name.
    return sound.notesource[s] == kPreset ? sound.bankPlayer(sound.activebank, s) : sound.newestVoice(s);
}

void Progressions::loadBeatPlayers(int count)
{
    AudioBackend& audio = *w_.platform().audio;
    for (int i = 0; i < count; ++i) {
        const int b = nextbeat + i;
        // Grows the vector so that index b exists; the new slot is filled just below.
        if (beatplayers_.size() <= static_cast<size_t>(b))
            beatplayers_.resize(static_cast<size_t>(b) + 1);
        PerString<std::unique_ptr<NotePlayer>>& players = beatplayers_[static_cast<size_t>(b)];
        for (int s = 1; s <= kStrings; ++s)
            players[s] = audio.createPlayer(beatPlayerName(s, b), AudioBackend::MixerVoice::Pooled);
        for (int s = 1; s <= kStrings; ++s) {
            const NotePlayer* from = currentPlayer(s);
            players[s]->setSelfstart(false);
            // Each beat copies the note file that each string would sound now; a string with no
            // such player gets an empty path.
            players[s]->setLoadpath(from ? from->loadpath() : std::string());
        }
    }
}

void Progressions::addChordClicked()
{
    NameChordDialog& d = frmNamechord();
    // This is checked against the same room that addToProgression uses when it reads the count
    // after accept, so the count fits there too.
    if (!progression::beatCount(d.txtBeats()->text().toStdString(), progression::beatRoom(nextbeat))) {
        w_.platform().messages->show(kNameChordTitle, kBeatsText, MessageBoxes::Icon::Exclamation);
        return;
    }
    namecancelled = false;
    // With Custom unticked, the entry takes the neck's TAB name; with it ticked, the entry takes
    // the typed name, which must not be empty.
    if (!d.optCust()->isChecked()) {
        progentryname = custom::tabname(w_.neck().tabfret);
    } else if (!d.text1()->text().isEmpty()) {
        progentryname = d.text1()->text().toStdString();
    } else {
        w_.platform().messages->show(kNameChordTitle, kNameText, MessageBoxes::Icon::Exclamation);
        return;
    }
    // Set before accept, so that after the dialog's run addToProgression does not treat the close
    // as a cancel.
    nameAnswered_ = true;
    d.accept();
}

void Progressions::nameCancelled()
{
    namecancelled = true;
    nameAnswered_ = true;
}

// --- The panel -----------------------------------------------------------------------------------

void Progressions::showPanel(bool panel)
{
    // The chart's label and Flash view take turns with the panel's controls: each side is shown
    // only while the other is hidden.
    QWidget* chartView[] = {w_.chart().lblCustname(), w_.chart().flash()};
    QWidget* panelView[] = {lstProgression_, imgRed_, w_.buttons().image("imgPlay"), w_.buttons().image("imgStop"),
                            slider1_};
    for (QWidget* c : chartView)
        c->setVisible(!panel);
    for (QWidget* c : panelView)
        if (c)
            c->setVisible(panel);
}

// --- Recall --------------------------------------------------------------------------------------

bool Progressions::eventFilter(QObject* watched, QEvent* event)
{
    // Taken before the list handles the press, so it is the row that was current before the click.
    if (event->type() == QEvent::MouseButtonPress && watched == lstProgression_->viewport())
        rowAtPress_ = lstProgression_->currentRow();
    return QObject::eventFilter(watched, event);
}

void Progressions::selectProgression(int index)
{
    if (index < 0 || index >= lstProgression_->count())
        return;
    // The flag keeps currentRowChanged from recalling too, so recall runs exactly once, even when
    // the row did not change.
    selectingFromCode_ = true;
    lstProgression_->setCurrentRow(index);
    selectingFromCode_ = false;
    recall();
}

void Progressions::recall()
{
    ChordLists& lists = w_.lists();
    const int index = lstProgression_->currentRow();
    lists.selectVar(0);
    lists.lstVar()->setEnabled(false); // an entry has no chord type
    // Custom sources and the progressions origin make strumTick sound the pair voices, and keep
    // loadChordTick from loading the label's chord into bank 1.
    w_.sound().setNotesources(kCustom);
    lists.chordorigin = kOriginProgressions;
    showprogchord(index);
    lists.listchord = false;
    // The second run puts the note into the other voice too, and flips each toggle back.
    showprogchord(index);
    frmNamechord().setCustomChosen(true);
}

void Progressions::showprogchord(int number)
{
    if (number < 0 || number >= progression::kRows)
        return;
    const progentry& row = progdata[static_cast<size_t>(number)];
    w_.custom().showstoredchord(row.name, row.frets,
                                progplaying ? StoredChordShow::ProgressionPlaying : StoredChordShow::ProgressionEntry);
}

// --- Playback ------------------------------------------------------------------------------------

void Progressions::play()
{
    // nextbeat 1 means no beat has been loaded yet.
    if (nextbeat <= 1)
        return; // no beat to play
    tmrSetmedias_->setEnabled(false); // the hand-over of an earlier playback gives way
    progplaying = true;
    if (lstProgression_->count() > 1)
        selectProgression(1);
    SoundEngine& sound = w_.sound();
    sound.haltAndRewindAll();
    // The first tick plays beat 1.
    progbeat = 0;
    if (w_.lists().rootIndex() > chords::kSeparatorIndex)
        sound.setNotesources(kCustom);
    tmrPlayprog1_->setEnabled(true);
}

void Progressions::beat()
{
    const int tempo = slider1_->value();
    // The interval is reread from the slider on every tick, so a slider move counts from the next
    // beat.
    tmrPlayprog1_->setInterval(progression::beatInterval(tempo));
    // At the fastest tempo, the players of three beats back are halted: on the tick that plays
    // beat 4 (progbeat still 3), beat 1's players are halted.
    if (tempo == progression::kFastest && progbeat > 2)
        for (int s = 1; s <= kStrings; ++s)
            if (NotePlayer* p = beatPlayer(progbeat - 2, s))
                p->halt(TickNote::startsChain(tmrPlayprog1_->dueTime()));
    progbeat += 1;
    for (int s = 1; s <= kStrings; ++s)
        if (NotePlayer* p = beatPlayer(progbeat, s))
            p->play(TickNote::startsChain(tmrPlayprog1_->dueTime())); // each beat on its own tick
    // The tick that plays beat nextbeat-1, the last one loaded, ends playback: with nextbeat 9
    // that is beat 8. tmrSetmedias then hands over.
    if (progbeat >= nextbeat - 1) {
        tmrPlayprog1_->setEnabled(false);
        progplaying = false;
        tmrSetmedias_->setEnabled(true);
    }
}

void Progressions::tempoChanged(int value)
{
    tmrPlayprog1_->setInterval(progression::beatInterval(value));
}

void Progressions::stop()
{
    // Only a playback under way is handed over; a stop while idle leaves the banks as they are.
    if (tmrPlayprog1_->enabled())
        tmrSetmedias_->setEnabled(true);
    tmrPlayprog1_->setEnabled(false);
    progplaying = false;
}

void Progressions::handOver()
{
    // Before the first beat nothing was played, so there is nothing to hand over.
    if (progbeat >= 1) {
        SoundEngine& sound = w_.sound();
        // Bank 1 takes the note files of the beat played last, and the strings switch to preset
        // with bank 1 active, so a strum after playback sounds that beat.
        for (int s = 1; s <= kStrings; ++s)
            if (const NotePlayer* from = beatPlayer(progbeat, s))
                sound.bankPlayer(SoundEngine::kBank1, s)->setLoadpath(from->loadpath());
        w_.lists().chordorigin = kOriginChordsPlayed;
        sound.setNotesources(kPreset);
        sound.activebank = SoundEngine::kBank1;
    }
    // Disabled here so the hand-over runs once each time it is enabled.
    tmrSetmedias_->setEnabled(false);
}

} // namespace quorvel
