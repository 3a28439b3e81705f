/*
 * Draws an SVG resource into a premultiplied ARGB image scaled for the screen. A large image is
 * split into horizontal bands that threads draw at once, and the bands are then copied back row by
 * row. It also names and decodes the PNG versions made beforehand.
 */
#include "platform/svgpicture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

// Rows [top, top + height) of the picture.
QImage renderRows(const QString& resource, QSize size, qreal scale, int top, int height)
{
    QSvgRenderer svg(resource);
    // Each band gets a fresh renderer and image, so the threads share nothing; translating up by
    // `top` lands rows top to top + height at row 0.
    QImage rows(static_cast<int>(std::lround(size.width() * scale)), height, QImage::Format_ARGB32_Premultiplied);
    rows.fill(Qt::transparent);
    QPainter painter(&rows);
    painter.translate(0, -top);
    painter.scale(scale, scale);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(svg.defaultSize())));
    return rows;
}

} // namespace

// Each band of a large picture is drawn on a thread of its own.
QImage renderPicture(const QString& resource, QSize size, qreal scale)
{
    constexpr int kBandPixels = 100000;
    if (size.isEmpty() || !QSvgRenderer(resource).isValid())
        return {};
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // One band per 100000 pixels, at most one per hardware thread. For example, 801x573 at scale 2
    // is 1602x1146, or 1835892 pixels, which gives 18 bands, cut to 8 on eight threads.
    const int bands = std::clamp(static_cast<int>(image.sizeInBytes() / 4 / kBandPixels), 1,
                                 std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    if (bands == 1) {
        image = renderRows(resource, size, scale, 0, image.height());
        image.setDevicePixelRatio(scale);
        return image;
    }
    // Rounded up so that the bands cover every row: 1146 rows in 8 bands are 144 rows each, and
    // the last band has 138.
    const int bandHeight = (image.height() + bands - 1) / bands;
    std::vector<std::future<QImage>> parts;
    for (int top = 0; top < image.height(); top += bandHeight) {
        const int height = std::min(bandHeight, image.height() - top);
        parts.push_back(std::async(std::launch::async, renderRows, resource, size, scale, top, height));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const QImage rows = parts[i].get();
        // Futures are collected in launch order, so band i lands at row i times bandHeight, where
        // its top was.
        for (int y = 0; y < rows.height(); ++y)
            std::memcpy(image.scanLine(static_cast<int>(i) * bandHeight + y), rows.constScanLine(y),
                        static_cast<size_t>(rows.bytesPerLine()));
    }
    image.setDevicePixelRatio(scale);
    return image;
}

QString bakedPictureName(const QString& resource, QSize size)
{
    return QStringLiteral(":/baked/%1-%2x%3.png").arg(QFileInfo(resource).completeBaseName()).arg(size.width()).arg(size.height());
}

QImage loadBakedPicture(const QString& name, QSize size)
{
    // Qt's own decoder, asked outright: left to find a reader itself, Qt loads every image plugin
    // to ask each whether it knows the format.
    QImageReader reader(name, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    // A failed read or a wrong size gives a null image; the conversion matches renderPicture's
    // format.
    if (image.size() != size)
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace quorvel
