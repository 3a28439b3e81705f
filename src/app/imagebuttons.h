#pragma once
#include <QObject>
#include <QString>

namespace quorvel {

class MainWindow;
class ImageControl;

// The picture buttons and the hidden command buttons they press.
class ImageButtons : public QObject {
    Q_OBJECT
public:
    explicit ImageButtons(MainWindow& window);

    ImageControl* image(const QString& name) const;
    // Presses the window's hidden command button of that name; nothing when there is none.
    void press(const QString& name);

private:
    MainWindow& w_;
};

} // namespace quorvel
