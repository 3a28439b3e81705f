#include "chart/chartcontrol.h"

#include "chart/chartcodes.h"
#include "platform/fonts.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace quorvel {

namespace {

using chart::kMutedCode;
using chart::kWindowFrets;
constexpr int kHighestCode = chart::kHighestChartFret + chart::kOpenCode;

// Chart geometry in pixels, for the 175 by 276 control.
constexpr int kNameHeight = 40;
constexpr double kMarkRow = 56; // centre of the open rings and X marks
constexpr double kRingRadius = 5.5;
constexpr double kCrossHalf = 5;
constexpr double kGridTop = 72;
constexpr double kGridLeft = 40;  // room on the left for the window's first fret
constexpr double kGridRight = 20; // margin on the right
constexpr double kFretHeight = 44;
constexpr double kDotShare = 0.36; // of the space between strings
constexpr double kTextMargin = 6;  // inside the backdrop's frame
constexpr double kLabelGap = 4;    // between a number and the dot beside it
constexpr double kBelowGridGap = 3;
constexpr double kNumberSpacing = 3; // between two numbers under the grid
constexpr qreal kNumberPoints = 8.25;
constexpr qreal kSmallestPoints = 5;
// The name stands on the backdrop's dark band in the paper's colour; on the plain white
// background, without a backdrop, in black.
const QColor kNameOnBand(0xfd, 0xf9, 0xee);

std::optional<int> parseNumber(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// White with the backdrop, which is shown at its own size, never stretched.
QImage drawBackground(const QByteArray& backdrop, QSize pixels, qreal scale)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(pixels) / scale), Qt::white);
    if (!backdrop.isEmpty()) {
        QSvgRenderer svg(backdrop);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(svg.defaultSize())));
    }
    return image;
}

// A number in the chart's font, made smaller until it is no wider than `width`.
ChartText numberText(const QWidget& on, int number, double width)
{
    ChartText t{QString::number(number), verdana(kNumberPoints, true), {}, {}};
    for (;;) {
        t.ink = QFontMetricsF(t.font, &on).tightBoundingRect(t.text);
        if (t.ink.width() <= width || t.font.pointSizeF() <= kSmallestPoints)
            return t;
        t.font.setPointSizeF(t.font.pointSizeF() - 0.25);
    }
}

// Puts a text's ink with its right edge (AlignRight) or its middle at `x`, and its middle (or its
// top, AlignTop) at `y`.
void placeInk(ChartText& t, double x, double y, Qt::Alignment align)
{
    const double left = align & Qt::AlignRight ? x - t.ink.width() : x - t.ink.width() / 2;
    const double top = align & Qt::AlignTop ? y : y - t.ink.height() / 2;
    t.baseline = QPointF(left - t.ink.left(), top - t.ink.top());
    t.ink.moveTopLeft(QPointF(left, top));
}

} // namespace

ChartControl::ChartControl(QWidget* parent) : QWidget(parent)
{
    setObjectName("flash");
}

