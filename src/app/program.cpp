#include "app/program.h"

#include "app/mainwindow.h"
#include "platform/firstframe.h"
#include "platform/platform.h"
#include "platform/programfolder.h"

#include <QApplication>

namespace quorvel {

int startProgram(int& argc, char** argv, const std::filesystem::path& programDir,
                 const std::function<void(MainWindow&)>& beforeShow)
{
    // Found first, from the working folder the program was started in, and held for the whole run.
    const ProgramFolder folder = programDir.empty() ? ProgramFolder::ofRunningProgram() : ProgramFolder::at(programDir);
    QApplication app(argc, argv);
    Platform platform = desktopPlatform(folder.path());
    MainWindow window(platform);
    if (const auto atoms = WindowSystemCloseFilter::serverAtoms())
        window.watchWindowSystemClose(*atoms);
    tellProgramFolder(window, folder);
    window.load();
    if (beforeShow)
        beforeShow(window);
    showWindow(window, platform);
    return app.exec();
}

void tellProgramFolder(MainWindow& window, const ProgramFolder& folder)
{
    if (!folder.found())
        window.tellOnScreen(QString::fromStdString(
            folder.failure() + ". No sound set, chart backdrop or saved chord is read, and no chord can be saved."));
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
