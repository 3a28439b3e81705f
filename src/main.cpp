#include "app/mainwindow.h"
#include "platform/platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    quorvel::Platform platform = quorvel::desktopPlatform(QCoreApplication::applicationDirPath().toStdString());
    quorvel::MainWindow window(platform);
    window.load();
    window.show();
    return app.exec();
}
