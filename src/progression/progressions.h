#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The progression table, its naming dialog, recall and beat-clock playback.
class Progressions : public QObject {
    Q_OBJECT
public:
    explicit Progressions(MainWindow& window);

    // Every note change on the neck empties the naming dialog's name box and clears its
    // "Custom:" option.
    void clearNameChoice();

    int progcount = 0; // rows of the progression table in use
    int nextbeat = 1;  // the next free beat number

private:
    MainWindow& w_;
};

} // namespace quorvel
