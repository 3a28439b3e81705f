#include "neckview/neckview.h"

#include "app/mainwindow.h"

namespace quorvel {

NeckView::NeckView(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
