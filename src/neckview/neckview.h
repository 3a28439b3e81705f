#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The neck markers of the chord on display and the TAB line.
class NeckView : public QObject {
    Q_OBJECT
public:
    explicit NeckView(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
