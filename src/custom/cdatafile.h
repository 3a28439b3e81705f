#pragma once
#include "custom/cdatacodec.h"
#include "custom/custommessages.h"
#include "custom/customrules.h"
#include "custom/savefiles.h"
#include "platform/perstring.h"

#include <sys/stat.h>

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
    // The steps of a save, each of which can fail: Read comes once the file is open and its size
    // taken, right before its bytes are read.
    enum class Step { Read, Open, Write, Commit, SyncFolder };
    // Called before each step; a returned reason makes that step fail as a real fault would.
    using FaultHook = std::function<std::optional<std::string>(Step)>;

    // What became of a write.
    struct Written {
        std::optional<std::string> failure;  // why nothing was written; the old file is as it was
        std::optional<std::string> unsynced; // written, but the folder could not be synced: why
        bool changed = false;                // the file changed since it was read: nothing was written
    };

    // What a save found and did.
    struct Update {
        CdataTable found;                 // the file as it was when the save read it under the lock
        std::optional<Message> refusal;   // `decide` refused: nothing was written
        Written written;                  // the write, when `decide` gave a row
        CdataTable now;                   // the file as the save left it: `found`, and the row once written
        // Another program was writing the file: nothing was written, and `found` holds nothing of
        // it (Shortfall::Changing). It settles within milliseconds, so a save may look again.
        bool changing = false;
    };
    // Decides on the file as it is now: the row to add to it, or why not.
    using Decide = std::function<SaveCheck(const CdataTable& now)>;

    // The program folder's lock, tried once without waiting: held while this lives, or busy (another
    // window's save holds it), or failed. failure() says why it is not held, naming the folder.
    class Lock {
    public:
        // One owner: a moved-from lock would say it is held with nothing behind it.
        Lock(Lock&&) = delete;
        bool held() const { return state_ == State::Held; }
        bool busy() const { return state_ == State::Busy; }
        std::string failure() const;

    private:
        friend class CdataFile;
        explicit Lock(const std::filesystem::path& file);
        enum class State { Held, Busy, Failed };
        enum class Step { Find, Open, Lock }; // the step that failed
        std::filesystem::path file_;
        State state_ = State::Failed;
        Step step_ = Step::Open;
        int error_ = 0;
        Descriptor folder_; // closing it lets the lock go
    };

    explicit CdataFile(const std::filesystem::path& programDir);

    // The path the file is reached by, and its name as the user is told it (see shownPath).
    const std::filesystem::path& path() const { return path_; }
    std::string shownPath() const;

    // `loadcdata`: the table the file holds (parseCdata). No file gives the separator row
    // alone. Only a regular file, or a link to one, is opened, and never in a way that could
    // block; anything else (a FIFO, socket, device, folder or dangling link), or a file that
    // cannot be read, gives the separator row marked incomplete, with the reason, so that no
    // save replaces it.
    CdataTable load() const;

    // Never waits: another window's save takes milliseconds, and whoever waits for it must go on
    // serving its window meanwhile.
    Lock tryLock() const;

    // One save of a row under `lock`, `savecdata`: reads the file as it is now, lets `decide` check
    // the row against it, and writes what it found with the row added. A lock not held, or a
    // program folder removed since start-up, writes nothing. A table read only in part is never
    // written.
    // Other programs take no lock, and many rewrite a file in place: they truncate it, then write
    // it. A save never writes what it read of a file another program was writing (`changing`):
    // one it holds open for writing, one read short of the size it had, or one that is no longer
    // the file read (another file, another size or another moment of its last change, other
    // bytes) right before the rename. Where the user may take a lease on the file, a program that
    // opens it for writing between the read and the rename waits for the save, which then sees it
    // and writes nothing, so that program writes the file it opened as it meant to.
    // The write goes to a new file beside the old one (without a name until it is whole where the
    // file system allows, else under a name nobody can predict: see files::createTemporary),
    // checking every write, the sync and the close, gives it the old file's owner, group and mode,
    // renames it over the old one and syncs the folder. A failure says why, naming what failed,
    // and the old file is as it was, byte for byte, with no temporary file left. Only a regular
    // file in the program folder that this user may write (or no file) is replaced: never a link,
    // whether it leads anywhere or not. Temporary files interrupted saves left behind are removed,
    // never followed, and none of them can stand in the way.
    Update update(const Lock& lock, const Decide& decide) const;

    // Tests only (CdataFileTest, CdataSave, CdataChanging, SaveDialog): an EIO, a look or a rewrite at one exact step.
    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
    // Tests only (CdataSave): the named temporary files of a file system without unnamed ones, on any.
    void setTemporaryNaming(files::Naming naming) { naming_ = naming; }

private:
    // The file as a read found it. For a save it stays open until right before the rename, holding
    // the lease where there is one.
    struct Read {
        CdataTable table;
        std::string bytes;
        Descriptor fd;
        struct stat at {};   // the file read, when there was one
        bool exists = false;
        bool leased = false;
        bool changing = false;
    };
    Read read(bool forSave) const;
    // Whether the file in the folder is still the one `read` found, right before the rename.
    bool stillAsRead(int folder, const Read& read) const;
    std::optional<std::string> fault(Step step) const;
    Written write(const Lock& lock, const CdataTable& cdata, Read& read) const;

    std::filesystem::path path_;
    FaultHook faultHook_;
    files::Naming naming_ = files::Naming::UnnamedWherePossible;
};

// "Save Chord" below the dialog, under `lock`: checkSave against the file as it is now, then the
// write. `listed` is the window's table, the mirror of its list. When the save read the file
// whole, `listed` becomes the file's rows as the save left them, in their order: rows saved
// elsewhere join it, and rows removed or edited elsewhere leave it; the message names those whose
// names the file no longer holds. Read only in part, or not at all (a lock not held, a removed
// folder), the file is not written, and what was read of rows this window does not list joins the
// list; no row leaves it, as the part not read may hold it. `message` is shown in every case.
struct SaveOutcome {
    bool saved = false;    // the row is in the file: hide the dialog
    bool changing = false; // another program was writing the file, so nothing was: `message` says so
    Message message;
    // Where each row of `listed` before the save stands after it (rows counted from 1), 0 for a
    // row that left it.
    std::vector<int> rowAfter;
};
SaveOutcome saveChord(CdataTable& listed, const CdataFile& file, const CdataFile::Lock& lock, bool customChosen,
                      std::string_view typed, const PerString<std::string>& tabfret);

} // namespace quorvel::custom
