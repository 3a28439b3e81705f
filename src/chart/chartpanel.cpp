#include "chart/chartpanel.h"

#include "app/mainwindow.h"
#include "chart/chartcodes.h"
#include "chart/chartcontrol.h"
#include "chords/chordlists.h"
#include "platform/fonts.h"
#include "platform/labels.h"
#include "platform/twips.h"

#include <QLabel>

namespace quorvel {

ChartPanel::ChartPanel(MainWindow& window) : QObject(&window), w_(window)
{
    flash_ = new ChartControl(&w_);
    placeTwips(flash_, 7815, 4515, 2385, 3990);

    lblCustname_ = placedLabel(w_.picture1(), "lblCustname", QStringLiteral("customchord"), 7800, 4020, 2415, 375,
                               bookAntiqua(14.25, true), Qt::black, Qt::white);
    lblCustname_->hide();
}

void ChartPanel::send(const std::string& name, const std::string& value)
{
    flash_->setVariable(name, value);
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
