/*
 * Builds the desktop Platform: Qt timers and message boxes, modal dialogs, SDL audio opened later,
 * and a shell opener given SDL audio's own environment.
 */
#include "platform/platform.h"

#include "audio/sdlaudio.h"

namespace quorvel {

Platform desktopPlatform(const std::optional<std::filesystem::path>& programDir)
{
    Platform p;
    p.programDir = programDir;
    p.timers = std::make_unique<QtTimerFactory>();
    p.audio = std::make_unique<SdlAudio>(SdlAudio::Opening::Later);
    p.shell = std::make_unique<DesktopShellOpener>(SdlAudio::environmentOfOurOwn());
    p.messages = std::make_unique<QtMessageBoxes>();
    p.dialogs = std::make_unique<ModalDialogRunner>();
    return p;
}

} // namespace quorvel
