#include "app/imagebuttons.h"

#include "app/mainwindow.h"
#include "platform/imagecontrol.h"

#include <QPushButton>

#include <array>

namespace quorvel {

namespace {

struct ImageButton {
    const char* name;
    int left, top, width, height;
    bool visible;
    const char* picture;
    const char* button; // the hidden button pressed; nullptr for an inert image
    int downTop, upTop; // Top while held and after release, in twips
    bool pressFirst;    // press before setting the release Top
};

// The progression images' handlers use other places than their layout places; the first press
// moves them there for good.
constexpr std::array<ImageButton, 9> kImageButtons = {{
    {"imgStrum", 3360, 5520, 900, 900, true, ":/images/strum.svg", "cmdStrum", 5530, 5520, false},
    {"imgSave", 4305, 5520, 900, 900, true, ":/images/save.svg", "cmdSavechord", 5530, 5520, false},
    {"imgFromtab", 4665, 4215, 2115, 240, true, ":/images/fromtab.svg", "cmdTab", 4225, 4215, false},
    {"imgGetmore", 5205, 7680, 2010, 420, true, ":/images/getmore.svg", "cmdGetmore", 7690, 7680, false},
    {"imgChordchart", 5595, 6360, 1410, 330, true, ":/images/chordchart.svg", nullptr, 0, 0, false},
    {"imgAddtoprog", 1935, 8025, 900, 900, false, ":/images/addtoprog.svg", "cmdAddtoP", 5860, 5850, false},
    {"imgProgressions", 4980, 6615, 2010, 300, false, ":/images/progressions.svg", "cmdProgressions", 7030, 7020,
     false},
    {"imgPlay", 45, 8010, 900, 900, false, ":/images/play.svg", "cmdPlay", 7525, 7515, true},
    {"imgStop", 975, 8010, 900, 900, false, ":/images/stop.svg", "cmdStopprog", 7525, 7515, true},
}};

} // namespace

ImageButtons::ImageButtons(MainWindow& window) : QObject(&window), w_(window)
{
    for (const ImageButton& b : kImageButtons) {
        auto* img = new ImageControl(w_.picture1(), b.name, b.left, b.top, b.width, b.height, b.picture);
        img->setVisible(b.visible);
        if (!b.button)
            continue; // the chord-chart picture does nothing
        // Any mouse button presses the picture.
        connect(img, &ImageControl::mouseDown, this, [img, b](Qt::MouseButton) { img->setTop(b.downTop); });
        connect(img, &ImageControl::mouseUp, this, [this, img, b](Qt::MouseButton) {
            if (b.pressFirst) {
                press(b.button);
                img->setTop(b.upTop);
            } else {
                img->setTop(b.upTop);
                press(b.button);
            }
        });
    }
}

ImageControl* ImageButtons::image(const QString& name) const
{
    return w_.picture1()->findChild<ImageControl*>(name, Qt::FindDirectChildrenOnly);
}

void ImageButtons::press(const QString& name)
{
    if (auto* button = w_.findChild<QPushButton*>(name))
        button->click();
}

} // namespace quorvel
