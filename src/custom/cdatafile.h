#pragma once
#include "custom/cdatacodec.h"
#include "custom/custommessages.h"
#include "custom/customrules.h"
#include "platform/perstring.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::custom {

// "Cdata.dat" in the program folder. Several windows may save to it: each save holds an advisory
// lock on the program folder for its read-check-write-rename. The folder is locked, not the file,
// because the rename puts a new file in its place; and it needs no lock file of its own.
class CdataFile {
public:
    // The steps of a save, each of which can fail.
    enum class Step { Open, Write, Commit, SyncFolder };
    // Called before each step; a returned reason makes that step fail as a real fault would.
    using FaultHook = std::function<std::optional<std::string>(Step)>;

    // What became of a write.
    struct Written {
        std::optional<std::string> failure;  // why nothing was written; the old file is as it was
        std::optional<std::string> unsynced; // written, but the folder could not be synced: why
    };

    // What a save found and did.
    struct Update {
        CdataTable found;                 // the file as it was when the save read it under the lock
        std::optional<Message> refusal;   // `decide` refused: nothing was written
        Written written;                  // the write, when `decide` gave a row
    };
    // Decides on the file as it is now: the row to add to it, or why not.
    using Decide = std::function<SaveCheck(const CdataTable& now)>;

    explicit CdataFile(const std::filesystem::path& programDir);

    const std::filesystem::path& path() const { return path_; }

    // `loadcdata`: the table the file holds (parseCdata). No file gives the separator row
    // alone. Only a regular file, or a link to one, is opened, and never in a way that could
    // block; anything else (a FIFO, socket, device, folder or dangling link), or a file that
    // cannot be read, gives the separator row marked incomplete, with the reason, so that no
    // save replaces it.
    CdataTable load() const;

    // `savecdata`: under the lock, writes the whole table to "Cdata.dat.new" beside the file,
    // checking every write, the sync and the close, renames it over the old one and syncs the
    // folder. A failure says why, and the old file is as it was, byte for byte. An incomplete
    // table is never written, and only a regular file in the program folder that this user may
    // write (or no file) is replaced: never a link, whether it leads anywhere or not. A
    // temporary file an interrupted save left behind is removed, never followed.
    Written save(const CdataTable& cdata) const;

    // One save of a row: under the lock, reads the file as it is now, lets `decide` check the
    // row against it, and writes what it found with the row added.
    Update update(const Decide& decide) const;

    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
    // How long a save waits for another window's save to end before it gives up.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

private:
    class FolderLock;
    std::optional<std::string> fault(Step step) const;
    Written write(const FolderLock& lock, const CdataTable& cdata) const;

    std::filesystem::path path_;
    FaultHook faultHook_;
    std::chrono::milliseconds lockWait_{5000};
};

// "Save Chord" below the dialog: checkSave against the file as it is now, then the write. `listed`
// is the window's table, the mirror of its list: rows another window saved since it last looked
// join it, and the new row after them once the file holds it. `message` is shown in every case.
struct SaveOutcome {
    bool saved = false;    // the row is in the file: append listEntries, hide the dialog
    Message message;
    // The new `lstRoot` entries, as the next start lists them: rows other windows saved since,
    // then the saved row itself.
    std::vector<std::string> listEntries;
};
SaveOutcome saveChord(CdataTable& listed, const CdataFile& file, bool customChosen, std::string_view typed,
                      const PerString<std::string>& tabfret);

} // namespace quorvel::custom
