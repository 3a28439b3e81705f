#pragma once
#include "platform/perstring.h"

#include <QObject>

#include <memory>
#include <string>

class QComboBox;

namespace quorvel {

class MainWindow;
class Timer;

// Note players, chord banks, string pairs, the strum, stop timers and sound sets.
class SoundEngine : public QObject {
    Q_OBJECT
public:
    explicit SoundEngine(MainWindow& window);
    ~SoundEngine() override;

    // The one-shot chord-sound loader armed by every neck redraw of the chord on display.
    Timer& tmrLoadchord() { return *tmrLoadchord_; }

    // The sound-set list. Entries are appended without running its handler; selectSoundSet runs
    // it, as a user's choice of an entry does.
    QComboBox* cmbNotes() const { return cmbNotes_; }
    void selectSoundSet(int index);

    // Start-up preloads: C major into chord bank 1, the muted-string file into every second voice.
    void preloadBank1CMajor();
    void preloadSecondVoicesMuted();

    std::string soundset;
    std::string prevsoundset;
    int activebank = 1;
    PerString<int> nextvoice{0};
    PerString<std::string> notesource;

private:
    MainWindow& w_;
    std::unique_ptr<Timer> tmrLoadchord_;
    QComboBox* cmbNotes_ = nullptr;
};

} // namespace quorvel
