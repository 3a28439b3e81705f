#pragma once
#include <QObject>

#include <string>

class QRadioButton;

namespace quorvel {

class MainWindow;

// The clickable neck and its note changes.
class Fretboard : public QObject {
    Q_OBJECT
public:
    explicit Fretboard(MainWindow& window);

    // Gives a string the note of a neck token and sounds it at once, unless "No sound" is
    // chosen; the string's previous note is cut 150 ms later.
    void neckchange(const std::string& notefret);
    // The same note change without sound and without cutting the previous note.
    void neckchangeNS(const std::string& notefret2);
    // A click on string s's mute zone: shown muted, the muted-string file waits in the next
    // voice and the older voice is cut 150 ms later. The string is strummed from its voices then,
    // so the strum sounds the mute the neck shows.
    void muteclick(int s);

    QRadioButton* optNote() const { return optNote_; }
    QRadioButton* optNosound() const { return optNosound_; }

private:
    // Loads the token's note into its string's next voice and flips the voice; false for a text
    // that is no token.
    bool loadTokenNote(const std::string& token, bool sound);
    // The string a text begins with takes it as its last note, tagged "custom".
    void recordToken(const std::string& token);

    MainWindow& w_;
    QRadioButton* optNote_ = nullptr;
    QRadioButton* optNosound_ = nullptr;
};

} // namespace quorvel
