#include "app/program.h"

#include "app/mainwindow.h"
#include "platform/firstframe.h"
#include "platform/displaychoice.h"
#include "platform/platform.h"
#include "platform/programfolder.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

int startProgram(int& argc, char** argv, const std::filesystem::path& programDir,
                 const std::function<void(MainWindow&)>& beforeShow)
{
    // Qt ends the process with a core dump and lines of its own where it finds no display.
    DisplayEnvironment environment = displayEnvironment(argc, argv);
    const DisplayChoice display = chooseDisplay(environment);
    if (!display.failure.empty()) {
        std::fprintf(stderr, "quorvel: %s\n", display.failure.c_str());
        return 1;
    }
    std::vector<std::string> arguments;
    std::vector<char*> withDisplay = withPlatform(argc, argv, display, arguments);
    int count = static_cast<int>(withDisplay.size()) - 1;
    // Found first, from the working folder the program was started in, and held for the whole run.
    const ProgramFolder folder = programDir.empty() ? ProgramFolder::ofRunningProgram() : ProgramFolder::at(programDir);
    QApplication app(count, withDisplay.data());
    environment.xProbe.reset();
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
