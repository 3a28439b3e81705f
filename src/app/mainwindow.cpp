#include "app/mainwindow.h"

#include "app/imagebuttons.h"
#include "app/weblinks.h"
#include "chart/chartcontrol.h"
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

#include <QComboBox>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <utility>

// The pictures are compiled into the core library; a static library only brings them along when
// something asks for them by name.
static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace quorvel {

namespace {
const QString kTitle = QStringLiteral("Quorvel\u00a9 Guitar Chord Dictionary :: by Brannix");
constexpr int kRootC = 0; // "C" among the root labels
const QSize kClientSize(twipsToPixels(MainWindow::kClientWidth), twipsToPixels(MainWindow::kClientHeight));
}

MainWindow::MainWindow(Platform& platform) : QWidget(nullptr), platform_(platform)
{
    initAssets();
    setObjectName("Form1");
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientSize);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(64, 0, 0));
    setPalette(pal);

    picture1_ = new ImageControl(this, "picture1", 135, 75, 12015, 8595, ":/images/neck.svg");
    platform_.messages->setOwner(this);
    platform_.messages->onAllClosed([this] { sayWaitingMessages(); });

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
    // The title labels reach over the top of the neck; the neck's hit test settles who takes a click.
    fretboard_->raiseNeck();
}

MainWindow::~MainWindow()
{
    platform_.messages->onAllClosed({});
    closeFilter_.reset();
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
    listSoundSets();
    QComboBox* sets = sound_->cmbNotes();
    const bool anySet = sets->count() > 0;
    if (anySet)
        sound_->selectSoundSet(0);
    // "chorus" is passed over when another set follows it; alone, it is the set.
    if (sound_->setFolderName(sets->currentIndex()) == "chorus" && sets->count() > 1)
        sound_->selectSoundSet(1);
    sound_->soundset = sound_->setFolderName(sets->currentIndex());
    sound_->nextvoice.fill(1);
    sound_->activebank = 1;
    // Positions stay in twips here; Qt has no window scale unit to switch.

    // The first two lookups run before the chart has its backdrop.
    lists_->selectRoot(0);
    lists_->selectVar(0);
    if (programDir())
        chart_->flash()->setMovie(*programDir() / "chart.svg");
    chart_->flash()->resize(ChartPanel::kWidth, ChartPanel::kHeight);
    if (lists_->rootText() == "C")
        lists_->showrootchord(kRootC, lists_->rootText(), lists_->varText());
    chart_->send("chordname", "Cmaj");
    chart_->chartfret.fill(20);
    custom_->tmrLoadC().setEnabled(true);

    // Without a program folder there was no notes_effects to look in; start-up has said so.
    if (!anySet && programDir())
        tellOnScreen(QStringLiteral("No sound set was found in notes_effects."));
    else
        // Checked off the window's thread; said over the window once its first frame is on screen.
        sound_->reportIncompleteSet();
}

void MainWindow::tellOnScreen(const QString& text)
{
    tellOnScreen([text]() -> std::optional<QString> { return text; });
}

void MainWindow::tellOnScreen(std::function<std::optional<QString>()> text)
{
    waitingMessages_.push_back(std::move(text));
    sayWaitingMessages();
}

void MainWindow::firstFrameShown()
{
    if (firstFrameShown_)
        return;
    firstFrameShown_ = true;
    sayWaitingMessages();
}

void MainWindow::sayWaitingMessages()
{
    // Events run while a box waits for its OK: a message asked for then (a timer's, the sound
    // device's) would open a second box over the first. It waits here instead, and is shown by
    // the loop below or, when another part's box was open, once that box is closed.
    if (!firstFrameShown_ || saying_)
        return;
    saying_ = true;
    while (!waitingMessages_.empty() && platform_.messages->openBoxes() == 0) {
        const auto text = std::move(waitingMessages_.front());
        waitingMessages_.pop_front();
        if (const std::optional<QString> said = text())
            platform_.messages->show(QString::fromUtf8(kApplicationTitle), *said, MessageBoxes::Icon::Exclamation);
    }
    saying_ = false;
}

void MainWindow::listSoundSets()
{
    // Every folder in notes_effects is a sound set; hidden ones (a leading dot) are left out.
    // Folders are listed in name order, as the file system gives no order of its own; each keeps
    // its name as the file system gives it, which need not be UTF-8.
    if (!programDir())
        return;
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*programDir() / "notes_effects", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (!name.empty() && name.front() != '.' && it->is_directory(ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        sound_->addSoundSet(name);
}

const std::optional<std::filesystem::path>& MainWindow::programDir() const
{
    return platform_.programDir;
}

void MainWindow::watchWindowSystemClose(WindowSystemCloseFilter::Atoms atoms)
{
    closeFilter_ = std::make_unique<WindowSystemCloseFilter>(*this, atoms, [this] { return windowSystemClose(); });
}

bool MainWindow::windowSystemClose()
{
    if (!custom_->saveWaiting())
        return false;
    custom_->abandonWaitingSave();
    close();
    return true;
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

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The fixed size is only a hint to a window manager: without one, any X client may resize
    // the window, and a backing store of 30000 x 30000 pixels takes gigabytes. The size goes back
    // here, before the window system's resize comes to a paint, so nothing is drawn at the
    // asked size.
    if (size() != kClientSize) {
        resize(kClientSize);
        return;
    }
    QWidget::resizeEvent(event);
}

} // namespace quorvel
