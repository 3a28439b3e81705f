#pragma once
#include <filesystem>
#include <functional>

namespace quorvel {

class MainWindow;
class ProgramFolder;
struct Platform;

// The program's whole start-up and run: the program folder (`programDir`, or the executable's
// folder when empty), held open for the run (see ProgramFolder); the application, the desktop
// platform over that folder, the window, its load handler, show, then the event loop until the
// window closes. `beforeShow` sees the loaded window just
// before it is shown (the benchmark times the first frame through it); the program itself passes
// nothing.
int startProgram(int& argc, char** argv, const std::filesystem::path& programDir = {},
                 const std::function<void(MainWindow&)>& beforeShow = {});

// Says over the window, once it is on screen, that the program's own folder was not found.
void tellProgramFolder(MainWindow& window, const ProgramFolder& folder);

// Shows the loaded window; its sound device begins to open once the window's first frame is on
// screen.
void showWindow(MainWindow& window, Platform& platform);

} // namespace quorvel
