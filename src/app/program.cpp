#include "app/program.h"

#include "app/mainwindow.h"
#include "platform/firstframe.h"
#include "platform/platform.h"

#include <QApplication>

namespace quorvel {

int startProgram(int& argc, char** argv, const std::filesystem::path& programDir,
                 const std::function<void(MainWindow&)>& beforeShow)
{
    QApplication app(argc, argv);
    Platform platform = desktopPlatform(
        programDir.empty() ? std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) : programDir);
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
    // opening a device beside the window's start-up slows both. Start-up's messages come after
    // that, over the window, as each waits for its OK.
    afterFirstFrame(window, [&platform, &window] {
        platform.audio->startOpening();
        window.firstFrameShown();
    });
    window.show();
}

} // namespace quorvel
