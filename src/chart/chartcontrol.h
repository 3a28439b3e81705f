#pragma once
#include "chart/chartfingering.h"
#include "platform/perstring.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// A text the chart writes: where its baseline starts, and the box its ink fills.
struct ChartText {
    QString text;
    QFont font;
    QPointF baseline;
    QRectF ink;
};

// Where the chart draws its parts, in the control's pixels.
struct ChartLayout {
    int windowStart = 1;
    QRectF grid;
    std::optional<ChartText> startNumber; // the window's first fret, beside its row
    std::vector<QRectF> dots;
    std::vector<QRectF> rings;             // open strings, above the grid
    std::vector<QRectF> crosses;           // muted strings, above the grid
    std::vector<ChartText> fretNumbers;    // frets of dots beyond the window, under the grid
};

// The chord chart: takes named text variables at any time (also before a backdrop is set) and
// draws the chord they describe: the name on top, a window of four frets, a dot per fretted
// string, a ring over an open one and an X over a muted one. Given a fingering to read, it draws
// that one instead of its string codes.
class ChartControl : public QWidget {
    Q_OBJECT
public:
    explicit ChartControl(QWidget* parent);

    // Takes the backdrop from an SVG file; without a readable file the chart draws on white. The
    // file is named by its bytes, which need not be UTF-8.
    void setMovie(const std::filesystem::path& file);
    void setMovie(const QString& path);
    QString movie() const { return movie_; }
    bool hasBackdrop() const;
    void setVariable(const std::string& name, const std::string& value);
    // "_root.chordname" answers the chord name set last.
    std::string getVariable(const std::string& name) const;

    // Where the chart reads the fingering it draws, when it draws; without it the chart draws its
    // string codes.
    void setFingeringReader(std::function<chart::Fingering()> reader);
    // The title drawn in place of the chord name until the next one is set; the chord name
    // itself stays as set.
    void setTitle(const std::string& title);
    // The fingering of the chord that the name names: the name is drawn only while the chart
    // draws exactly that fingering, every string marked. Nothing: the name names no fingering.
    // Until set, the name goes with whatever is drawn.
    void setNamedChord(const std::optional<chart::Fingering>& chord);
    // The name drawn above the fingering: empty while the chart does not show the named chord.
    std::string shownTitle() const;

    // Each string's last chart code (1 muted, 2 open, 3 to 16 fretted), 0 before the first.
    int stringCode(int s) const { return codes_[s]; }
    // The first fret of the four-fret window drawn: that of the last complete chart update while
    // the chart draws that update's fingering, else the one that holds the fingering's dots.
    int windowStart() const;
    // Where the chart draws what it draws now.
    ChartLayout layout() const;

signals:
    // Each variable as it is set, and each backdrop file as it is set, in the order they come.
    void variableSet(const std::string& name, const std::string& value);
    void movieSet(const std::filesystem::path& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int number(const std::string& name, int fallback) const;
    chart::Fingering drawnFingering() const;
    std::string titleOver(const chart::Fingering& drawn) const;
    int windowStartOf(const chart::Fingering& drawn) const;
    ChartLayout layoutOf(const chart::Fingering& drawn) const;
    const QImage& background();
    // Starts drawing the background at the present size off the window's thread, so that the
    // first paint finds it ready.
    void prepareBackground();
    std::pair<QSize, qreal> backgroundSize() const; // in device pixels, and the scale

    QString movie_;
    QByteArray svg_; // the backdrop's file, empty without one
    bool backdrop_ = false;
    QImage background_; // white with the backdrop, at the chart's size; null until painted
    std::shared_future<QImage> preparing_;
    QSize preparingPixels_; // and scale, of the background being drawn
    qreal preparingScale_ = 0;
    std::map<std::string, std::string> values_;
    PerString<int> codes_{0};
    int windowLowest_ = 0; // `lowest` of the last chart update; the nut before the first
    std::function<chart::Fingering()> fingeringReader_;
    std::optional<std::string> title_;
    bool titleFollowsDrawing_ = true; // until a named chord is set
    std::optional<chart::Fingering> namedChord_;
};

} // namespace quorvel
