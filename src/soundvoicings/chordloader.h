#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// Loads a looked-up chord's notes into the chord bank that is not sounding.
class ChordLoader : public QObject {
    Q_OBJECT
public:
    explicit ChordLoader(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
