// The floor for start-up: a bare Qt window of the program's size with one label.
#include "app/mainwindow.h"
#include "firstframereport.h"
#include "platform/twips.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(quorvel::twipsToPixels(quorvel::MainWindow::kClientWidth),
                        quorvel::twipsToPixels(quorvel::MainWindow::kClientHeight));
    QLabel label(QStringLiteral("Guitar chords"), &window);
    quorvel::bench::reportFirstFrame(window);
    window.show();
    return app.exec();
}
