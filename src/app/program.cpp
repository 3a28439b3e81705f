#include "app/program.h"

#include "app/mainwindow.h"
#include "platform/firstframe.h"
#include "platform/platform.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <thread>

namespace quorvel {

int startProgram(int& argc, char** argv, const std::filesystem::path& programDir,
                 const std::function<void(MainWindow&)>& beforeShow)
{
    // Qt reads the font configuration at the first text it measures, halfway through building
    // the window; read beside the application's own start, it is ready by then.
    std::thread fonts([] { FcInit(); });
    int result = 0;
    {
        QApplication app(argc, argv);
        Platform platform = desktopPlatform(
            programDir.empty() ? std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) : programDir);
        MainWindow window(platform);
        window.load();
        if (beforeShow)
            beforeShow(window);
        showWindow(window, platform);
        result = app.exec();
    }
    fonts.join();
    return result;
}

void showWindow(MainWindow& window, Platform& platform)
{
    // The sound device opens once the window is on screen: loading the mixer's libraries and
    // opening a device beside the window's start-up slows both.
    afterFirstFrame(window, [&platform] { platform.audio->startOpening(); });
    window.show();
}

} // namespace quorvel
