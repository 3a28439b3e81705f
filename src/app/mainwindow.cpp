#include "app/mainwindow.h"

#include "app/imagebuttons.h"
#include "app/weblinks.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "custom/customchords.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/platform.h"
#include "platform/twips.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "soundvoicings/chordloader.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

namespace {
const QString kTitle = QStringLiteral("Quorvel\u00a9 Guitar Chord Dictionary :: by Brannix");
}

MainWindow::MainWindow(Platform& platform) : QWidget(nullptr), platform_(platform)
{
    setObjectName("Form1");
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsToPixels(kClientWidth), twipsToPixels(kClientHeight));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(64, 0, 0));
    setPalette(pal);

    picture1_ = new ImageControl(this, "picture1", 135, 75, 12015, 8595, ":/images/neck.svg");
    platform_.messages->setOwner(this);

    chart_ = new ChartPanel(*this);
    neck_ = new NeckView(*this);
    lists_ = new ChordLists(*this);
    sound_ = new SoundEngine(*this);
    loader_ = new ChordLoader(*this);
    fretboard_ = new Fretboard(*this);
    custom_ = new CustomChords(*this);
    progressions_ = new Progressions(*this);
    buttons_ = new ImageButtons(*this);
    links_ = new WebLinks(*this);
}

MainWindow::~MainWindow()
{
    // Components go before the widgets they placed, newest first.
    delete links_;
    delete buttons_;
    delete progressions_;
    delete custom_;
    delete fretboard_;
    delete loader_;
    delete sound_;
    delete lists_;
    delete neck_;
    delete chart_;
}

void MainWindow::load()
{
}

const std::filesystem::path& MainWindow::programDir() const
{
    return platform_.programDir;
}

QWidget* MainWindow::picture1() const
{
    return picture1_;
}

int MainWindow::leftTwips() const
{
    return x() * kTwipsPerPixel;
}

int MainWindow::topTwips() const
{
    return y() * kTwipsPerPixel;
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

} // namespace quorvel
