#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The picture buttons and the hidden command buttons they press.
class ImageButtons : public QObject {
    Q_OBJECT
public:
    explicit ImageButtons(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
