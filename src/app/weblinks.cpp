#include "app/weblinks.h"

#include "app/mainwindow.h"

namespace quorvel {

WebLinks::WebLinks(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
