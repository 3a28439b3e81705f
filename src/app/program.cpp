#include "app/program.h"

#include "app/mainwindow.h"
#include "platform/firstframe.h"
#include "platform/platform.h"

#include <QApplication>

namespace quorvel {

int runProgram(QApplication& app, const std::filesystem::path& programDir,
               const std::function<void(MainWindow&)>& beforeShow)
{
    Platform platform = desktopPlatform(programDir);
    MainWindow window(platform);
    window.load();
    if (beforeShow)
        beforeShow(window);
    showWindow(window, platform);
    return app.exec();
}

void showWindow(MainWindow& window, Platform& platform)
{
    // The sound device opens once the window is on screen: loading the mixer's libraries and
    // opening a device beside the window's start-up slows both.
    afterFirstFrame(window, [&platform] { platform.audio->startOpening(); });
    window.show();
}

} // namespace quorvel
