#include "chart/chartpanel.h"

#include "app/mainwindow.h"

namespace quorvel {

ChartPanel::ChartPanel(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
