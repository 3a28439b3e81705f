#pragma once
#include <filesystem>
#include <functional>

namespace quorvel {

class MainWindow;
struct Platform;

// The program's whole start-up and run: the application, the desktop platform over the program
// folder (`programDir`, or the executable's folder when empty), the window, its load handler,
// show, then the event loop until the window closes. `beforeShow` sees the loaded window just
// before it is shown (the benchmark times the first frame through it); the program itself passes
// nothing.
int startProgram(int& argc, char** argv, const std::filesystem::path& programDir = {},
                 const std::function<void(MainWindow&)>& beforeShow = {});

// The folder of the running program as the file system names it: its bytes, which need not be
// UTF-8. Empty when the system cannot say.
std::filesystem::path programFolder();

// Shows the loaded window; its sound device begins to open once the window's first frame is on
// screen.
void showWindow(MainWindow& window, Platform& platform);

} // namespace quorvel
