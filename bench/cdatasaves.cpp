// A chord saved to a quiet Cdata.dat, as "Save Chord" saves it: the folder's lock, the file read
// as it is now, the new file written, synced and renamed over it, the folder synced. Beside it the
// floor: the same bytes written, synced and renamed with nothing read or checked, so that what the
// save itself adds shows apart from what the disk takes to sync.
#include "benchcommon.h"
#include "custom/cdatafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace quorvel::bench {

namespace {

constexpr int kSaves = 40;
constexpr int kRowsBefore = 100;

PerString<std::string> cmajor()
{
    PerString<std::string> frets;
    const char* cells[] = {"x", "3", "2", "0", "1", "0"};
    for (int s = 1; s <= kStrings; ++s)
        frets[s] = cells[s - 1];
    return frets;
}

// Writes `bytes` as a new file renamed over `name` in `folder`, each step synced: the floor.
bool writeRenamed(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    const std::string temporary = (folder / (name + ".floor")).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), (folder / name).c_str()) == 0;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

} // namespace

int savesChild(const std::filesystem::path& folder)
{
    const custom::CdataFile file(folder);
    custom::CdataTable start;
    for (int i = 1; i < kRowsBefore; ++i)
        start.add({"chord" + std::to_string(i), cmajor()});
    std::ofstream(file.path(), std::ios::binary) << custom::encodeCdata(start);
    custom::CdataTable listed = file.load();

    std::vector<double> saves, floors;
    for (int run = 0; run < kSaves; ++run) {
        // The floor writes what the save is about to write, under a name of its own.
        const std::string bytes = custom::encodeCdata(listed) + custom::formatRow({"next", cmajor()}) + "\r\n";
        auto start = Clock::now();
        if (!writeRenamed(folder, "floor.dat", bytes))
            return 1;
        floors.push_back(msSince(start));

        start = Clock::now();
        const custom::SaveOutcome outcome =
            custom::saveChord(listed, file, file.tryLock(), true, "s" + std::to_string(run), cmajor());
        saves.push_back(msSince(start));
        if (!outcome.saved) {
            std::fprintf(stderr, "bench: a save to a quiet file failed: %s\n", outcome.message.text.c_str());
            return 1;
        }
    }
    report("save_median", median(saves));
    report("save_largest", largest(saves));
    report("save_floor_median", median(floors));
    report("save_rows", kRowsBefore);
    return 0;
}

} // namespace quorvel::bench
