// Draws pictures beforehand at their controls' sizes, so that the program only decodes them at
// start-up: picturebake OUT_DIR PICTURE.svg WIDTH HEIGHT [PICTURE.svg WIDTH HEIGHT ...]
// Each lands in OUT_DIR under the name the program looks for.
#include "platform/svgpicture.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Text in a picture needs the font database, which needs a platform; no screen is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: picturebake OUT_DIR PICTURE.svg WIDTH HEIGHT [PICTURE.svg WIDTH HEIGHT ...]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; i += 3) {
        const QString picture = QString::fromLocal8Bit(argv[i]);
        bool wideOk = false, highOk = false;
        const QSize size(QString(argv[i + 1]).toInt(&wideOk), QString(argv[i + 2]).toInt(&highOk));
        const QImage image = quorvel::renderPicture(picture, size, 1);
        if (!wideOk || !highOk || image.isNull()) {
            std::fprintf(stderr, "picturebake: cannot draw %s at %sx%s\n", argv[i], argv[i + 1], argv[i + 2]);
            return 1;
        }
        const QString file = out.filePath(QFileInfo(quorvel::bakedPictureName(picture, size)).fileName());
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "picturebake: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
