#pragma once
#include <QObject>

#include <string>
#include <string_view>

namespace quorvel {

class MainWindow;

// Loads a looked-up chord's notes into the chord bank that is not sounding. One routine serves
// every root and slash label; the chords come from the one voicing table.
class ChordLoader : public QObject {
    Q_OBJECT
public:
    explicit ChordLoader(MainWindow& window);

    // The loader of the label that the root-list text `root` is, with `var` the type-list text.
    // A text that is no label calls no loader. True when a chord was loaded.
    bool playchord(const std::string& root, const std::string& var);

    // The loader of one root label: the bank choice, then the row of `label` and `var` only when
    // `root` is exactly `label` and `var` exactly a type label.
    bool playRootChord(std::string_view label, const std::string& root, const std::string& var);
    // The loader of one slash label: the bank choice, then the label's row.
    bool playSlashChord(std::string_view label);

    // Reads all six players of bank 1, then all six of bank 2: 2 when bank 1 sounds, then 1 when
    // bank 2 sounds; unchanged when neither does.
    void chooseBank();

private:
    MainWindow& w_;
};

} // namespace quorvel
