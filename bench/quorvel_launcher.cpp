// The program's own start-up, timed to its first painted frame.
#include "app/mainwindow.h"
#include "app/program.h"
#include "firstpaint.h"
#include "support/rig.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::unique_ptr<quorvel::bench::FirstPaint> hook;
    return quorvel::runProgram(app, quorvel::test::builtProgramDir(), [&](quorvel::MainWindow& window) {
        hook = std::make_unique<quorvel::bench::FirstPaint>(window);
    });
}
