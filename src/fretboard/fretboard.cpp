/*
 * Wires the neck band of the main window's picture: a "Play new note" / "No sound" option pair,
 * the TAB letter captions, the sound-set picture and a NeckOverlay that hit-tests clicks. The
 * overlay asks neckMarkers() what the neck shows and hands each click to neckClick, which picks a
 * handler by control kind. Note changes go through neckchange. It loads the token's note file into
 * the string's next voice and flips the voice. With sound it plays the voice and starts the stop
 * timer. It then records the token as the string's last note with its source marked custom.
 */
#include "fretboard/fretboard.h"

#include "app/mainwindow.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/voicingtable.h"
#include "fretboard/necktokens.h"
#include "fretboard/neckoverlay.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/fonts.h"
#include "platform/imagecontrol.h"
#include "platform/labels.h"
#include "audio/noteplayer.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace quorvel {

namespace {

constexpr int kGString = 4; // the string whose markers the sound-set caption picture changes

// Makes one radio option in the column at left 4680 twips, black on white; only the top differs
// between the two options.
QRadioButton* optionButton(QWidget* parent, const char* name, const QString& caption, int top)
{
    auto* option = new QRadioButton(caption, parent);
    option->setObjectName(name);
    option->setFont(verdana(8.25));
    option->setAutoFillBackground(true);
    QPalette pal = option->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    option->setPalette(pal);
    placeTwips(option, 4680, top, 1950, 270);
    return option;
}

} // namespace

Fretboard::Fretboard(MainWindow& window) : QObject(&window), w_(window)
{
    QWidget* picture = w_.picture1();
    placedLabel(picture, "Label1", "When adjusting notes on neck:", 1920, 4500, 2775, 375, verdana(8.25), Qt::black,
                Qt::white);
    optNote_ = optionButton(picture, "optNote", "Play new note", 4500);
    optNosound_ = optionButton(picture, "optNosound", "No sound", 4725);
    // The group makes the two options exclusive; it is parented to this object and lives as long
    // as it.
    auto* group = new QButtonGroup(this);
    group->addButton(optNote_);
    group->addButton(optNosound_);
    optNote_->setChecked(true);

    // The letters head the TAB line's columns, low E first.
    const std::array<const char*, kStrings> letterNames = {"Label3", "Label4", "Label5", "Label6", "Label7", "Label8"};
    const std::array<const char*, kStrings> letters = {"E", "A", "D", "G", "B", "e"};
    for (int s = 1; s <= kStrings; ++s) {
        const auto i = static_cast<size_t>(s - 1);
        placedLabel(picture, letterNames[i], letters[i], neck::kTabLetterLeft[i], neck::kTabLetterTop,
                    neck::kTabLetterWidth, 255, verdana(8.25), Qt::black, Qt::white);
    }

    image1_ = new ImageControl(picture, "Image1", 4350, 7350, 1245, 315, QStringLiteral(":/images/image1.svg"));
    connect(image1_, &ImageControl::clicked, this, [this] { image1Click(); });

    // Both callbacks reach back into this object, so each hit test reads the markers as the neck
    // shows them at that moment.
    overlay_ = new NeckOverlay(
        picture, [this] { return neckMarkers(); }, [this](const fretboard::NeckControl& c) { neckClick(c); });
}

// dotLeft is copied even for a hidden dot; the hit test skips hidden dots, so that value is then
// never used.
fretboard::NeckMarkers Fretboard::neckMarkers() const
{
    fretboard::NeckMarkers markers;
    NeckView& neck = w_.neck();
    for (int s = 1; s <= kStrings; ++s)
        markers[s] = {.dot = !neck.dot(s)->isHidden(),
                      .dotLeft = neck.dot(s)->left(),
                      .open = !neck.openMarker(s)->isHidden(),
                      .mute = !neck.muteMarker(s)->isHidden()};
    return markers;
}

void Fretboard::raiseNeck()
{
    overlay_->raise();
}

