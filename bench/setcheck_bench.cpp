// The sound-set check a pick runs, on a set of 87 notes as big as a note file may be (8 MB each):
// how long the check takes skipping each note's tag, against reading every file whole as the
// players do, how much it reads, and how long a pick holds the window's thread; and the check of
// one 8 MB note of empty tags one after another, against reading it once; and the check of one
// 30 s note, alone and with junk behind it up to 8 MB. Reports only.
#include "audio/notefilecheck.h"
#include "sound/setchecker.h"
#include "sound/soundengine.h"
#include "sound/soundsets.h"
#include "support/lamenotes.h"
#include "support/mp3frames.h"
#include "support/rig.h"
#include "support/threadio.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Clock = std::chrono::steady_clock;
using test::operator+;

constexpr int kRuns = 15;

// Each note: an ID3v2 tag whose body fills the file up to the limit, then 30 s of frames.
void makeBigSet(const fs::path& set)
{
    fs::create_directories(set);
    const test::Bytes frames = test::silentFrames(test::kCdFrames, test::kCdFramesInBound);
    const size_t body = kNoteFileLimit - 10 - frames.size();
    test::Bytes note = test::bytesOf("ID3") + test::Bytes{3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7)
        note.push_back(static_cast<unsigned char>(body >> shift & 0x7F));
    note.resize(note.size() + body, 0);
    note = note + frames;
    for (const std::string& file : setNoteFiles())
        test::writeBytes(set / file, note);
}

double medianMs(const std::function<void()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + kRuns / 2, ms.end());
    return ms[kRuns / 2];
}

void row(const char* figure, const std::string& measured, const char* goal)
{
    std::printf("%-54s %-22s %s\n", figure, measured.c_str(), goal);
}

std::string fmt(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    // The check needs no screen: the window it reports to is drawn offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::Rig rig(test::Rig::Options{.soundSets = {"clean"}, .load = false});
    const fs::path set = rig.programDir() / "notes_effects" / "large";
    std::fprintf(stderr, "bench: writing 87 notes of 8 MB...\n");
    makeBigSet(set);
    rig.window().load();
    SoundEngine& sound = rig.window().sound();

    // Warm the cache, so both ways read from memory, as on a second pick.
    checkSetNotes(set);
    const double headers = medianMs([&] { checkSetNotes(set); });
    std::vector<unsigned char> bytes;
    const double whole = medianMs([&] {
        for (const std::string& file : setNoteFiles())
            readNoteFile(set / file, bytes);
    });
    const unsigned long long before = test::bytesReadByThisThread();
    checkSetNotes(set);
    const double perNote = double(test::bytesReadByThisThread() - before) / double(setNoteFiles().size());

    const fs::path chained = rig.programDir() / "chained.mp3";
    // 8 MB of empty ID3v2 tags, then a second of frames: mpg123 alone would read ten bytes at a time.
    test::writeBytes(chained, test::behindEmptyTags(test::silentFrames(test::kCdFrames, 40)));
    checkNoteFile(chained);
    const double chainedCheck = medianMs([&] { checkNoteFile(chained); });
    const double chainedRead = medianMs([&] { readNoteFile(chained, bytes); });

    // A 30 s note as LAME writes one, alone and with junk behind it that mpg123 gives up on.
    const test::Bytes note = test::lameNote({.samples = 30 * 44100});
    const fs::path single = rig.programDir() / "single.mp3";
    const auto checkOf = [&](const test::Bytes& bytes) {
        test::writeBytes(single, bytes);
        checkNoteFile(single);
        return medianMs([&] { checkNoteFile(single); });
    };
    const double noteCheck = checkOf(note);
    const double zerosCheck = checkOf(note + test::Bytes(kNoteFileLimit - note.size(), 0));
    test::Bytes noise(kNoteFileLimit - note.size());
    std::mt19937 random(8);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<unsigned char>(random()); });
    const double noiseCheck = checkOf(note + noise);

    // A user's pick: the window's thread only asks for the check.
    QComboBox* combo = sound.cmbNotes();
    const double held = medianMs([&] {
        combo->setCurrentIndex(combo->findText("large"));
        emit combo->activated(combo->currentIndex());
    });
    const auto asked = Clock::now();
    if (!QTest::qWaitFor([&] { return !sound.setChecker().busy(); }, 60000))
        std::fprintf(stderr, "bench: the check of the last pick never came back\n");
    const double reported = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();

    std::printf("%-54s %-22s %s\n", "figure (87 notes of 8 MB; medians of 15 picks)", "measured", "goal");
    row("set check: each tag skipped unread", fmt("%.1f ms", headers), "-");
    row("  reading every note whole instead", fmt("%.1f ms", whole), "-");
    row("set check: bytes read per note", fmt("%.0f", perNote), "its frames (480 KB), not its tag");
    row("check of an 8 MB note of 838,000 chained tags", fmt("%.1f ms", chainedCheck), "about reading it once");
    row("  reading it once", fmt("%.1f ms", chainedRead), "-");
    row("check of a 30 s note", fmt("%.2f ms", noteCheck), "about 0.5 ms");
    row("check of a 30 s note, zeros behind it to 8 MB", fmt("%.0f ms", zerosCheck), "0.1 to 0.4 s");
    row("check of a 30 s note, random bytes behind it to 8 MB", fmt("%.0f ms", noiseCheck), "0.1 to 0.4 s");
    row("a pick holds the window's thread", fmt("%.3f ms", held), "< 1 frame (16.7 ms)");
    row("  its result said, from the last pick", fmt("%.1f ms", reported), "-");
    return 0;
}
