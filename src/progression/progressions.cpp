#include "progression/progressions.h"

#include "app/mainwindow.h"
#include "platform/controls.h"

namespace quorvel {

Progressions::Progressions(MainWindow& window) : QObject(&window), w_(window)
{
    for (const char* name : {"cmdAddtoP", "cmdProgressions", "cmdPlay", "cmdStopprog", "cmdChordchart"})
        hiddenButton(&w_, name);
}

void Progressions::clearNameChoice()
{
}

} // namespace quorvel
