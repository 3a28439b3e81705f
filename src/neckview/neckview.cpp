/*
 * Builds the neck picture's markers and TAB line and keeps them in step with the chord on display.
 * The constructor makes a dot, open ring and mute mark per string from kMarkers, and a TAB label
 * that starts with the design texts. showwholeneckchord reads each string's note file from the
 * chord lists, shows the matching marker, records lastnotefret, copies the chart frets into
 * tabfret and enables the chord-sound timer. The label does not follow tabfret at once: tmrTab_
 * calls tabTick, which pads tabfret, redraws the label and tells the chart only when the joined
 * text changed.
 */
#include "neckview/neckview.h"

#include "app/mainwindow.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "chords/voicingtable.h"
#include "neckview/necklayout.h"
#include "neckview/tabline.h"
#include "platform/fonts.h"
#include "platform/imagecontrol.h"
#include "platform/labels.h"
#include "platform/platform.h"
#include "platform/twips.h"
#include "sound/soundengine.h"

#include <QLabel>

namespace quorvel {

namespace {

struct MarkerPlace {
    const char* name;
    int left, top;
};

struct StringMarkers {
    MarkerPlace dot, open, mute;
};

// Strings 1 (low E, bottom row of the picture) to 6 (high e, top row).
constexpr std::array<StringMarkers, kStrings> kMarkers = {{
    {{"E", 960, 2265}, {"Eopen", 1575, 2265}, {"eXb", 1275, 2220}},
    {{"A", 945, 2055}, {"Aopen", 1575, 2070}, {"aXb", 1275, 2025}},
    {{"D", 945, 1845}, {"Dopen", 1575, 1860}, {"dXb", 1275, 1845}},
    {{"G", 945, 1650}, {"Gopen", 1575, 1665}, {"gXb", 1275, 1650}},
    {{"B", 945, 1455}, {"Bopen", 1575, 1455}, {"bXb", 1275, 1440}},
    {{"ehigh", 945, 1260}, {"eHighopen", 1575, 1245}, {"ehighXb", 1275, 1245}},
}};

constexpr int kDotSize = 270;  // twips: 18 pixels
constexpr int kMarkSize = 300; // twips: 20 pixels
constexpr int kTabInterval = 100;
// C major, as the TAB line shows it before the first tick.
constexpr std::array<const char*, kStrings> kDesignTabTexts = {"x", "3", "2", "0", "1", "0"};

} // namespace

NeckView::NeckView(MainWindow& window) : QObject(&window), w_(window)
{
    QWidget* picture = w_.picture1();
    for (int s = 1; s <= kStrings; ++s) {
        const StringMarkers& m = kMarkers[static_cast<size_t>(s - 1)];
        // The dot's left here is only a start; showFretted moves it to the fret's column from
        // kFretLeft while its top stays its string's row.
        dot_[s] = new ImageControl(picture, m.dot.name, m.dot.left, m.dot.top, kDotSize, kDotSize,
                                   QStringLiteral(":/images/dot.svg"));
        open_[s] = new ImageControl(picture, m.open.name, m.open.left, m.open.top, kMarkSize, kMarkSize,
                                    QStringLiteral(":/images/open.svg"));
        mute_[s] = new ImageControl(picture, m.mute.name, m.mute.left, m.mute.top, kMarkSize, kMarkSize,
                                    QStringLiteral(":/images/mute.svg"));
        // Only the open rings stay visible, so every string starts shown open until a chord is
        // drawn.
        dot_[s]->hide();
        mute_[s]->hide();
    }

    placedLabel(picture, "Label2", QStringLiteral("Tab:"), 1935, 4200, 480, 240, verdana(8.25, true), Qt::black,
                Qt::white);
    lblTab_ = placedLabel<TabLineLabel>(picture, "lblTab", QString(), neck::kTabLineLeft, 4200, 2265, 240,
                                        verdana(8.25, true), Qt::black, Qt::white);
    PerString<std::string> design;
    for (int s = 1; s <= kStrings; ++s)
        design[s] = kDesignTabTexts[static_cast<size_t>(s - 1)];
    // The design texts get the same padding tabTick gives, so the first line is laid out as later
    // ticks lay out equal texts.
    neck::padTabfrets(design);
    lblTab_->showTexts(design);

    tmrTab_ = w_.platform().timers->create("tmrTab", kTabInterval, true);
    tmrTab_->onTick([this] { tabTick(); });
}

NeckView::~NeckView() = default;

void NeckView::showFretted(int s, int fret)
{
    // Only the left moves: fret 3, for example, puts the dot at 3735 twips from kFretLeft, on the
    // row kMarkers gave that string.
    dot_[s]->setLeft(neck::fretleft(fret));
    open_[s]->hide();
    dot_[s]->show();
    mute_[s]->hide();
}

void NeckView::showOpen(int s)
{
    open_[s]->show();
    mute_[s]->hide();
    dot_[s]->hide();
}

void NeckView::showMuted(int s)
{
    open_[s]->hide();
    mute_[s]->show();
    dot_[s]->hide();
}

void NeckView::showwholeneckchord()
{
    const PerString<std::string>& notefile = w_.lists().notefile;
    for (int s = kStrings; s >= 1; --s) {
        const auto fret = chords::notefileFret(s, notefile[s], neck::kHighestFret);
        if (!fret)
            continue; // an unknown file leaves the string as it was
        if (*fret == chords::kMuted) {
            showMuted(s);
            // A muted string records kMutedText instead of a prefix-and-fret token.
            lastnotefret[s] = chords::kMutedText;
            continue;
        }
        if (*fret == 0)
            showOpen(s);
        else
            showFretted(s, *fret);
        // Open and fretted strings both record a token of string prefix and fret, such as "a0" for
        // string 2 open or "d12" for string 3 at fret 12.
        lastnotefret[s] = neck::notefret(s, *fret);
    }
    // The TAB line follows the chart, which knows no fret above 14.
    for (int s = 1; s <= kStrings; ++s)
        tabfret[s] = neck::tabText(w_.chart().chartfret[s]);
    w_.sound().tmrLoadchord().setEnabled(true);
}

void NeckView::tabTick()
{
    // tabfret is a public field and showwholeneckchord stores unpadded texts such as "3", so each
    // tick pads it again; texts already padded are longer than one character and stay as they are.
    neck::padTabfrets(tabfret);
    const QString before = lblTab_->text();
    lblTab_->showTexts(tabfret);
    // showTexts always resets the label's text, so the text before it is compared to call the
    // chart only on a real change.
    if (lblTab_->text() != before)
        w_.chart().tabLineChanged();
}

} // namespace quorvel
