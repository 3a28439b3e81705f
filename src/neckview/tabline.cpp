/*
 * Draws each string's TAB text in its own column of a label instead of as flowing text. showTexts
 * keeps the texts without blanks, sets the joined line as the label's text and sets the tooltip
 * when a text has to be cut. paintEvent asks fitted for each column's font and text: the label's
 * font shrinks in quarter points down to kSmallestPoints, and a text still too wide is elided at
 * the right. Every column has the same width, the narrowest letter spacing less a gap.
 */
#include "neckview/tabline.h"

#include "neckview/necklayout.h"
#include "platform/twips.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace quorvel {

namespace {

constexpr qreal kSmallestPoints = 5.5;
constexpr double kColumnGap = 2; // pixels kept free between two columns

// The narrowest space between the middles of two neighbouring letters, in pixels.
double columnPitch()
{
    // The middles differ just as the letter lefts do: 300, 300, 285, 315 and 300 twips, so the
    // pitch is 285 twips.
    int pitch = neck::tabColumnMiddle(2) - neck::tabColumnMiddle(1);
    for (int s = 2; s < kStrings; ++s)
        pitch = std::min(pitch, neck::tabColumnMiddle(s + 1) - neck::tabColumnMiddle(s));
    return double(pitch) / kTwipsPerPixel;
}

} // namespace

TabLineLabel::TabLineLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TabLineLabel::showTexts(const PerString<std::string>& tabfret)
{
    bool cut = false;
    for (int s = 1; s <= kStrings; ++s) {
        std::string text = tabfret[s];
        std::erase(text, ' ');
        texts_[s] = QString::fromStdString(text);
        // A text counts as cut only when fitted elides it, that is when even 5.5 points is too
        // wide; shrinking alone leaves the tooltip empty.
        cut = cut || fitted(s).second != texts_[s];
    }
    setText(QString::fromStdString(neck::tabLine(tabfret)));
    // A hand-edited text too long for its column is cut short: the tooltip still says all of it.
    setToolTip(cut ? text() : QString());
    update();
}

QRectF TabLineLabel::column(int s) const
{
    const double middle = double(neck::tabColumnMiddle(s)) / kTwipsPerPixel;
    // The gap keeps neighbouring columns from touching, so two wide texts never run into each
    // other.
    const double width = columnPitch() - kColumnGap;
    return QRectF(middle - width / 2, 0, width, height());
}

std::pair<QFont, QString> TabLineLabel::fitted(int s) const
{
    const double width = column(s).width();
    QFont font = this->font();
    // The font drops a quarter point at a time; from 8.25 points it reaches the 5.5-point floor
    // after 11 steps.
    while (font.pointSizeF() > kSmallestPoints && QFontMetricsF(font, this).horizontalAdvance(texts_[s]) > width)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    const QFontMetricsF metrics(font, this);
    if (metrics.horizontalAdvance(texts_[s]) <= width)
        return {font, texts_[s]};
    return {font, metrics.elidedText(texts_[s], Qt::ElideRight, width)};
}

void TabLineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (int s = 1; s <= kStrings; ++s) {
        const auto [font, shown] = fitted(s);
        p.setFont(font);
        p.drawText(column(s), Qt::AlignCenter, shown);
    }
}

} // namespace quorvel
