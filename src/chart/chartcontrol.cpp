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
constexpr int kMarkRow = 56;   // centre of the open rings and X marks
constexpr int kGridTop = 72;
constexpr int kGridLeft = 34;
constexpr int kGridRight = 22; // margin on the right
constexpr int kFretHeight = 44;
constexpr int kHeightBelowGrid = 24; // where the frets beyond the window are written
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
    log_.emplace_back(kMovieEntry, file.native());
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
}

bool ChartControl::hasBackdrop() const
{
    return backdrop_;
}

void ChartControl::setVariable(const std::string& name, const std::string& value)
{
    log_.emplace_back(name, value);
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
}

std::string ChartControl::getVariable(const std::string& name) const
{
    const std::string key = name == "_root.chordname" ? "chordname" : name;
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void ChartControl::setNeckReader(std::function<chart::Fingering()> reader)
{
    neckReader_ = std::move(reader);
}

void ChartControl::setTitle(const std::string& title)
{
    title_ = title;
    update();
}

void ChartControl::setNamedChord(const std::optional<chart::ChordMarks>& chord)
{
    namedChord_ = chord;
    update();
}

std::string ChartControl::shownTitle() const
{
    return titleOver(drawnFingering());
}

std::string ChartControl::titleOver(const chart::Fingering& drawn) const
{
    if (!namedChord_ || !chart::shows(drawn, *namedChord_))
        return {};
    return title_.value_or(getVariable("chordname"));
}

chart::Fingering ChartControl::drawnFingering() const
{
    return neckReader_ ? neckReader_() : chart::codeFingering(codes_);
}

int ChartControl::windowStart() const
{
    return windowStartOf(drawnFingering());
}

// A lookup puts on the neck just what its chart update said, and keeps the update's window.
int ChartControl::windowStartOf(const chart::Fingering& drawn) const
{
    if (drawn != chart::codeFingering(codes_))
        return chart::neckWindowStart(drawn);
    return chart::windowStart(windowLowest_);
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
    const int start = windowStartOf(fingering);

    // The chord's name, made smaller until it fits.
    const QString name = QString::fromStdString(titleOver(fingering));
    QFont nameFont = bookAntiqua(14.25, true);
    const QRect nameRect(4, 4, width() - 8, kNameHeight - 8);
    while (nameFont.pointSizeF() > 6 && QFontMetrics(nameFont).horizontalAdvance(name) > nameRect.width())
        nameFont.setPointSizeF(nameFont.pointSizeF() - 0.5);
    p.setFont(nameFont);
    p.setPen(backdrop_ ? kNameOnBand : QColor(Qt::black));
    p.drawText(nameRect, Qt::AlignCenter, name);

    const int gridRight = width() - kGridRight;
    const double step = double(gridRight - kGridLeft) / (kStrings - 1);
    const int gridBottom = kGridTop + kWindowFrets * kFretHeight;
    auto stringX = [&](int s) { return kGridLeft + step * (s - 1); };

    // Frets and strings.
    p.setPen(QPen(Qt::black, 1.5));
    for (int f = 0; f <= kWindowFrets; ++f)
        p.drawLine(QPointF(kGridLeft, kGridTop + f * kFretHeight), QPointF(gridRight, kGridTop + f * kFretHeight));
    for (int s = 1; s <= kStrings; ++s)
        p.drawLine(QPointF(stringX(s), kGridTop), QPointF(stringX(s), gridBottom));

    const QFont numberFont = verdana(8.25, true);
    if (start == 1) {
        p.fillRect(QRectF(kGridLeft - 1, kGridTop - 5, gridRight - kGridLeft + 2, 6), Qt::black);
    } else {
        p.setFont(numberFont);
        p.drawText(QRectF(0, kGridTop, kGridLeft - 8, kFretHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(start));
    }

    const double radius = step * 0.36;
    for (int s = 1; s <= kStrings; ++s) {
        const chart::StringMarks& m = fingering[s];
        const double x = stringX(s);
        if (m.muted) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(QPointF(x - 5, kMarkRow - 5), QPointF(x + 5, kMarkRow + 5));
            p.drawLine(QPointF(x - 5, kMarkRow + 5), QPointF(x + 5, kMarkRow - 5));
        }
        if (m.open) {
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, kMarkRow), 5.5, 5.5);
        }
        const int row = m.fret - start; // 0 for the window's first fret
        if (m.fret > 0 && row >= 0 && row < kWindowFrets) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(x, kGridTop + (row + 0.5) * kFretHeight), radius, radius);
        } else if (m.fret > 0) {
            // A fingering wider than the window: the string's fret is written under it, so that
            // no fretted string looks untouched.
            p.setPen(Qt::black);
            p.setFont(numberFont);
            p.drawText(QRectF(x - step / 2, gridBottom + 2, step, kHeightBelowGrid), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(m.fret));
        }
    }
}

} // namespace quorvel
