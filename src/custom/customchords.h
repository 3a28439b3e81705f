#pragma once
#include "custom/cdatacodec.h"
#include "custom/cdatafile.h"
#include "platform/perstring.h"
#include "platform/timers.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace quorvel {

class MainWindow;
class SaveChordDialog;
class TabDialog;

// How much of a stored chord showstoredchord puts on the neck.
enum class StoredChordShow {
    SavedChord,         // a saved custom chord: everything
    ProgressionEntry,   // a progression entry: the neck is also drawn once right after the muted strings
    ProgressionPlaying, // a progression entry while it plays: muted strings, that first drawing and the TAB texts
};

// Saved custom chords, their file and dialogs, and the chord typed as TAB.
class CustomChords : public QObject {
    Q_OBJECT
public:
    explicit CustomChords(MainWindow& window);
    ~CustomChords() override;

    // One-shot start-up loader, enabled at the end of the window's load handler.
    Timer& tmrLoadC() { return *tmrLoadC_; }

    // Shows the saved chord at root-list index `number` on the neck; rewrites `number` to its row.
    // An index that names no saved chord shows nothing.
    void showcustomchord(int& number);

    // Puts a stored chord (a name and the fret texts of strings 1 to 6) on the neck and the TAB
    // line and loads its notes silently into the string pairs. Muted strings ("x") are loaded at
    // once and their older voice is cut 150 ms later; fretted and open strings ("0" to "20") go
    // through the silent note change; any other text leaves its string as it was. Then the
    // name goes into lblCustname and every string is tagged "custom". Nothing is played and the
    // chart keeps its fingering.
    void showstoredchord(const std::string& name, const PerString<std::string>& frets, StoredChordShow how);

    // `cdata` and `cdatacount`: the table, and its rows in use (0 until start-up has read the file).
    const custom::CdataTable& cdata() const { return cdata_; }
    int cdatacount() const { return loaded_ ? cdata_.cdatacount() : 0; }
    custom::CdataFile& cdataFile() { return file_; }

    // The six texts the TAB dialog last accepted, string 1 first.
    PerString<std::string> tabentry;

    // Whether a save waits for another window's to end (the dialog says so meanwhile).
    bool saveWaiting() const { return pending_.has_value(); }
    // Ends a save's wait without writing anything, as Cancel does.
    void abandonWaitingSave() { stopWaiting(); }
    // How long a save waits for another window's, measured on the timers' clock, and how often it
    // looks again, on the window's timers: the window goes on meanwhile.
    static constexpr int kSaveWaitMs = 5000;
    static constexpr int kSaveRetryMs = 10;
    // How long a save looks again, at each retry, while another program writes the file. Such a
    // program rewrites a file of this size within a millisecond once it runs; on a loaded machine
    // it may first wait a time slice or two of other programs for the processor. 50 ms lets it
    // finish, and is still too short for the user to notice that the save waited.
    static constexpr int kChangingWaitMs = 50;

    QPushButton* cmdSavechord() const { return cmdSavechord_; }
    QPushButton* cmdTab() const { return cmdTab_; }
    QPushButton* cmdMakefromtab() const { return cmdMakefromtab_; }

private:
    void loadCTick();
    void openSaveDialog();
    void saveClick();
    // Saves what was asked once the lock is free or the wait is over; until then keeps waiting.
    void trySave();
    void stopWaiting();
    // Lists the table after the built-in entries; `rowAfter` says where each row listed before stands now.
    void listTheTable(const std::vector<int>& rowAfter);
    void openTabDialog();
    void tabOkClick();
    void makefromtab();
    // A muted string: its mute marker, TAB text "x", the muted-string file in its next voice,
    // the flip, and the older voice cut by the stop timer.
    void tell(const custom::Message& message, bool warning);

    MainWindow& w_;
    std::unique_ptr<Timer> tmrLoadC_;
    std::unique_ptr<Timer> tmrSavewait_;
    // A save asked for: what the dialog and the neck held at the press, and when it was pressed.
    struct PendingSave {
        bool customChosen = false;
        std::string typed;
        PerString<std::string> tabfret;
        TickTime pressed{};
        std::optional<TickTime> changingSince; // when a save first found another program writing the file
    };
    std::optional<PendingSave> pending_;
    custom::CdataFile file_;
    custom::CdataTable cdata_;
    bool loaded_ = false;
    QPushButton* cmdSavechord_ = nullptr;
    QPushButton* cmdTab_ = nullptr;
    QPushButton* cmdMakefromtab_ = nullptr;
    // Made at their first opening, then only hidden.
    std::unique_ptr<SaveChordDialog> frmSavechord_;
    std::unique_ptr<TabDialog> frmTab_;
};

} // namespace quorvel