void ChartControl::setMovie(const QString& path)
{
    setMovie(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

void ChartControl::setMovie(const std::filesystem::path& file)
{
    movie_ = QFile::decodeName(QByteArray::fromStdString(file.native()));
    // Read here, not through a QString, which would lose a name that is not UTF-8; only a regular
    // file, as a FIFO would block.
    std::error_code ec;
    svg_.clear();
    if (std::filesystem::is_regular_file(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        svg_ = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    backdrop_ = !svg_.isEmpty() && QSvgRenderer(svg_).isValid();
    background_ = QImage();
    preparing_ = {};
    prepareBackground();
    update();
    emit movieSet(file);
}

bool ChartControl::hasBackdrop() const
{
    return backdrop_;
}

void ChartControl::setVariable(const std::string& name, const std::string& value)
{
    values_[name] = value;
    if (name == "chordname")
        title_.reset();
    // A lookup announces itself with `lowest` "20" and sends no chart update for a saved chord.
    // Only a chart update follows its `lowest` with the fret numbers, so the window moves when
    // those arrive.
    if (name == "fret2num")
        windowLowest_ = number("lowest", windowLowest_);
    for (int s = 1; s <= kStrings; ++s) {
        if (name != chart::kStringVariables[static_cast<size_t>(s - 1)])
            continue;
        // Values that are no chart code (the neck's "99") leave the string's mark as it was.
        const auto code = parseNumber(value);
        if (code && *code >= kMutedCode && *code <= kHighestCode)
            codes_[s] = *code;
    }
    update();
    emit variableSet(name, value);
}

std::string ChartControl::getVariable(const std::string& name) const
{
    const std::string key = name == "_root.chordname" ? "chordname" : name;
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void ChartControl::setFingeringReader(std::function<chart::Fingering()> reader)
{
    fingeringReader_ = std::move(reader);
    update();
}

void ChartControl::setTitle(const std::string& title)
{
    title_ = title;
    update();
}

void ChartControl::setNamedChord(const std::optional<chart::Fingering>& chord)
{
    titleFollowsDrawing_ = false;
    namedChord_ = chord;
    update();
}

std::string ChartControl::shownTitle() const
{
    return titleOver(drawnFingering());
}

std::string ChartControl::titleOver(const chart::Fingering& drawn) const
{
    // A chord the chart cannot draw whole is not named over what it draws in its place.
    if (!titleFollowsDrawing_ && (!namedChord_ || !chart::complete(*namedChord_) || drawn != *namedChord_))
        return {};
    return title_.value_or(getVariable("chordname"));
}

chart::Fingering ChartControl::drawnFingering() const
{
    return fingeringReader_ ? fingeringReader_() : chart::codeFingering(codes_);
}

int ChartControl::windowStart() const
{
    return windowStartOf(drawnFingering());
}

// A lookup's TAB line holds just what its chart update said, and keeps the update's window.
int ChartControl::windowStartOf(const chart::Fingering& drawn) const
{
    if (drawn != chart::codeFingering(codes_))
        return chart::fingeringWindowStart(drawn);
    return chart::windowStart(windowLowest_);
}

ChartLayout ChartControl::layout() const
{
    return layoutOf(drawnFingering());
}

ChartLayout ChartControl::layoutOf(const chart::Fingering& drawn) const
{
    ChartLayout l;
    l.windowStart = windowStartOf(drawn);
    l.grid = QRectF(QPointF(kGridLeft, kGridTop), QPointF(width() - kGridRight, kGridTop + kWindowFrets * kFretHeight));
    const double step = l.grid.width() / (kStrings - 1);
    const double radius = step * kDotShare;
    const auto stringX = [&](int s) { return l.grid.left() + step * (s - 1); };

    if (l.windowStart > 1) {
        // Beside the first row, clear of string 1's dot there; two digits fit at any fret.
        const double right = stringX(1) - radius - kLabelGap;
        ChartText number = numberText(*this, l.windowStart, right - kTextMargin);
        placeInk(number, right, l.grid.top() + kFretHeight / 2, Qt::AlignRight);
        l.startNumber = number;
    }
    for (int s = 1; s <= kStrings; ++s) {
        const chart::StringMarks& m = drawn[s];
        const double x = stringX(s);
        if (m.muted)
            l.crosses.emplace_back(x - kCrossHalf, kMarkRow - kCrossHalf, 2 * kCrossHalf, 2 * kCrossHalf);
        if (m.open)
            l.rings.emplace_back(x - kRingRadius, kMarkRow - kRingRadius, 2 * kRingRadius, 2 * kRingRadius);
        const int row = m.fret - l.windowStart; // 0 for the window's first fret
        if (m.fret > 0 && row >= 0 && row < kWindowFrets) {
            const double y = l.grid.top() + (row + 0.5) * kFretHeight;
            l.dots.emplace_back(x - radius, y - radius, 2 * radius, 2 * radius);
        } else if (m.fret > 0) {
            // A fingering wider than the window: the string's fret is written under it, so that
            // no fretted string looks untouched; each within its own string's share of the width.
            ChartText number = numberText(*this, m.fret, step - kNumberSpacing);
            placeInk(number, x, l.grid.bottom() + kBelowGridGap, Qt::AlignHCenter | Qt::AlignTop);
            l.fretNumbers.push_back(number);
        }
    }
    return l;
}

int ChartControl::number(const std::string& name, int fallback) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return fallback;
    return parseNumber(it->second).value_or(fallback);
}

// Drawn once per size: the backdrop's SVG takes far longer to render than the chord to draw.
const QImage& ChartControl::background()
{
    const auto [pixels, scale] = backgroundSize();
    if (preparing_.valid() && preparingPixels_ == pixels && preparingScale_ == scale) {
        background_ = preparing_.get();
        preparing_ = {};
    }
    // Asked for before it could be prepared: drawn here.
    if (background_.size() != pixels || background_.devicePixelRatio() != scale)
        background_ = drawBackground(backdrop_ ? svg_ : QByteArray(), pixels, scale);
    return background_;
}

void ChartControl::prepareBackground()
{
    const auto [pixels, scale] = backgroundSize();
    if (preparing_.valid() ? preparingPixels_ == pixels && preparingScale_ == scale
                           : background_.size() == pixels && background_.devicePixelRatio() == scale)
        return;
    background_ = QImage();
    preparing_ = std::async(std::launch::async, drawBackground, backdrop_ ? svg_ : QByteArray(), pixels, scale).share();
    preparingPixels_ = pixels;
    preparingScale_ = scale;
}

std::pair<QSize, qreal> ChartControl::backgroundSize() const
{
    const qreal scale = devicePixelRatioF();
    return {(QSizeF(size()) * scale).toSize(), scale};
}

void ChartControl::resizeEvent(QResizeEvent*)
{
    prepareBackground();
}

void ChartControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QPointF(0, 0), background());

    const chart::Fingering fingering = drawnFingering();
    const ChartLayout l = layoutOf(fingering);

    // The chord's name, made smaller until it fits.
    const QString name = QString::fromStdString(titleOver(fingering));
    QFont nameFont = bookAntiqua(14.25, true);
    const QRect nameRect(4, 4, width() - 8, kNameHeight - 8);
    while (nameFont.pointSizeF() > 6 && QFontMetrics(nameFont).horizontalAdvance(name) > nameRect.width())
        nameFont.setPointSizeF(nameFont.pointSizeF() - 0.5);
    p.setFont(nameFont);
    p.setPen(backdrop_ ? kNameOnBand : QColor(Qt::black));
    p.drawText(nameRect, Qt::AlignCenter, name);

    // Frets and strings.
    const double step = l.grid.width() / (kStrings - 1);
    p.setPen(QPen(Qt::black, 1.5));
    for (int f = 0; f <= kWindowFrets; ++f) {
        const double y = l.grid.top() + f * kFretHeight;
        p.drawLine(QPointF(l.grid.left(), y), QPointF(l.grid.right(), y));
    }
    for (int s = 1; s <= kStrings; ++s) {
        const double x = l.grid.left() + step * (s - 1);
        p.drawLine(QPointF(x, l.grid.top()), QPointF(x, l.grid.bottom()));
    }
    if (l.windowStart == 1)
        p.fillRect(QRectF(l.grid.left() - 1, l.grid.top() - 5, l.grid.width() + 2, 6), Qt::black);

    p.setPen(Qt::black);
    const auto write = [&p](const ChartText& t) {
        p.setFont(t.font);
        p.drawText(t.baseline, t.text);
    };
    if (l.startNumber)
        write(*l.startNumber);
    for (const ChartText& t : l.fretNumbers)
        write(t);
    p.setPen(QPen(Qt::black, 2));
    for (const QRectF& x : l.crosses) {
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.bottomLeft(), x.topRight());
    }
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::NoBrush);
    for (const QRectF& ring : l.rings)
        p.drawEllipse(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF& dot : l.dots)
        p.drawEllipse(dot);
}

} // namespace quorvel
