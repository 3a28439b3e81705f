#include "app/imagebuttons.h"

#include "app/mainwindow.h"

namespace quorvel {

ImageButtons::ImageButtons(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
