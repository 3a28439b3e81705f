// Draws a picture beforehand at a control's size, so that the program only decodes it at start-up:
// picturebake PICTURE.svg WIDTH HEIGHT OUT.png
#include "platform/svgpicture.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Text in a picture needs the font database, which needs a platform; no screen is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: picturebake PICTURE.svg WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    bool wideOk = false, highOk = false;
    const QSize size(QString(argv[2]).toInt(&wideOk), QString(argv[3]).toInt(&highOk));
    const QImage image = quorvel::renderPicture(QString::fromLocal8Bit(argv[1]), size, 1);
    if (!wideOk || !highOk || image.isNull()) {
        std::fprintf(stderr, "picturebake: cannot draw %s at %sx%s\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[4]), "PNG")) {
        std::fprintf(stderr, "picturebake: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
