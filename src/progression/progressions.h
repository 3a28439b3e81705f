#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The progression table, its naming dialog, recall and beat-clock playback.
class Progressions : public QObject {
    Q_OBJECT
public:
    explicit Progressions(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
