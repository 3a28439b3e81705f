#pragma once
#include <QRect>
#include <cmath>

class QWidget;

namespace quorvel {

// Layout positions are kept in twips, 15 to the pixel on screen.
constexpr int kTwipsPerPixel = 15;

inline int twipsToPixels(int twips)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

void placeTwips(QWidget* widget, int left, int top, int width, int height);

} // namespace quorvel
