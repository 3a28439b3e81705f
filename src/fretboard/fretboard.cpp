#include "fretboard/fretboard.h"

#include "app/mainwindow.h"

namespace quorvel {

Fretboard::Fretboard(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
