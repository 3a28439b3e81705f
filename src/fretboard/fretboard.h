#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The clickable neck and its note changes.
class Fretboard : public QObject {
    Q_OBJECT
public:
    explicit Fretboard(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
