#include "chart/chartpanel.h"

#include "app/mainwindow.h"
#include "chart/chartcodes.h"
#include "chart/chartcontrol.h"
#include "chart/chartfingering.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "custom/cdatacodec.h"
#include "custom/customchords.h"
#include "fretboard/fretboard.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/fonts.h"
#include "platform/labels.h"
#include "platform/twips.h"

#include <QEvent>
#include <QLabel>

namespace quorvel {

namespace {
// The chord that puts each string at the fret `fretOf` gives it, and leaves a string it gives none.
template <class FretOf>
chart::ChordMarks chordMarks(FretOf fretOf)
{
    chart::ChordMarks chord;
    for (int s = 1; s <= kStrings; ++s)
        if (const std::optional<int> fret = fretOf(s))
            chord[s] = chart::fretMarks(*fret);
    return chord;
}
} // namespace

ChartPanel::ChartPanel(MainWindow& window) : QObject(&window), w_(window)
{
    flash_ = new ChartControl(&w_);
    placeTwips(flash_, 7815, 4515, 2385, 3990);
    // Read when the chart is drawn, so that it shows the neck as the whole change left it.
    flash_->setNeckReader([this] { return chart::neckFingering(w_.fretboard().neckMarkers()); });

    lblCustname_ = placedLabel(w_.picture1(), "lblCustname", QStringLiteral("customchord"), 7800, 4020, 2415, 375,
                               bookAntiqua(14.25, true), Qt::black, Qt::white);
    lblCustname_->hide();
}

bool ChartPanel::savedChordChosen() const
{
    return w_.lists().rootIndex() > chords::kSeparatorIndex;
}

void ChartPanel::send(const std::string& name, const std::string& value)
{
    flash_->setVariable(name, value);
    // The lookup names a saved chord with the type list's text added, and the progression's
    // naming reads that back; the chart's title is the name as saved, over the chord saved
    // under it.
    if (name == "chordname" && savedChordChosen()) {
        flash_->setTitle(w_.lists().rootText());
        const custom::customchord* row = w_.custom().cdata().savedChordAt(w_.lists().rootIndex());
        if (row)
            flash_->setNamedChord(chordMarks([row](int s) { return custom::cellFret(row->frets[s]); }));
        else
            flash_->setNamedChord(std::nullopt);
    }
    watchNeck();
}

// The neck is made after the chart, and is there by the first variable sent.
void ChartPanel::watchNeck()
{
    if (watchingNeck_)
        return;
    watchingNeck_ = true;
    NeckView& neck = w_.neck();
    for (int s = 1; s <= kStrings; ++s)
        for (ImageControl* marker : {neck.dot(s), neck.openMarker(s), neck.muteMarker(s)})
            marker->installEventFilter(this);
}

bool ChartPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move)
        flash_->update();
    return QObject::eventFilter(watched, event);
}

void ChartPanel::showchordchart()
{
    const chart::ChartUpdate update = chart::chartUpdate(w_.lists().notefile);
    chartfret = update.chartfret;
    lblCustname_->hide();
    // The chord name belongs to the chord that the neck draws next from these files, but a saved
    // chord's to the chord saved, which the neck shows after this.
    if (!savedChordChosen()) {
        const PerString<std::string>& notefile = w_.lists().notefile;
        flash_->setNamedChord(
            chordMarks([&notefile](int s) { return chords::notefileFret(s, notefile[s], neck::kHighestFret); }));
    }
    for (const auto& [name, value] : update.messages)
        send(name, value);
}

} // namespace quorvel
