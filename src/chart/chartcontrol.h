#pragma once
#include "chart/chartfingering.h"
#include "platform/perstring.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// The chord chart: takes named text variables at any time (also before a backdrop is set),
// keeps an ordered log of them and draws the chord they describe: the name on top, a window of
// four frets, a dot per fretted string, a ring over an open one and an X over a muted one.
// After the neck's note change (`varE` "99") it draws the fingering the neck shows instead, until
// the next chart update.
class ChartControl : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMovieEntry = "Movie"; // how setMovie shows in the log
    static constexpr const char* kNeckChange = "99";     // `varE` after a note change on the neck

    explicit ChartControl(QWidget* parent);

    // Takes the backdrop from an SVG file; without a readable file the chart draws on white.
    void setMovie(const QString& path);
    QString movie() const { return movie_; }
    bool hasBackdrop() const;
    void setVariable(const std::string& name, const std::string& value);
    // "_root.chordname" answers the chord name set last.
    std::string getVariable(const std::string& name) const;

    // Where the chart reads what the neck shows; without it "99" changes nothing drawn.
    void setNeckReader(std::function<chart::Fingering()> reader);
    // True from the neck's note change to the next chart update.
    bool showsNeck() const { return showsNeck_; }
    // The title drawn in place of the chord name until the next one is set; the chord name
    // itself stays as set.
    void setTitle(const std::string& title);

    // Each string's last chart code (1 muted, 2 open, 3 to 16 fretted), 0 before the first.
    int stringCode(int s) const { return codes_[s]; }
    // The first fret of the four-fret window drawn: that of the last complete chart update, or
    // the neck's while the chart shows the neck.
    int windowStart() const;

    using Entry = std::pair<std::string, std::string>;
    const std::vector<Entry>& log() const { return log_; }
    void clearLog() { log_.clear(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int number(const std::string& name, int fallback) const;
    chart::Fingering drawnFingering() const;
    int windowStartOf(const chart::Fingering& drawn) const;
    const QImage& background();
    // Starts drawing the background at the present size off the window's thread, so that the
    // first paint finds it ready.
    void prepareBackground();
    std::pair<QSize, qreal> backgroundSize() const; // in device pixels, and the scale

    QString movie_;
    bool backdrop_ = false;
    QImage background_; // white with the backdrop, at the chart's size; null until painted
    std::shared_future<QImage> preparing_;
    QSize preparingPixels_; // and scale, of the background being drawn
    qreal preparingScale_ = 0;
    std::map<std::string, std::string> values_;
    PerString<int> codes_{0};
    int windowLowest_ = 0; // `lowest` of the last chart update; the nut before the first
    std::function<chart::Fingering()> neckReader_;
    bool showsNeck_ = false;
    std::optional<std::string> title_;
    std::vector<Entry> log_;
};

} // namespace quorvel