void Fretboard::neckClick(const fretboard::NeckControl& c)
{
    using fretboard::NeckKind;
    switch (c.kind) {
    case NeckKind::FretZone:
        fretClick(c.string, c.fret);
        break;
    case NeckKind::OpenZone:
        openZoneClick(c.string);
        break;
    case NeckKind::OpenMarker:
        openMarkerClick(c.string);
        break;
    case NeckKind::Dot:
        dotClick(c.string);
        break;
    case NeckKind::MuteZone:
        muteclick(c.string);
        break;
    case NeckKind::MuteMarker: // no action of its own
    case NeckKind::TitleLabel: // the labels take their own mouse events
        break;
    }
}

void Fretboard::fretClick(int s, int fret)
{
    // The dot moves before it is shown, so it is never seen at its old place.
    w_.neck().showFretted(s, fret);
    neckchange(fretboard::notefret(s, fret));
}

void Fretboard::openZoneClick(int s)
{
    w_.neck().showOpen(s);
    neckchange(fretboard::notefret(s, 0));
}

void Fretboard::openMarkerClick(int s)
{
    neckchange(fretboard::notefret(s, 0));
}

void Fretboard::dotClick(int s)
{
    // Copying, rather than holding a reference, keeps the argument stable while recordToken
    // overwrites this same entry.
    const std::string last = w_.neck().lastnotefret[s]; // the note change writes it back
    neckchange(last);
}

void Fretboard::image1Click()
{
    // Only the picture changes: tabfret and the voices are not touched.
    w_.neck().dot(kGString)->hide();
    w_.neck().openMarker(kGString)->show();
}

bool Fretboard::loadTokenNote(const std::string& token, bool sound)
{
    // Text that is not a whole token returns false here, before any state is changed.
    const auto parsed = fretboard::parsenotefret(token);
    if (!parsed)
        return false;
    const int s = parsed->string;
    SoundEngine& sound_ = w_.sound();
    w_.neck().tabfret[s] = std::to_string(parsed->fret);
    // The player is taken before the load and the flip, so the one started below is the voice
    // nextvoice named on entry.
    NotePlayer* voice = sound_.voicePlayer(s, sound_.nextvoice[s]);
    // Frets above 12 on strings 1 to 5 use a higher string's file; e.g. string 1 fret 15 becomes
    // string 2 fret 10 (15 - 5).
    sound_.nextVoiceLoad(s, fretboard::highfretfile(s, parsed->fret));
    // The older voice is halted 150 ms after this note starts, however long it waits to.
    const TickTime pressed = sound_.moment();
    if (sound && voice)
        voice->play(PressNote{pressed});
    sound_.voiceFlip(s);
    // Without sound the voice still flips, but no stop timer starts.
    if (sound)
        sound_.startStopTimer(s, pressed);
    return true;
}

void Fretboard::recordToken(const std::string& token)
{
    // notefretprefix reads only the first letters, so text that loadTokenNote rejected is still
    // recorded if it starts with a string letter.
    if (const auto s = fretboard::notefretprefix(token)) {
        w_.neck().lastnotefret[*s] = token;
        w_.sound().notesource[*s] = kCustom;
    }
}

void Fretboard::mutestring(int s)
{
    w_.neck().showMuted(s);
    w_.neck().tabfret[s] = chords::kMutedText;
    SoundEngine& sound = w_.sound();
    // Muting loads and flips like a note change, but plays nothing and starts the stop timer
    // without a press time.
    sound.nextVoiceLoad(s, chords::notefile(s, chords::kMuted));
    sound.voiceFlip(s);
    sound.startStopTimer(s);
}

void Fretboard::muteclick(int s)
{
    mutestring(s);
    // Left "preset", the next strum would sound a chord bank's note on a string the neck shows muted.
    w_.sound().notesource[s] = kCustom;
}

void Fretboard::neckchangeNS(const std::string& notefret2)
{
    w_.progressions().clearNameChoice();
    loadTokenNote(notefret2, false);
    recordToken(notefret2);
    w_.chart().send("varE", "99");
}

void Fretboard::neckchange(const std::string& notefret)
{
    w_.progressions().clearNameChoice();
    // With "No sound" chosen, neckchangeNS loads the note silently. Both paths then send varE "99"
    // to the chart and clear listchord.
    if (!optNote_->isChecked()) {
        neckchangeNS(notefret);
    } else {
        loadTokenNote(notefret, true);
        recordToken(notefret);
    }
    w_.chart().send("varE", "99");
    w_.lists().listchord = false;
}

} // namespace quorvel
