#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace quorvel {
namespace {

// What must lie under a picture's top-left corner: the window's backdrop covers what is behind
// it, while markers and plectrums sit on the neck or a panel and must let it show through.
enum class Corner { Opaque, Transparent, Any };

struct Picture {
    const char* file;
    int width;
    int height;
    Corner corner;
    friend void PrintTo(const Picture& p, std::ostream* os) { *os << p.file; }
};

// Each image control is exactly as large as its picture, so the sizes are those of the layout.
const Picture kPictures[] = {
    {":/images/neck.svg", 800, 572, Corner::Opaque},
    {":/images/dot.svg", 18, 18, Corner::Transparent},
    {":/images/open.svg", 20, 20, Corner::Transparent},
    {":/images/mute.svg", 20, 20, Corner::Transparent},
    {":/images/strum.svg", 60, 60, Corner::Transparent},
    {":/images/save.svg", 60, 60, Corner::Transparent},
    {":/images/fromtab.svg", 141, 16, Corner::Opaque},
    {":/images/getmore.svg", 134, 28, Corner::Any},
    {":/images/chordchart.svg", 94, 22, Corner::Any},
    {":/images/addtoprog.svg", 60, 60, Corner::Transparent},
    {":/images/progressions.svg", 134, 20, Corner::Any},
    {":/images/play.svg", 60, 60, Corner::Transparent},
    {":/images/stop.svg", 60, 60, Corner::Transparent},
    {":/images/image1.svg", 83, 21, Corner::Any},
    {":/images/red.svg", 231, 237, Corner::Any},
    {":/images/icon.svg", 64, 64, Corner::Any},
    {QUORVEL_TEST_ASSETS "/chart.svg", 175, 276, Corner::Opaque},
    {QUORVEL_TEST_PROGRAM_DIR "/chart.svg", 175, 276, Corner::Opaque},
};

class Artwork : public ::testing::TestWithParam<Picture> {};

TEST_P(Artwork, LoadsAtItsLayoutSize)
{
    const Picture& p = GetParam();
    QSvgRenderer renderer{QString::fromUtf8(p.file)};
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(p.width, p.height));
    // A view box of another size would scale the drawing away from the controls laid over it.
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, p.width, p.height));

    if (p.corner == Corner::Any)
        return;
    QImage image(p.width, p.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, p.width, p.height));
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), p.corner == Corner::Opaque ? 255 : 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Artwork, ::testing::ValuesIn(kPictures));

} // namespace
} // namespace quorvel
