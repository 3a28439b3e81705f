#pragma once
#include "neckview/tabline.h"
#include "platform/perstring.h"

#include <QObject>

#include <memory>
#include <string>

namespace quorvel {

class MainWindow;
class ImageControl;
class Timer;

// The neck markers of the chord on display and the TAB line.
class NeckView : public QObject {
    Q_OBJECT
public:
    explicit NeckView(MainWindow& window);
    ~NeckView() override;

    // The three markers of string s: the dot, the open ring and the mute mark.
    ImageControl* dot(int s) const { return dot_[s]; }
    ImageControl* openMarker(int s) const { return open_[s]; }
    ImageControl* muteMarker(int s) const { return mute_[s]; }

    // Shows string s fretted (its dot at the fret's fretleft), open or muted.
    void showFretted(int s, int fret);
    void showOpen(int s);
    void showMuted(int s);

    // Draws the six note files of the chord on display, takes the TAB texts from the chart frets
    // and arms the chord-sound loader.
    void showwholeneckchord();

    Timer& tmrTab() { return *tmrTab_; }
    TabLineLabel* lblTab() const { return lblTab_; }

    // Each string's neck token of the note shown, or "x" when muted.
    PerString<std::string> lastnotefret;
    // Each string's TAB text; the TAB line pads one-character texts, so readers remove blanks.
    PerString<std::string> tabfret;

private:
    void tabTick();

    MainWindow& w_;
    PerString<ImageControl*> dot_{nullptr};
    PerString<ImageControl*> open_{nullptr};
    PerString<ImageControl*> mute_{nullptr};
    TabLineLabel* lblTab_ = nullptr;
    std::unique_ptr<Timer> tmrTab_;
};

} // namespace quorvel
