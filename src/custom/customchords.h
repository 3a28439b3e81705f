#pragma once
#include <QObject>

#include <memory>

namespace quorvel {

class MainWindow;
class Timer;

// Saved custom chords, their file and dialogs, and the chord typed as TAB.
class CustomChords : public QObject {
    Q_OBJECT
public:
    explicit CustomChords(MainWindow& window);
    ~CustomChords() override;

    // One-shot start-up loader, enabled at the end of the window's load handler.
    Timer& tmrLoadC() { return *tmrLoadC_; }

    // Shows the saved chord at root-list index `number` on the neck; rewrites `number` to its row.
    void showcustomchord(int& number);

private:
    void loadCTick();

    MainWindow& w_;
    std::unique_ptr<Timer> tmrLoadC_;
};

} // namespace quorvel
