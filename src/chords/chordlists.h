#pragma once
#include "platform/perstring.h"

#include <QObject>

#include <string>

class QListWidget;

namespace quorvel {

class MainWindow;

// Where the chord on display came from.
inline const std::string kOriginPresets = "presets";
inline const std::string kOriginProgressions = "progressions";
inline const std::string kOriginChordsPlayed = "chordsplayed";

// The root and type lists and the lookup of the chord on display by their texts.
class ChordLists : public QObject {
    Q_OBJECT
public:
    explicit ChordLists(MainWindow& window);

    QListWidget* lstRoot() const { return lstRoot_; }
    QListWidget* lstVar() const { return lstVar_; }

    // Selected index (-1 when none) and texts ("" when none) of the two lists.
    int rootIndex() const;
    std::string rootText() const;
    std::string varText() const;
    void appendRoot(const std::string& text);

    bool listchord = false;
    std::string chordorigin;
    // The note file of each string of the chord on display.
    PerString<std::string> notefile;

private:
    MainWindow& w_;
    QListWidget* lstRoot_ = nullptr;
    QListWidget* lstVar_ = nullptr;
};

} // namespace quorvel
