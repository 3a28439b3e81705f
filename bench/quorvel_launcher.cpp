// The program's own start-up, timed to its first painted frame.
#include "app/mainwindow.h"
#include "app/program.h"
#include "firstpaint.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return quorvel::runProgram(app, QUORVEL_BENCH_PROGRAM_DIR,
                               [](quorvel::MainWindow& window) { quorvel::bench::reportFirstFrame(window); });
}
