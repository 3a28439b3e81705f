#pragma once
#include "platform/ticktime.h"
#include "platform/perstring.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace quorvel {

class MainWindow;
class NotePlayer;
class SetChecker;
class Timer;
struct SetNotes;

namespace chords {
struct Voicing;
}

// Per-string source tags: "preset" strums the string from the active chord bank, any other text
// from the newest voice of its pair.
inline const std::string kPreset = "preset";
inline const std::string kCustom = "custom";

// Note players, chord banks, string pairs, the strum, stop timers and sound sets.
class SoundEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kBank1 = 1;
    static constexpr int kBank2 = 2;
    static constexpr int kFirstVoice = 1;  // also the string's player in chord bank 1
    static constexpr int kSecondVoice = 2;
    static constexpr int kStrumDelayMs = 200;  // press to string 1
    static constexpr int kStrumStepMs = 60;    // each further string
    static constexpr int kStopDelayMs = 150;   // a string's older voice is halted this late

    explicit SoundEngine(MainWindow& window);
    ~SoundEngine() override;

    // --- Players -------------------------------------------------------------------------------
    // String s's player in chord bank 1 or 2; nullptr for any other bank value.
    NotePlayer* bankPlayer(int bank, int s) const;
    // Member 1 or 2 of string s's pair; nullptr for any other value.
    NotePlayer* voicePlayer(int s, int voice) const;
    // The member nextvoice[s] does not name: it holds the string's newest note.
    NotePlayer* newestVoice(int s) const;
    // All eighteen: bank 1, bank 2, then the second voices, each from string 1.
    std::vector<NotePlayer*> players() const;

    // The full path of a note file in the current sound set; empty without one (no program
    // folder, or no set in it).
    std::string notePath(const std::string& notefile) const;
    // Loads one note file of the current set into a player, which then waits for play; without
    // a set the player is left as it is and no file is tried.
    void loadNote(NotePlayer& player, const std::string& notefile);
    // Loads a chord into bank 1 or 2, string 6 first; false (nothing loaded) for another bank.
    bool loadBank(int bank, const chords::Voicing& voicing);

    // --- String pairs (a single-string note change is made of these steps) ---------------------
    // Loads a note file into the member nextvoice[s] names; does not flip.
    void nextVoiceLoad(int s, const std::string& notefile);
    // nextvoice[s]: 1 becomes 2, 2 becomes 1.
    void voiceFlip(int s);
    // Arms tmrStopstring<s>, whose tick halts the member nextvoice[s] names then. `pressed`: the
    // moment of the click whose note the string's newest voice just played, so that the halt comes
    // 150 ms after that note starts; none: the timer counts from now on the timers' clock.
    void startStopTimer(int s, std::optional<TickTime> pressed = std::nullopt);
    // The moment of what the window handles now: a tick's due time, else now on the timers'
    // clock (a click). Timers started now count from it, and halts given now take effect at it.
    TickTime moment() const;
    Timer& tmrStopstring(int s) { return *tmrStopstring_[s]; }

    // --- Strum ---------------------------------------------------------------------------------
    QPushButton* cmdStrum() const { return cmdStrum_; }
    // Halts all eighteen players, then rewinds them, group by group; the strum and the
    // progression's play start with it. The halts take effect at the press's moment in the sound,
    // as a tick's note does: the strings of a strum under way whose ticks came before the press
    // sound up to it.
    void haltAndRewindAll();
    Timer& tmrPlay(int s) { return *tmrPlay_[s]; }
    void setNotesources(const std::string& tag);

    // --- Chord loading -------------------------------------------------------------------------
    // The one-shot chord-sound loader armed by every neck redraw of the chord on display.
    Timer& tmrLoadchord() { return *tmrLoadchord_; }

    // Start-up preloads: C major into chord bank 1, the muted-string file into every second voice.
    void preloadBank1CMajor();
    void preloadSecondVoicesMuted();

    // --- Sound sets ----------------------------------------------------------------------------
    // The sound-set list. Entries are appended without running its handler; selectSoundSet runs
    // it, as a user's choice of an entry does (an index outside the list changes nothing). A
    // user's choice then checks the chosen set with reportIncompleteSet.
    QComboBox* cmbNotes() const { return cmbNotes_; }
    // Appends a set: its folder's name as the file system gives it (any bytes, not only UTF-8)
    // stays with the entry, which shows it as text.
    void addSoundSet(const std::string& folderName);
    // The folder name of entry `index`: the one the entry was added with, else its text; "" for
    // an index outside the list.
    std::string setFolderName(int index) const;
    void selectSoundSet(int index);
    // What a set's check found, as one message when any of its notes stay silent: how many note
    // files it lacks (missing or unreadable) and how many it cannot play.
    static std::optional<QString> incompleteSetText(const std::string& set, const SetNotes& notes);
    // Checks the current set off the window's thread and tells the user incompleteSetText once the
    // check is through (over the window once its first frame is on screen), in one message with
    // the set's notes that a player found it could not decode meanwhile. A newer check, of any
    // set, drops an older one's result and what was yet to be said of its notes.
    void reportIncompleteSet();
    SetChecker& setChecker() { return *setChecker_; }
    // Moves every loaded single-note player that holds a note of some set to the same note of
    // `soundset`.
    void reloadstrings();

    std::string soundset;
    std::string prevsoundset;
    int activebank = kBank1;
    PerString<int> nextvoice{0};
    PerString<std::string> notesource;

private:
    // What is yet to be said of the current set: its check's text, then its notes refused once
    // decoded; said as one message once the check is through, also what comes before it is shown.
    struct SetReport {
        std::uint64_t id = 0;
        bool checking = false;
        bool queued = false; // a message waits to be shown, and says what is here then
        QStringList texts;
    };
    void noteRefused(const std::string& path, const std::string& why);
    void sayReport();
    void soundSetChosen();
    void strum();
    void strumTick(int s);
    void stopTick(int s);
    void loadChordTick();
    // The current set's folder in notes_effects; none without a program folder or a set (an
    // empty name would leave the note files directly in notes_effects, in no set).
    std::optional<std::filesystem::path> setFolder() const;

    MainWindow& w_;
    PerString<std::unique_ptr<NotePlayer>> bank1_;  // also the first voices
    PerString<std::unique_ptr<NotePlayer>> bank2_;
    PerString<std::unique_ptr<NotePlayer>> second_;
    std::unique_ptr<Timer> tmrLoadchord_;
    PerString<std::unique_ptr<Timer>> tmrPlay_;
    // When string 1 of the strum each string's tick belongs to was due: a press during a strum
    // starts a new one while the strings of the one before still run on.
    PerString<TickTime> strumOf_{};
    PerString<std::unique_ptr<Timer>> tmrStopstring_;
    // When each stop timer was started: its halt counts from there.
    PerString<TickTime> stopFrom_{};
    QComboBox* cmbNotes_ = nullptr;
    QPushButton* cmdStrum_ = nullptr;
    std::unique_ptr<SetChecker> setChecker_;
    SetReport report_;
};

} // namespace quorvel
