#include "support/customcheck.h"

#include "chords/chordlists.h"
#include "custom/cdatacodec.h"
#include "custom/customchords.h"
#include "sound/soundengine.h"

#include <QListWidget>

#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvel::test {

std::string cdataLine(const std::string& name, const std::string& tab)
{
    custom::customchord row{name, {}};
    std::istringstream frets(tab);
    for (int s = 1; s <= kStrings; ++s)
        std::getline(frets, row.frets[s], '.');
    return custom::formatRow(row);
}

std::string cdataBytes(const std::vector<std::string>& lines)
{
    std::string bytes = custom::formatRow(custom::separatorRow()) + "\r\n";
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

void writeCdata(const Rig& rig, const std::string& bytes)
{
    std::ofstream(rig.programDir() / custom::kCdataFileName, std::ios::binary) << bytes;
}

std::string readCdata(const Rig& rig)
{
    std::ifstream in(rig.programDir() / custom::kCdataFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void startUp(Rig& rig)
{
    rig.window().load();
    rig.clock.advance(rig.window().custom().tmrLoadC().interval());
}

std::vector<std::string> rootEntries(Rig& rig, int from)
{
    std::vector<std::string> out;
    QListWidget* list = rig.window().lists().lstRoot();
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
