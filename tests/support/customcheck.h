#pragma once
#include "custom/cdatafile.h"
#include "support/fakeaudio.h"
#include "support/rig.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class SoundEngine;

namespace test {

// A line of "Cdata.dat" for a chord given by its name and TAB name ("x.3.2.0.1.0"), without line end.
std::string cdataLine(const std::string& name, const std::string& tab);
// The separator line, then the given lines, each ended by CR LF.
std::string cdataBytes(const std::vector<std::string>& lines);
void writeCdata(const Rig& rig, const std::string& bytes);
// Adds `row` to the file as a save does, under the folder's lock to the file as it is then, with
// none of the save dialog's checks: what the file store itself refuses or fails.
custom::CdataFile::Update saveRow(const custom::CdataFile& file, const custom::customchord& row);
std::string readCdata(const Rig& rig);

// "Save Chord" under "Custom:" with `name` typed, through the dialog as the user does it.
void saveAs(Rig& rig, const std::string& name);

// Limits the size of the files this process writes, as `ulimit -f` does, with SIGXFSZ ignored so
// that a write past the limit fails with EFBIG; both are put back as they were when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit();

private:
    rlimit before_{};
    struct sigaction signalBefore_ {};
};

// What a path is, a link not followed: "missing", "fifo", "socket", "device", "folder:<names>",
// "link:<target>" or "file:<bytes>".
std::string describePath(const std::filesystem::path& path);
// Every entry of a folder, each as "<name>=<describePath>", sorted.
std::vector<std::string> describeFolder(const std::filesystem::path& folder);

// The window's load handler and then the start-up loader's tick (and everything else due by then).
void startUp(Rig& rig);
// The root list's entries from index `from` on.
std::vector<std::string> rootEntries(Rig& rig, int from);

// The log of notes loaded into players, each loadpath followed by selfstart False.
std::vector<FakeAudio::Op> loadOps(const SoundEngine& sound, const std::vector<std::pair<std::string, std::string>>& loads);

} // namespace test
} // namespace quorvel
