#include "soundvoicings/chordloader.h"

#include "app/mainwindow.h"

namespace quorvel {

ChordLoader::ChordLoader(MainWindow& window) : QObject(&window), w_(window)
{
}

} // namespace quorvel
