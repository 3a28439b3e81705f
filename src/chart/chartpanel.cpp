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
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/fonts.h"
#include "platform/labels.h"
#include "platform/twips.h"

#include <QEvent>
#include <QLabel>

namespace quorvel {

ChartPanel::ChartPanel(MainWindow& window) : QObject(&window), w_(window)
{
    flash_ = new ChartControl(&w_);
    placeTwips(flash_, 7815, 4515, 2385, 3990);
    // The chart draws what the TAB line shows and the strum plays, not the neck's markers, which
    // the sound-set caption can change alone. Read when the chart is drawn, so that it shows the
    // TAB texts as the whole change left them.
    flash_->setFingeringReader([this] { return chart::tabFingering(w_.neck().tabfret); });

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
    // A lookup starts: its name names the chord of the chart update that follows, and nothing
    // where none follows (a type clicked under the separator).
    if (name == "highest")
        flash_->setNamedChord(std::nullopt);
    // The lookup names a saved chord with the type list's text added, and the progression's
    // naming reads that back; the chart's title is the name as saved, over the chord saved
    // under it, and over nothing when one of its cells names no fret the chart could draw.
    if (name == "chordname" && savedChordChosen()) {
        flash_->setTitle(w_.lists().rootText());
        const custom::customchord* row = w_.custom().cdata().savedChordAt(w_.lists().rootIndex());
        if (row)
            flash_->setNamedChord(chart::tabFingering(row->frets));
        else
            flash_->setNamedChord(std::nullopt);
    }
    watchNeck();
}

// Most changes of the TAB texts come with a change of the neck's markers, which redraws the chart
// at once; the TAB line's tick redraws it after the others. The neck is made after the chart, and
// is there by the first variable sent.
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

void ChartPanel::tabLineChanged()
{
    flash_->update();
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
    // The chord name belongs to the chord of these files, but a saved chord's to the chord saved,
    // which the TAB line shows after this.
    if (!savedChordChosen()) {
        chart::Fingering chord;
        for (int s = 1; s <= kStrings; ++s)
            if (const auto fret = chords::notefileFret(s, w_.lists().notefile[s], neck::kHighestFret))
                chord[s] = chart::fretMarks(*fret);
        flash_->setNamedChord(chord);
    }
    for (const auto& [name, value] : update.messages)
        send(name, value);
}

} // namespace quorvel
