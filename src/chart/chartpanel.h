#pragma once
#include "platform/perstring.h"

#include <QObject>

#include <string>

class QLabel;

namespace quorvel {

class MainWindow;
class ChartControl;

// The chord chart control, the name label above it and the chart update.
class ChartPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 175;  // pixels, as start-up sizes the chart
    static constexpr int kHeight = 276;

    explicit ChartPanel(MainWindow& window);

    ChartControl* flash() const { return flash_; }
    QLabel* lblCustname() const { return lblCustname_; }

    // Sends one named variable to the chart. A chord name sent while a saved chord is chosen
    // in the root list is drawn as the saved name alone. The chart names a chord only while it
    // shows the chord's whole fingering.
    void send(const std::string& name, const std::string& value);

    // Turns the six note files of the chord on display into chart values and chart frets, and
    // hides the custom chord's name.
    void showchordchart();

    // Each string's fret as last sent to the chart: 0 to 14, or 21.
    PerString<int> chartfret{0};

    // The TAB line shows other texts: the chart, which draws them, is drawn again.
    void tabLineChanged();

protected:
    // A neck marker that appears, goes or moves redraws the chart.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchNeck();
    bool savedChordChosen() const; // in the root list

    MainWindow& w_;
    ChartControl* flash_ = nullptr;
    QLabel* lblCustname_ = nullptr;
    bool watchingNeck_ = false;
};

} // namespace quorvel
