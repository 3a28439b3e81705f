#pragma once
#include "platform/perstring.h"
#include "progression/progressionrules.h"

#include <QObject>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QSlider;

namespace quorvel {

class MainWindow;
class ImageControl;
class NameChordDialog;
class NotePlayer;
class Timer;

// The progression table, its naming dialog, recall and beat-clock playback, and the panel that
// takes the chart's place. The panel and the pictures that open it stay hidden in the window as
// laid out; everything behind them works through the hidden buttons.
class Progressions : public QObject {
    Q_OBJECT
public:
    explicit Progressions(MainWindow& window);
    ~Progressions() override;

    // Every note change on the neck empties the naming dialog's name box and clears its
    // "Custom:" option.
    void clearNameChoice();

    // Shows progression entry `number` on the neck. While a progression plays it shows only the
    // neck markers and the TAB line.
    void showprogchord(int number);

    // Selects an entry of lstProgression from code; its Click runs at once, also when the entry
    // was already selected. An index that names no entry changes nothing.
    void selectProgression(int index);

    NameChordDialog& frmNamechord();
    QListWidget* lstProgression() const { return lstProgression_; }
    QSlider* slider1() const { return slider1_; }
    ImageControl* imgRed() const { return imgRed_; }
    Timer& tmrPlayprog1() { return *tmrPlayprog1_; }
    Timer& tmrSetmedias() { return *tmrSetmedias_; }
    // String s's player of a beat; nullptr where the beat has none.
    NotePlayer* beatPlayer(int beat, int s) const;

    std::array<progression::progentry, progression::kRows> progdata{};
    int progcount = 0; // rows of the progression table in use
    int nextbeat = 1;  // the next free beat number
    std::string progentryname;
    bool namecancelled = false;
    int progbeat = 0;  // the beat played last
    bool progplaying = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Button and timer handlers.
    void addToProgression();
    void addChordClicked();
    void nameCancelled();
    void showPanel(bool panel);
    void recall();
    void play();
    void stop();
    void beat();
    void handOver();
    void tempoChanged(int value);

    QPushButton* button(const char* name) const;
    std::string suggestName();
    void loadBeatPlayers(int count);
    NotePlayer* currentPlayer(int s) const;

    MainWindow& w_;
    NameChordDialog* frmNamechord_ = nullptr;
    bool nameAnswered_ = false; // a button of the naming dialog hid it
    QListWidget* lstProgression_ = nullptr;
    bool selectingFromCode_ = false;
    int rowAtPress_ = -1;
    QSlider* slider1_ = nullptr;
    ImageControl* imgRed_ = nullptr;
    std::unique_ptr<Timer> tmrPlayprog1_;
    std::unique_ptr<Timer> tmrSetmedias_;
    // beatplayers_[b][s]: string s's player of beat b; beat 0 never holds players.
    std::vector<PerString<std::unique_ptr<NotePlayer>>> beatplayers_;
};

} // namespace quorvel
