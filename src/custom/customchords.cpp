#include "custom/customchords.h"

#include "app/mainwindow.h"
#include "platform/controls.h"
#include "platform/platform.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"

namespace quorvel {

CustomChords::CustomChords(MainWindow& window) : QObject(&window), w_(window)
{
    tmrLoadC_ = w_.platform().timers->create("tmrLoadC", 100, false);
    tmrLoadC_->onTick([this] { loadCTick(); });
    hiddenButton(&w_, "cmdSavechord");
    hiddenButton(&w_, "cmdTab");
}

CustomChords::~CustomChords() = default;

void CustomChords::loadCTick()
{
    w_.progressions().progcount = 0;
    w_.sound().preloadBank1CMajor();
    tmrLoadC_->setEnabled(false);
    w_.sound().preloadSecondVoicesMuted();
    w_.progressions().nextbeat = 1;
}

void CustomChords::showcustomchord(int& number)
{
    number -= 73;
}

} // namespace quorvel
