#pragma once
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "audio/noteplayer.h"
#include "platform/shell.h"
#include "platform/timers.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace quorvel {

// Everything the window needs of the world outside it, injected so that tests run on a virtual
// clock, fake players and scripted dialogs.
struct Platform {
    std::optional<std::filesystem::path> programDir; // none: it was not found
    std::unique_ptr<TimerFactory> timers;
    std::unique_ptr<AudioBackend> audio;
    std::unique_ptr<ShellOpener> shell;
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<DialogRunner> dialogs;
};

Platform desktopPlatform(const std::optional<std::filesystem::path>& programDir);

} // namespace quorvel
