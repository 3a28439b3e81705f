#include "app/program.h"

#include "app/mainwindow.h"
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
    window.show();
    return app.exec();
}

} // namespace quorvel
