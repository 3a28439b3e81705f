#pragma once
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// The chord chart: takes named text variables at any time (also before a backdrop is set),
// keeps an ordered log of them and draws the chord they describe.
class ChartControl : public QWidget {
    Q_OBJECT
public:
    explicit ChartControl(QWidget* parent);

    void setMovie(const QString& path);
    QString movie() const { return movie_; }
    void setVariable(const std::string& name, const std::string& value);
    // "_root.chordname" answers the chord name set last.
    std::string getVariable(const std::string& name) const;

    using Entry = std::pair<std::string, std::string>;
    const std::vector<Entry>& log() const { return log_; }
    void clearLog() { log_.clear(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString movie_;
    std::map<std::string, std::string> values_;
    std::vector<Entry> log_;
};

} // namespace quorvel
