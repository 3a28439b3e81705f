#include "progression/progressions.h"

#include "app/mainwindow.h"

namespace quorvel {

Progressions::Progressions(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
