#include "chart/chartpanel.h"

#include "app/mainwindow.h"
#include "chart/chartcodes.h"
#include "chart/chartcontrol.h"
#include "chart/chartfingering.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "fretboard/fretboard.h"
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
    // Read when the chart is drawn, so that it shows the neck as the whole change left it.
    flash_->setNeckReader([this] { return chart::neckFingering(w_.fretboard().neckMarkers()); });

    lblCustname_ = placedLabel(w_.picture1(), "lblCustname", QStringLiteral("customchord"), 7800, 4020, 2415, 375,
                               bookAntiqua(14.25, true), Qt::black, Qt::white);
    lblCustname_->hide();
}

void ChartPanel::send(const std::string& name, const std::string& value)
{
    flash_->setVariable(name, value);
    // The lookup names a saved chord with the type list's text added, and the progression's
    // naming reads that back; the chart's title is the name as saved.
    if (name == "chordname" && w_.lists().rootIndex() > chords::kSeparatorIndex)
        flash_->setTitle(w_.lists().rootText());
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
    for (const auto& [name, value] : update.messages)
        send(name, value);
}

} // namespace quorvel
