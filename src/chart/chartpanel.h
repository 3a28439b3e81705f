#pragma once
#include <QObject>

namespace quorvel {

class MainWindow;

// The chord chart control, the name label above it and the chart update.
class ChartPanel : public QObject {
    Q_OBJECT
public:
    explicit ChartPanel(MainWindow& window);

private:
    MainWindow& w_;
};

} // namespace quorvel
