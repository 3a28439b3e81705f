/*
 * Test helpers for the custom-chord file and the main window. cdataLine and cdataBytes build the
 * file's bytes, writeCdata and readCdata move them to and from the program folder unchanged,
 * saveRow goes straight to the file store, and saveAs drives the save dialog instead.
 * FileSizeLimit changes process-wide state in its constructor and puts it back in its destructor,
 * so its lifetime bounds the limit. describePath and describeFolder call each other to render a
 * whole tree as comparable strings.
 */
#include "support/customcheck.h"

#include "chords/chordlists.h"
#include "custom/cdatacodec.h"
#include "custom/customchords.h"
#include "sound/soundengine.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <sys/stat.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvel::test {

std::string cdataLine(const std::string& name, const std::string& tab)
{
    custom::customchord row{name, {}};
    // frets is indexed from 1: field s of the dotted TAB fills string s, so "x.3.2.0.1.0" puts "x"
    // in frets[1] and "3" in frets[2].
    std::istringstream frets(tab);
    for (int s = 1; s <= kStrings; ++s)
        std::getline(frets, row.frets[s], '.');
    return custom::formatRow(row);
}

std::string cdataBytes(const std::vector<std::string>& lines)
{
    // The separator row always comes first, even when lines is empty.
    std::string bytes = custom::formatRow(custom::separatorRow()) + "\r\n";
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

void writeCdata(const Rig& rig, const std::string& bytes)
{
    // Binary mode keeps the CR LF ends byte for byte, and an existing file is truncated.
    std::ofstream(rig.programDir() / custom::kCdataFileName, std::ios::binary) << bytes;
}

std::string readCdata(const Rig& rig)
{
    std::ifstream in(rig.programDir() / custom::kCdataFileName, std::ios::binary);
    // A missing file reads as an empty string, since the stream yields no bytes.
    return {std::istreambuf_iterator<char>(in), {}};
}

custom::CdataFile::Update saveRow(const custom::CdataFile& file, const custom::customchord& row)
{
    return file.update(file.tryLock(), [&](const custom::CdataTable&) { return custom::SaveCheck{row, std::nullopt}; });
}

void saveAs(Rig& rig, const std::string& name)
{
    // The handler is queued before the click, so it is already waiting when the dialog opens.
    rig.dialogs.queue([name](QDialog& save) {
        save.findChild<QRadioButton*>("optCust")->setChecked(true);
        save.findChild<QLineEdit*>("Text1")->setText(QString::fromStdString(name));
        save.findChild<QPushButton*>("cmdSave")->click();
    });
    rig.window().custom().cmdSavechord()->click();
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &before_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &signalBefore_);
    // Only the soft limit changes; keeping the hard limit lets the destructor raise the soft one
    // back.
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &before_);
    sigaction(SIGXFSZ, &signalBefore_, nullptr);
}

std::string describePath(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    // symlink_status rather than status, so a link is reported as a link and not as its target.
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::not_found:
        return "missing";
    case fs::file_type::fifo:
        return "fifo";
    case fs::file_type::socket:
        return "socket";
    case fs::file_type::character:
    case fs::file_type::block:
        return "device";
    case fs::file_type::symlink:
        return "link:" + fs::read_symlink(path).string();
    case fs::file_type::directory: {
        std::string names;
        // Recurses through describeFolder, so a whole subtree ends up in one string.
        for (const std::string& entry : describeFolder(path))
            names += "[" + entry + "]";
        return "folder:" + names;
    }
    default: {
        // Read whole at once: a folder may hold a program of hundreds of megabytes.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return "file:" + std::move(bytes).str();
    }
    }
}

std::vector<std::string> describeFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename().string() + "=" + describePath(entry.path()));
    // Sorted because directory_iterator gives no order, which keeps results comparable across
    // runs.
    std::sort(out.begin(), out.end());
    return out;
}

void startUp(Rig& rig)
{
    rig.window().load();
    // Advancing the clock by the loader timer's interval makes its first tick due.
    rig.clock.advance(rig.window().custom().tmrLoadC().interval());
}

std::vector<std::string> rootEntries(Rig& rig, int from)
{
    std::vector<std::string> out;
    QListWidget* list = rig.window().lists().lstRoot();
    // A from at or past the count gives an empty list.
    for (int i = from; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

std::vector<FakeAudio::Op> loadOps(const SoundEngine& sound, const std::vector<std::pair<std::string, std::string>>& loads)
{
    std::vector<FakeAudio::Op> ops;
    for (const auto& [player, file] : loads) {
        ops.push_back({player, "loadpath", sound.notePath(file)});
        ops.push_back({player, "selfstart", "False"});
    }
    return ops;
}

} // namespace quorvel::test
