#pragma once
#include "fretboard/neckcontrols.h"

#include <QObject>

#include <string>

class QRadioButton;

namespace quorvel {

class MainWindow;
class ImageControl;
class NeckOverlay;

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

    // --- Clicks on the neck ----------------------------------------------------------------------
    // A click that the neck's hit test gave to one of its controls.
    void neckClick(const fretboard::NeckControl& control);
    // Fret zone of string s at a fret: the dot moves there and the note changes.
    void fretClick(int s, int fret);
    // Open zone: the string shown open, and the open string's note change.
    void openZoneClick(int s);
    // Open marker: the open string's note change again.
    void openMarkerClick(int s);
    // Dot: the string's last note again.
    void dotClick(int s);
    // A click on string s's mute zone: shown muted, the muted-string file waits in the next
    // voice and the older voice is cut 150 ms later. The string is strummed from its voices then,
    // so the strum sounds the mute the neck shows.
    // Shows string s muted and cuts its sound: the muted-string file into the next voice, the
    // older voice halted 150 ms later. Stored chords mute their strings this way too.
    void mutestring(int s);
    void muteclick(int s);
    // The sound-set caption picture shows the G string open, whatever it holds.
    void image1Click();

    // Which markers the neck shows now, and where its dots stand.
    fretboard::NeckMarkers neckMarkers() const;
    // Puts the clickable neck in front of everything placed on the neck band before it.
    void raiseNeck();

    QRadioButton* optNote() const { return optNote_; }
    QRadioButton* optNosound() const { return optNosound_; }
    ImageControl* image1() const { return image1_; }
    NeckOverlay* overlay() const { return overlay_; }

private:
    // Loads the token's note into its string's next voice and flips the voice; false for a text
    // that is no token.
    bool loadTokenNote(const std::string& token, bool sound);
    // The string a text begins with takes it as its last note, tagged "custom".
    void recordToken(const std::string& token);

    MainWindow& w_;
    QRadioButton* optNote_ = nullptr;
    QRadioButton* optNosound_ = nullptr;
    ImageControl* image1_ = nullptr;
    NeckOverlay* overlay_ = nullptr;
};

} // namespace quorvel
