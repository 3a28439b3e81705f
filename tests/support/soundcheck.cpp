/*
 * Helpers for sound tests that read the chord book fixture and turn a TAB name into note file
 * names. They also put the sound engine into its start-up state and build the log a bank load is
 * expected to write. Other helpers move list selections without firing handlers, list the sound
 * timers that are on, and step the virtual clock to time each play.
 */
#include "support/soundcheck.h"

#include "chords/chordlists.h"
#include "audio/noteplayer.h"
#include "sound/soundengine.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <fstream>
#include <sstream>

namespace quorvel {

// Google Test calls this to print an Op in failure messages, as player.op(value).
void PrintTo(const FakeAudio::Op& op, std::ostream* os)
{
    *os << op.player << "." << op.op << "(" << op.value << ")";
}

namespace test {

// Rereads the fixture on each call; a missing file yields an empty book.
std::vector<BookChord> chordBook()
{
    std::ifstream in(fixturesDir() / "voicings.txt");
    std::vector<BookChord> book;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with "#" are comments.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream cut(line);
        for (std::string cell; std::getline(cut, cell, '|');)
            cells.push_back(cell);
        // Three cells are label|var|tab; two are a slash chord's label|tab; lines with any other
        // count are dropped.
        if (cells.size() == 3)
            book.push_back({cells[0], cells[1], cells[2]});
        else if (cells.size() == 2)
            book.push_back({cells[0], "", cells[1]});
    }
    return book;
}

std::string bookTab(const std::string& label, const std::string& var)
{
    // First match wins; empty when nothing matches.
    for (const auto& chord : chordBook())
        if (chord.label == label && chord.var == var)
            return chord.tab;
    return {};
}

PerString<std::string> tabNotefiles(const std::string& tab)
{
    PerString<std::string> files;
    std::stringstream cut(tab);
    std::string fret;
    // Stops at kStrings or when the TAB runs out. For "x.3.2.0.1.0": string 1 "x.mp3", string 2
    // "2_3.mp3", string 3 "3_2.mp3".
    for (int s = 1; s <= kStrings && std::getline(cut, fret, '.'); ++s)
        files[s] = fret == "x" ? "x.mp3" : std::to_string(s) + "_" + fret + ".mp3";
    return files;
}

void readySound(Rig& rig, const std::string& set)
{
    SoundEngine& sound = rig.window().sound();
    sound.soundset = set;
    sound.nextvoice.fill(1);
    sound.activebank = 1;
    // Cleared last so a test checks only ops made after this.
    rig.audio.clearLog();
}

std::vector<FakeAudio::Op> bankLoadOps(const SoundEngine& sound, int bank, const PerString<std::string>& files)
{
    std::vector<FakeAudio::Op> ops;
    // From string kStrings down to 1, two entries per string.
    for (int s = kStrings; s >= 1; --s) {
        const std::string& name = sound.bankPlayer(bank, s)->name();
        ops.push_back({name, "loadpath", sound.notePath(files[s])});
        ops.push_back({name, "selfstart", "False"});
    }
    return ops;
}

namespace {
void selectQuietly(QListWidget* list, int row)
{
    // Blocks both the list and its selection model, so neither currentRowChanged nor
    // selection-change handlers run.
    const QSignalBlocker blockList(list);
    const QSignalBlocker blockModel(list->selectionModel());
    list->setCurrentRow(row);
}
} // namespace

void selectRoot(Rig& rig, int row)
{
    selectQuietly(rig.window().lists().lstRoot(), row);
}

void selectVar(Rig& rig, int row)
{
    selectQuietly(rig.window().lists().lstVar(), row);
}

std::vector<std::string> soundTimersOn(const Rig& rig)
{
    std::vector<std::string> on;
    for (const std::string& name : rig.clock.enabledTimers())
        if (name.starts_with("tmrPlay") || name.starts_with("tmrStopstring") || name == "tmrLoadchord")
            on.push_back(name);
    return on;
}

std::vector<std::pair<int64_t, std::string>> playsWithin(Rig& rig, int64_t ms)
{
    std::vector<std::pair<int64_t, std::string>> plays;
    const int64_t start = rig.clock.now();
    // ms 0 or less yields nothing.
    while (rig.clock.now() < start + ms) {
        const size_t before = rig.audio.log().size();
        rig.clock.advance(1);
        // Only the ops added by this step are scanned; a play in the third step is stamped 3.
        for (size_t i = before; i < rig.audio.log().size(); ++i)
            if (rig.audio.log()[i].op == "play")
                plays.emplace_back(rig.clock.now() - start, rig.audio.log()[i].player);
    }
    return plays;
}

} // namespace test
} // namespace quorvel
