#pragma once
#include "chart/chartfingering.h"
#include "platform/perstring.h"

#include <QByteArray>
#include <QImage>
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

// The chord chart: takes named text variables at any time (also before a backdrop is set),
// keeps an ordered log of them and draws the chord they describe: the name on top, a window of
// four frets, a dot per fretted string, a ring over an open one and an X over a muted one.
// Given the neck to read, it draws the fingering the neck shows, which after a lookup is the one
// the chart update described; a change made on the neck (its `varE` "99", a mute, a stored chord)
// shows on the chart too.
class ChartControl : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMovieEntry = "Movie"; // how setMovie shows in the log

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

    // Where the chart reads what the neck shows, when it draws; without it the chart draws its
    // string codes.
    void setNeckReader(std::function<chart::Fingering()> reader);
    // The title drawn in place of the chord name until the next one is set; the chord name
    // itself stays as set.
    void setTitle(const std::string& title);
    // The chord that the name names, as the neck shows it: while the chart draws another
    // fingering it names none. Nothing: the name names no fingering. Until set, the name goes
    // with whatever is drawn.
    void setNamedChord(const std::optional<chart::ChordMarks>& chord);
    // The name drawn above the fingering: empty while the fingering is not the named chord's.
    std::string shownTitle() const;

    // Each string's last chart code (1 muted, 2 open, 3 to 16 fretted), 0 before the first.
    int stringCode(int s) const { return codes_[s]; }
    // The first fret of the four-fret window drawn: that of the last complete chart update while
    // the chart draws that update's fingering, else the one that holds the fingering's dots.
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
    std::string titleOver(const chart::Fingering& drawn) const;
    int windowStartOf(const chart::Fingering& drawn) const;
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
    std::function<chart::Fingering()> neckReader_;
    std::optional<std::string> title_;
    std::optional<chart::ChordMarks> namedChord_ = chart::ChordMarks{};
    std::vector<Entry> log_;
};

} // namespace quorvel
