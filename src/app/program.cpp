#include "app/program.h"

#include "app/mainwindow.h"
#include "platform/firstframe.h"
#include "platform/platform.h"

#include <QApplication>

#include <unistd.h>

#include <string>

namespace quorvel {

int startProgram(int& argc, char** argv, const std::filesystem::path& programDir,
                 const std::function<void(MainWindow&)>& beforeShow)
{
    QApplication app(argc, argv);
    Platform platform = desktopPlatform(programDir.empty() ? programFolder() : programDir);
    MainWindow window(platform);
    if (const auto atoms = WindowSystemCloseFilter::serverAtoms())
        window.watchWindowSystemClose(*atoms);
    window.load();
    if (beforeShow)
        beforeShow(window);
    showWindow(window, platform);
    return app.exec();
}

std::filesystem::path programFolder()
{
    // Not through QString: a folder name that is not UTF-8 would not come back.
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(target).parent_path();
        }
        target.resize(target.size() * 2);
    }
}

void showWindow(MainWindow& window, Platform& platform)
{
    // The sound device opens once the window is on screen: loading the mixer's libraries and
    // opening a device beside the window's start-up slows both. Start-up's messages come after
    // that, over the window, as each waits for its OK.
    afterFirstFrame(window, [&platform, &window] {
        platform.audio->startOpening();
        window.firstFrameShown();
    });
    window.show();
}

} // namespace quorvel
