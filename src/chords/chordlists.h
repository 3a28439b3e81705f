#pragma once
#include "platform/perstring.h"

#include <QObject>

#include <string>
#include <vector>

class QListWidget;

namespace quorvel {

class MainWindow;

namespace chords {
struct Voicing;
}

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
    // The root list's entries from index `from` on become `texts`, and `current` its current
    // entry (-1: none), without running its Click: what they name is already on display. Entries
    // that stay as they were are left alone.
    void replaceRootFrom(int from, const std::vector<std::string>& texts, int current);

    // Selecting from code runs the list's Click handler once, at once, nested in the caller, also
    // when the entry was already selected. An index that names no entry changes nothing.
    void selectRoot(int index);
    void selectVar(int index);

    // The Click handlers of the two lists.
    void lstRootClick();
    void lstVarClick();

    // The chart-side lookup of the chord named by the two lists.
    void showlistchord();
    // The chart-side routine of root label `own` (an index into the root labels): takes the
    // voicing when `root` is exactly that label and `var` a type, then updates the chart in any case.
    void showrootchord(int own, const std::string& root, const std::string& var);
    // The chart-side routine of a slash chord (an index into the slash labels).
    void showslashchord(int slash);

    bool listchord = false;
    std::string chordorigin;
    // The note file of each string of the chord on display.
    PerString<std::string> notefile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A list box whose Click runs on code selections and on every user choice, also of the entry
    // already selected, and once per choice.
    struct ClickHook {
        QListWidget* list = nullptr;
        void (ChordLists::*click)() = nullptr;
        bool fromCode = false;
        int rowAtPress = -1;
    };
    void hook(ClickHook& h);
    void select(ClickHook& h, int index);
    void startLookup();
    void finishLookup();
    void setNotefiles(const chords::Voicing& v);

    MainWindow& w_;
    QListWidget* lstRoot_ = nullptr;
    QListWidget* lstVar_ = nullptr;
    ClickHook rootHook_;
    ClickHook varHook_;
};

} // namespace quorvel
