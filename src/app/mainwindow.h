#pragma once
#include "platform/windowsystemclose.h"

#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

struct Platform;
class ImageControl;
class ChordLists;
class ChartPanel;
class NeckView;
class SoundEngine;
class ChordLoader;
class Fretboard;
class CustomChords;
class Progressions;
class ImageButtons;
class WebLinks;

// Opens the failure messages and titles the window's own message boxes.
inline constexpr const char* kApplicationTitle = "Quorvel Guitar Chord Dictionary";

// The main window. Its controls keep their layout places in twips; each subsystem's component
// owns its own controls and state and reaches the others through the window.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 12270;  // twips
    static constexpr int kClientHeight = 8775;  // twips

    explicit MainWindow(Platform& platform);
    ~MainWindow() override;

    // The window's load handler: runs once, before the window is first shown.
    void load();

    // A message box titled with the application title over the window, one box at a time.
    // Before the window's first frame is on screen it waits for that frame (start-up's messages
    // would otherwise stand alone before the window exists); while any message box is open it
    // waits until that box got its OK; else it is shown at once. Waiting ones come in order.
    void tellOnScreen(const QString& text);
    // As tellOnScreen, but what to say (if anything) is worked out only when its turn comes,
    // so that a slow check does not hold the window back.
    void tellOnScreen(std::function<std::optional<QString>()> text);
    // The first frame is on screen (showWindow calls this once): what waited is shown, in order.
    void firstFrameShown();
    bool firstFrameWasShown() const { return firstFrameShown_; }

    // Hands the closes of this window that the window system asks for (named by `atoms` of its
    // connection) to windowSystemClose.
    void watchWindowSystemClose(WindowSystemCloseFilter::Atoms atoms);
    // The window system asked to close the window. Qt drops that while the save dialog blocks the
    // window, which would keep the program running through a save's wait: while a save waits, the
    // wait ends without writing and the window closes, which ends the program. True when taken
    // here; false leaves the close to Qt.
    bool windowSystemClose();

    Platform& platform() { return platform_; }
    // The program folder; none when start-up did not find it.
    const std::optional<std::filesystem::path>& programDir() const;
    QWidget* picture1() const;

    // Left and Top of the window in twips, where dialogs are placed from.
    int leftTwips() const;
    int topTwips() const;

    ChordLists& lists() { return *lists_; }
    ChartPanel& chart() { return *chart_; }
    NeckView& neck() { return *neck_; }
    SoundEngine& sound() { return *sound_; }
    ChordLoader& loader() { return *loader_; }
    Fretboard& fretboard() { return *fretboard_; }
    CustomChords& custom() { return *custom_; }
    Progressions& progressions() { return *progressions_; }
    ImageButtons& buttons() { return *buttons_; }
    WebLinks& links() { return *links_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void listSoundSets();
    void sayWaitingMessages();

    Platform& platform_;
    ImageControl* picture1_ = nullptr;
    bool centred_ = false;
    bool firstFrameShown_ = false;
    bool saying_ = false; // a waiting message's box is open
    std::deque<std::function<std::optional<QString>()>> waitingMessages_;
    std::unique_ptr<WindowSystemCloseFilter> closeFilter_;
    // Owned by the window as QObject children; built in this order, so later ones lie in front.
    ChartPanel* chart_ = nullptr;
    NeckView* neck_ = nullptr;
    ChordLists* lists_ = nullptr;
    SoundEngine* sound_ = nullptr;
    ChordLoader* loader_ = nullptr;
    Fretboard* fretboard_ = nullptr;
    CustomChords* custom_ = nullptr;
    Progressions* progressions_ = nullptr;
    ImageButtons* buttons_ = nullptr;
    WebLinks* links_ = nullptr;
};

} // namespace quorvel
