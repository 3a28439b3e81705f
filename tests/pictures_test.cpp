#include "app/mainwindow.h"
#include "platform/imagecontrol.h"
#include "platform/svgpicture.h"
#include "support/rig.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quorvel {
namespace {

// The window's own colour, under every picture.
const QColor kBackdrop(64, 0, 0);

QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackdrop);
    return image;
}

// The picture's SVG drawn straight onto the backdrop at its own size, clipped to the control.
QImage drawnDirectly(const QString& picture, QSize size)
{
    QImage image = backdrop(size);
    QSvgRenderer svg(picture);
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(svg.defaultSize())));
    return image;
}

QImage drawnBy(ImageControl& control)
{
    QImage image = backdrop(control.size());
    control.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Pixels of two images of one size more than `tolerance` apart in some channel. A picture
// rendered beforehand and then laid on the backdrop rounds its half-covered edge pixels a shade
// differently from one drawn straight onto it.
int pixelsApart(const QImage& a, const QImage& b, int tolerance = 4)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            apart += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))})
                     > tolerance;
        }
    return apart;
}

TEST(PictureControls, EveryPictureOfTheWindowLooksAsDrawnDirectly)
{
    test::Rig rig;
    int pictures = 0;
    for (ImageControl* control : rig.window().findChildren<ImageControl*>()) {
        if (control->picture().isEmpty())
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        ++pictures;
        const QImage direct = drawnDirectly(control->picture(), control->size());
        ASSERT_NE(direct, backdrop(control->size())) << "the picture draws nothing";
        EXPECT_EQ(pixelsApart(drawnBy(*control), direct), 0);
        // Drawn again, from what was rendered once.
        EXPECT_EQ(pixelsApart(drawnBy(*control), direct), 0);
    }
    EXPECT_GT(pictures, 0);
}

// Start-up draws no picture: the build draws each beforehand at its control's size, so a change
// of a picture's size shows here rather than as a slower start.
TEST(PictureControls, EveryPictureIsDrawnBeforehandAtItsControlsSize)
{
    test::Rig rig;
    const QList<ImageControl*> controls = rig.window().findChildren<ImageControl*>();
    ASSERT_NE(rig.window().findChild<ImageControl*>("picture1"), nullptr);
    for (ImageControl* control : controls) {
        if (control->picture().isEmpty())
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        const QString baked = bakedPictureName(control->picture(), control->size());
        const QImage image = loadBakedPicture(baked, control->size());
        ASSERT_FALSE(image.isNull()) << baked.toStdString() << " is not built";
        EXPECT_EQ(image, renderPicture(control->picture(), control->size(), 1));
        // One of another size is not taken for it.
        EXPECT_TRUE(loadBakedPicture(baked, control->size() + QSize(1, 0)).isNull());
    }
}

TEST(PictureControls, ShowANewPictureAtOnceAndNothingWithoutOne)
{
    QWidget parent;
    ImageControl control(&parent, "control", 0, 0, 900, 900, QStringLiteral(":/images/strum.svg"));
    const QSize size = control.size();
    const QImage strum = drawnDirectly(":/images/strum.svg", size);
    const QImage save = drawnDirectly(":/images/save.svg", size);
    ASSERT_GT(pixelsApart(strum, save), 100);
    EXPECT_EQ(pixelsApart(drawnBy(control), strum), 0);

    control.setPicture(QStringLiteral(":/images/save.svg"));
    EXPECT_EQ(pixelsApart(drawnBy(control), save), 0);

    for (const char* none : {"", ":/images/missing.svg"}) {
        SCOPED_TRACE(none);
        control.setPicture(QString::fromUtf8(none));
        EXPECT_EQ(drawnBy(control), backdrop(size));
    }
    control.setPicture(QStringLiteral(":/images/strum.svg"));
    EXPECT_EQ(pixelsApart(drawnBy(control), strum), 0);
}

} // namespace
} // namespace quorvel
