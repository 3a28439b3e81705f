#include "sound/soundengine.h"

#include "app/mainwindow.h"
#include "platform/platform.h"
#include "platform/twips.h"

#include <QComboBox>

namespace quorvel {

SoundEngine::SoundEngine(MainWindow& window) : QObject(&window), w_(window)
{
    tmrLoadchord_ = w_.platform().timers->create("tmrLoadchord", 100, false);
    cmbNotes_ = new QComboBox(w_.picture1());
    cmbNotes_->setObjectName("cmbNotes");
    placeTwips(cmbNotes_, 5670, 7320, 1365, 315);
}

SoundEngine::~SoundEngine() = default;

void SoundEngine::selectSoundSet(int index)
{
    cmbNotes_->setCurrentIndex(index);
}

void SoundEngine::preloadBank1CMajor()
{
}

void SoundEngine::preloadSecondVoicesMuted()
{
}

} // namespace quorvel
