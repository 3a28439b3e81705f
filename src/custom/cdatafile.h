#pragma once
#include "custom/cdatacodec.h"
#include "custom/custommessages.h"
#include "platform/perstring.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::custom {

// "Cdata.dat" in the program folder.
class CdataFile {
public:
    // The steps of a save, each of which can fail.
    enum class Step { Open, Write, Commit };
    // Called before each step; a returned reason makes that step fail as a real fault would.
    using FaultHook = std::function<std::optional<std::string>(Step)>;

    explicit CdataFile(const std::filesystem::path& programDir);

    const std::filesystem::path& path() const { return path_; }

    // `loadcdata`: the table the file holds (parseCdata). No file gives the separator row
    // alone. Only a regular file, or a link to one, is opened, and never in a way that could
    // block; anything else (a FIFO, socket, device, folder or dangling link), or a file that
    // cannot be read, gives the separator row marked incomplete, so that no save replaces it.
    CdataTable load() const;

    // `savecdata`: writes the whole table to a new file beside "Cdata.dat", checking every
    // write, the sync and the close, and only then renames it over the old one. Nothing when
    // the file now holds the table; otherwise why not, and the old file is as it was, byte for
    // byte. An incomplete table is never written, and only a regular file in the program
    // folder (or no file) is replaced: never a link, whether it leads anywhere or not.
    std::optional<std::string> save(const CdataTable& cdata) const;

    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }

private:
    std::optional<std::string> fault(Step step) const;

    std::filesystem::path path_;
    FaultHook faultHook_;
};

// "Save Chord" below the dialog: checkSave, then the write, and only after the write succeeded
// the new row in `cdata`. `message` is shown in every case.
struct SaveOutcome {
    bool saved = false;    // the row is in `cdata` and in the file: append listEntry, hide the dialog
    Message message;
    std::string listEntry; // the new `lstRoot` entry: the stored name, as the next start lists it
};
SaveOutcome saveChord(CdataTable& cdata, const CdataFile& file, bool customChosen, std::string_view typed,
                      const PerString<std::string>& tabfret);

} // namespace quorvel::custom
