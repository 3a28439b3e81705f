#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "chords/chordlists.h"
#include "custom/customchords.h"
#include "fretboard/fretboard.h"
#include "neckview/necklayout.h"
#include "neckview/neckview.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "support/customcheck.h"
#include "support/neckcheck.h"
#include "support/perstring_values.h"
#include "support/soundcheck.h"
#include "support/windowprocess.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

namespace quorvel {
namespace {

using Loads = std::vector<std::pair<std::string, std::string>>;

std::string padded(std::string text, std::size_t width)
{
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// --- Start-up ------------------------------------------------------------------------------------

TEST(CustomStartUp, SavedChordsFollowTheSeparatorAtEntry74)
{
    const std::string sep = padded("-(custom)-", 98);
    const std::string cmaj = test::cdataLine("Cmaj", "x.3.2.0.1.0");
    const std::string g = test::cdataLine("Big G", "3.2.0.0.0.3");
    auto many = [](int count) {
        std::vector<std::string> lines;
        for (int i = 1; i <= count; ++i)
            lines.push_back(test::cdataLine("c" + std::to_string(i), "0.0.0.0.0.0"));
        return lines;
    };
    std::vector<std::string> first199 = {"-(custom)-"};
    for (int i = 1; i <= 199; ++i)
        first199.push_back("c" + std::to_string(i));
    struct Case {
        std::string what;
        std::optional<std::string> file; // nothing: no file at all
        std::vector<std::string> entries; // from index 74 on
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, {"-(custom)-"}},
        {"empty file", "", {"-(custom)-"}},
        {"the separator alone", test::cdataBytes({}), {"-(custom)-"}},
        {"three chords", test::cdataBytes({cmaj, g, test::cdataLine("Zed", "x.x.0.2.3.2")}),
         {"-(custom)-", "Cmaj", "BigG", "Zed"}},
        {"byte-order mark, LF, blank and empty last lines",
         "\xEF\xBB\xBF" + sep + "\n\n" + cmaj + "\n   \n" + g + "\n\n", {"-(custom)-", "Cmaj", "BigG"}},
        {"no separator", cmaj + "\r\n" + g + "\r\n", {"-(custom)-", "Cmaj", "BigG"}},
        {"lines cut short after string 4", sep + "\r\n" + cmaj.substr(0, 84) + "\r\n" + cmaj.substr(0, 90) + "\r\n",
         {"-(custom)-", "Cmaj", "Cmaj"}},
        {"non-ASCII names", test::cdataBytes({test::cdataLine("Café ü", "0.2.2.1.0.0"), "Gr\xFC\xDF" "e  0" + cmaj.substr(8)}),
         {"-(custom)-", "Caféü", "Grüße0"}},
        {"more than 200 lines", test::cdataBytes(many(205)), first199},
        {"a Windows-1252 name that reads as UTF-8", test::cdataBytes({"Caf\xE9\x80\x93" + cmaj.substr(6)}), {"-(custom)-", "Café€“"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig(test::Rig::Options{.load = false});
        if (c.file)
            test::writeCdata(rig, *c.file);
        MainWindow& w = rig.window();
        w.load();
        EXPECT_EQ(w.custom().cdatacount(), 0);
        EXPECT_EQ(w.lists().lstRoot()->count(), 74);
        rig.clock.advance(100);
        EXPECT_EQ(test::rootEntries(rig, 74), c.entries);
        EXPECT_EQ(w.custom().cdatacount(), static_cast<int>(c.entries.size()));
        EXPECT_EQ(w.progressions().progcount, 0);
        EXPECT_EQ(w.progressions().nextbeat, 1);
        EXPECT_FALSE(w.custom().tmrLoadC().enabled());
        EXPECT_TRUE(rig.audio.ops({"play"}).empty());
        EXPECT_TRUE(rig.messages.shown.empty());
        // What was read is what stays: the file is not rewritten by starting.
        if (c.file) {
            EXPECT_EQ(test::readCdata(rig), *c.file);
        }
    }
}

// --- The file as a user, a broken install or a hostile tester may leave it ----------------------------

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void makeSocket(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof(address.sun_path));
    std::copy_n(path.c_str(), path.string().size(), address.sun_path);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(fd); // the socket file stays
}

std::string utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (char c : text)
        out += std::string{c, '\0'};
    return out;
}

TEST(CustomFile, SpecialAndForeignFilesAreReadAsFarAsTheyGoAndNeverRewritten)
{
    using V = std::vector<std::string>;
    using Make = std::function<void(const fs::path& cdata, const fs::path& elsewhere)>;
    const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
    // Cells changed by hand: kept as read and written back so, as the file's other bytes are.
    const std::string odd = test::cdataBytes({test::cdataLine("Odd", "X.21.05..x.05")});
    const std::string added = test::cdataLine("New", "x.3.2.0.1.0") + "\r\n"; // C major is on the neck
    const std::string crcrlf = test::cdataLine("-(custom)-", ".....") + "\r\r\n" + test::cdataLine("Mine", "x.0.2.2.1.0") + "\r\r\n";
    const auto file = [](std::string bytes) -> Make {
        return [bytes](const fs::path& cdata, const fs::path&) { writeFile(cdata, bytes); };
    };
    const auto linkTo = [](fs::path target, std::optional<std::string> bytes = std::nullopt) -> Make {
        return [target, bytes](const fs::path& cdata, const fs::path& elsewhere) {
            const fs::path to = target.is_absolute() ? target : elsewhere / target;
            if (bytes)
                writeFile(to, *bytes);
            fs::create_symlink(to, cdata);
        };
    };
    // Why the file was not read whole, naming it as given: said at start-up with its full path,
    // and by the refused save as "Cdata.dat".
    using Cause = std::function<std::string(const std::string& file)>;
    const auto isA = [](std::string what) -> Cause {
        return [what](const std::string& file) { return file + " is " + what + ", not a regular file"; };
    };
    const auto notRow = [](int line) -> Cause {
        return [line](const std::string& file) { return custom::lineNotRowCause(line, file); };
    };
    const auto shorter = [](int line) -> Cause {
        return [line](const std::string& file) {
            return custom::lineNotRowCause(line, custom::CdataTable::LineFault::ShorterThanRow, file);
        };
    };
    const auto said = [](std::string what) -> Cause {
        return [what](const std::string& file) { return file + what; };
    };
    const Cause tooManyRows = [](const std::string& file) {
        return file + " holds more rows than the list of custom chords takes (200, the separator row included)";
    };
    std::vector<std::string> lines10000;
    V first199 = {"-(custom)-"};
    for (int i = 1; i <= 10000; ++i) {
        lines10000.push_back(test::cdataLine("c" + std::to_string(i), "x.3.2.0.1.0"));
        if (i <= 199)
            first199.push_back("c" + std::to_string(i));
    }
    const auto notRewritten = [](const std::string& cause) { return cause + ", so the file is not rewritten."; };
    struct Case {
        std::string what;
        Make make;
        V entries;         // listed from index 74 on
        Cause cause;       // why the file was not read whole; empty when it was
        std::string says;  // the save's message holds this, when the file was read whole
        std::string after; // the file after a save that went through; "" when the save is refused
    };
    const std::vector<Case> cases = {
        {"no file", [](const fs::path&, const fs::path&) {}, {"-(custom)-"}, {}, std::string(custom::kSavedText),
         test::cdataBytes({}) + added},
        {"chord file", file(mine), {"-(custom)-", "Mine"}, {}, std::string(custom::kSavedText), mine + added},
        {"hand-edited cells", file(odd), {"-(custom)-", "Odd"}, {}, std::string(custom::kSavedText), odd + added},
        // The new row stands on a line of its own, and what followed the last row still follows it.
        {"CR CR LF line ends", file(crcrlf), {"-(custom)-", "Mine"}, {}, std::string(custom::kSavedText), crcrlf + added},
        {"a last line holding Ctrl-Z", file(mine + "\x1A"), {"-(custom)-", "Mine"}, {}, std::string(custom::kSavedText),
         mine + added + "\x1A"},
        // A line shorter than a row is none, and never comes back as one.
        {"a short line between two rows",
         file(test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0"), "hello world", test::cdataLine("Yours", "3.2.0.0.0.3")})),
         {"-(custom)-", "Mine", "Yours"}, shorter(3), "", ""},
        {"FIFO", [](const fs::path& cdata, const fs::path&) { ASSERT_EQ(mkfifo(cdata.c_str(), 0644), 0); },
         {"-(custom)-"}, isA("a FIFO"), "", ""},
        {"socket", [](const fs::path& cdata, const fs::path&) { makeSocket(cdata); }, {"-(custom)-"}, isA("a socket"), "", ""},
        {"folder", [](const fs::path& cdata, const fs::path&) { fs::create_directory(cdata); }, {"-(custom)-"},
         isA("a folder"), "", ""},
        {"link to /dev/null", linkTo("/dev/null"), {"-(custom)-"}, isA("a symbolic link to a device"), "", ""},
        {"link to /dev/zero", linkTo("/dev/zero"), {"-(custom)-"}, isA("a symbolic link to a device"), "", ""},
        {"dangling link", linkTo("gone.dat"), {"-(custom)-"}, isA("a symbolic link that leads nowhere"), "", ""},
        {"link to a chord file", linkTo("chords.dat", mine), {"-(custom)-", "Mine"}, {}, "is a symbolic link", ""},
        {"link to a text file", linkTo("notes.txt", "Shopping list\n" + std::string(150, '-') + "\nmilk\n"),
         {"-(custom)-"}, shorter(1), "", ""},
        {"UTF-16", file(utf16(mine)), {"-(custom)-"}, said(" is UTF-16 text, not a chord file"), "", ""},
        {"overlong line", file(mine + std::string(5000, 'a') + "\r\n" + test::cdataLine("After", "0.0.0.0.0.0")),
         {"-(custom)-", "Mine", "After"}, notRow(3), "", ""},
        {"NUL byte", file(test::cdataBytes({std::string("Mi\0ne", 5) + test::cdataLine("", "x.0.2.2.1.0").substr(5)})),
         {"-(custom)-"}, said(" holds a NUL byte at line 2, which no chord row holds"), "", ""},
        {"10,000 rows", file(test::cdataBytes(lines10000)), first199, tooManyRows, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig(test::Rig::Options{.load = false});
        QTemporaryDir elsewhereDir;
        const fs::path elsewhere = elsewhereDir.path().toStdString();
        const fs::path cdata = rig.programDir() / "Cdata.dat";
        c.make(cdata, elsewhere);
        const V programBefore = test::describeFolder(rig.programDir());
        const V elsewhereBefore = test::describeFolder(elsewhere);

        test::startUp(rig); // returns: nothing blocks
        EXPECT_EQ(test::rootEntries(rig, 74), c.entries);
        EXPECT_TRUE(rig.messages.shown.empty()) << "nothing is said before the window is on screen";
        ASSERT_TRUE(rig.show());
        // A file not read whole is said once at start-up, over the window, naming it and the cause.
        if (c.cause) {
            ASSERT_EQ(rig.messages.shown.size(), 1u);
            EXPECT_EQ(rig.messages.shown[0].title, "Quorvel Guitar Chord Dictionary");
            EXPECT_EQ(rig.messages.shown[0].text.toStdString(), c.cause(cdata.string()) + std::string(custom::kStartupNotReadTail));
            EXPECT_EQ(rig.messages.shown[0].icon, MessageBoxes::Icon::Exclamation);
        } else {
            EXPECT_TRUE(rig.messages.shown.empty());
        }
        rig.messages.shown.clear();
        test::saveAs(rig, "New");

        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_EQ(rig.messages.shown[0].title, "Save Chord");
        const std::string says = c.cause ? notRewritten(c.cause("Cdata.dat")) : c.says;
        EXPECT_NE(rig.messages.shown[0].text.toStdString().find(says), std::string::npos)
            << rig.messages.shown[0].text.toStdString();
        EXPECT_EQ(test::describeFolder(elsewhere), elsewhereBefore) << "nothing outside the program folder changes";
        if (c.after.empty()) {
            EXPECT_EQ(test::rootEntries(rig, 74), c.entries);
            EXPECT_EQ(rig.window().custom().cdatacount(), static_cast<int>(c.entries.size()));
            EXPECT_EQ(test::describeFolder(rig.programDir()), programBefore) << "the file is as it was";
        } else {
            V entries = c.entries;
            entries.push_back("New");
            EXPECT_EQ(test::rootEntries(rig, 74), entries);
            EXPECT_EQ(test::describePath(cdata), "file:" + c.after);
        }
    }
}

// What a window shows and plays of root-list entry 75, the first saved chord, chosen as the user
// chooses it: its name, the neck, the TAB texts and line, the chart, and the strum.
struct ShownChord {
    std::string name;
    std::vector<std::string> markers, tabs;
    std::string line;
    std::vector<QRectF> dots, rings, crosses;
    std::vector<std::pair<std::string, std::string>> played; // player, note file
};

ShownChord showFirstSavedChord(const std::string& cdataBytes)
{
    test::Rig rig(test::Rig::Options{.load = false});
    test::writeCdata(rig, cdataBytes);
    test::startUp(rig);
    MainWindow& w = rig.window();
    EXPECT_TRUE(w.custom().cdata().complete());
    w.lists().selectRoot(75);
    rig.clock.advance(100); // the TAB line's tick and the chord sound loader
    ShownChord shown;
    shown.name = w.chart().lblCustname()->text().toStdString();
    shown.markers = test::markers(w.neck());
    shown.tabs = test::values(w.neck().tabfret);
    shown.line = w.neck().lblTab()->text().toStdString();
    const ChartLayout chart = w.chart().flash()->layout();
    shown.dots = chart.dots;
    shown.rings = chart.rings;
    shown.crosses = chart.crosses;
    rig.audio.clearLog();
    w.sound().cmdStrum()->click();
    rig.clock.advance(600);
    for (const FakeAudio::Op& op : rig.audio.ops({"play"}))
        shown.played.emplace_back(op.player, fs::path(op.value).filename().string());
    return shown;
}

// A row a writer left (a Windows-1252 name whose bytes are UTF-8 too, a UTF-8 row an editor
// stripped of its trailing blanks, a tab in it, cells with characters that show as blanks, as
// nothing or full-width) is shown on the neck, the TAB line and the chart and strummed as its ASCII
// twin is, the same row under an ASCII name of as many columns as written by this program.
TEST(CustomFile, EachRowIsShownAndStrummedAsItsAsciiTwinIs)
{
    const auto line = [](const std::string& name, std::size_t columns, const std::string& tab) {
        return name + std::string(28 - columns, ' ') + test::cdataLine("", tab).substr(28);
    };
    const auto stripped = [](std::string text) { return text.erase(text.find_last_not_of(' ') + 1); };
    struct Case {
        const char* what;
        std::string line, twin;
        std::string name;      // as the window shows it
        std::size_t sounding;  // strings the strum plays: not those whose cell names no fret
    };
    const std::vector<Case> cases = {
        {"a Windows-1252 name that is UTF-8 too", line("\xC3\xA9" "Am", 4, "10.12.12.11.10.10"),
         line("AeAm", 4, "10.12.12.11.10.10"), "Ã©Am", 6},
        {"a UTF-8 row stripped of its trailing blanks", stripped(line("АБВГДЕЖЗИКЛМНО", 14, "x.3.2.0.1.")),
         line("ABCDEFGHIKLMNO", 14, "x.3.2.0.1."), "АБВГДЕЖЗИКЛМНО", 5},
        // High e is silent, not a second string 5.
        {"string 6 empty, the line trimmed after string 5's cell", stripped(line("C", 1, "x.3.2.0.1.")),
         line("C", 1, "x.3.2.0.1."), "C", 5},
        {"a tab after the last cell", line("G", 1, "3.2.0.0.0.3") + "\t", line("G", 1, "3.2.0.0.0.3"), "G", 6},
        {"a tab inside a name", line("Big\tG", 5, "3.2.0.0.0.3"), line("Big G", 5, "3.2.0.0.0.3"), "BigG", 6},
        {"no-break, zero-width and ideographic spaces, a soft hyphen and U+FEFF in cells",
         line("Odd", 3, "x.3\u00A0.\u200B2.0\u3000.\u00AD1.\uFEFF0"), line("Odd", 3, "x.3.2.0.1.0"), "Odd", 6},
        {"full-width cells", line("Wide", 4, "\uFF58.\uFF13.\uFF12.\uFF10.\uFF11.\uFF11\uFF12"), line("Wide", 4, "x.3.2.0.1.12"),
         "Wide", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShownChord shown = showFirstSavedChord(test::cdataBytes({c.line}));
        const ShownChord twin = showFirstSavedChord(test::cdataBytes({c.twin}));
        EXPECT_EQ(shown.name, c.name);
        EXPECT_EQ(shown.markers, twin.markers);
        EXPECT_EQ(shown.tabs, twin.tabs);
        EXPECT_EQ(shown.line, twin.line);
        EXPECT_EQ(shown.dots, twin.dots);
        EXPECT_EQ(shown.rings, twin.rings);
        EXPECT_EQ(shown.crosses, twin.crosses);
        EXPECT_EQ(shown.played, twin.played);
        EXPECT_EQ(shown.played.size(), c.sounding);
    }
}

// --- Several windows on one file ----------------------------------------------------------------------

using V = std::vector<std::string>;

// The rows of the file in the program folder, by name, the separator first.
std::vector<std::string> fileRows(const fs::path& programDir)
{
    std::vector<std::string> names;
    const custom::CdataTable cdata = custom::CdataFile(programDir).load();
    for (const custom::customchord& row : cdata.rows())
        names.push_back(row.name);
    return names;
}

TEST(CustomShare, TwoProgramsSavingToOneFolderKeepEveryRow)
{
    QTemporaryDir dir;
    const fs::path programDir = dir.path().toStdString();
    writeFile(programDir / "Cdata.dat", test::cdataBytes({}));
    test::WindowProcess a(programDir), b(programDir);
    ASSERT_EQ(a.startUp().entries, V{"-(custom)-"}) << a.errors();
    ASSERT_EQ(b.startUp().entries, V{"-(custom)-"}) << b.errors();
    using Said = std::vector<std::pair<std::string, std::string>>;
    const auto said = [](std::string_view text) { return Said{{"Save Chord", std::string(text)}}; };

    // In turn: each save keeps what the other saved, and lists it by then.
    struct Turn {
        test::WindowProcess* window;
        std::string name;
        std::string_view says;
        V entries;
    };
    const std::vector<Turn> turns = {
        {&a, "A1", custom::kSavedText, {"-(custom)-", "A1"}},
        {&b, "B1", custom::kSavedText, {"-(custom)-", "A1", "B1"}},
        {&a, "A2", custom::kSavedText, {"-(custom)-", "A1", "B1", "A2"}},
        // The other window's name, saved since this one last looked, is taken.
        {&b, "A2", custom::kNameExistsText, {"-(custom)-", "A1", "B1", "A2"}},
        {&b, "B2", custom::kSavedText, {"-(custom)-", "A1", "B1", "A2", "B2"}},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        const test::WindowProcess::Reply reply = turn.window->saveAs(turn.name);
        ASSERT_TRUE(reply.answered) << turn.window->errors();
        EXPECT_EQ(reply.messages, said(turn.says));
        EXPECT_EQ(reply.entries, turn.entries);
    }
    EXPECT_EQ(fileRows(programDir), (V{"-(custom)-", "A1", "B1", "A2", "B2"}));

    // At the same time: each save waits for the other's, and nothing is lost.
    for (int round = 1; round <= 10; ++round) {
        a.sendSaveAs("a" + std::to_string(round));
        b.sendSaveAs("b" + std::to_string(round));
        for (test::WindowProcess* window : {&a, &b}) {
            const test::WindowProcess::Reply reply = window->receive();
            ASSERT_TRUE(reply.answered) << window->errors();
            EXPECT_EQ(reply.messages, said(custom::kSavedText));
        }
    }
    V rows = fileRows(programDir);
    V expected = {"-(custom)-", "A1", "B1", "A2", "B2"};
    for (int round = 1; round <= 10; ++round) {
        expected.push_back("a" + std::to_string(round));
        expected.push_back("b" + std::to_string(round));
    }
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    // By its next save each window lists the file as it is, in its order.
    for (auto [window, name] : {std::pair{&a, "lastA"}, std::pair{&b, "lastB"}}) {
        const test::WindowProcess::Reply reply = window->saveAs(name);
        ASSERT_TRUE(reply.answered) << window->errors();
        EXPECT_EQ(reply.entries, fileRows(programDir));
    }
    EXPECT_EQ(test::describeFolder(programDir), (V{"Cdata.dat=" + test::describePath(programDir / "Cdata.dat")}))
        << "no temporary file is left";
}

// The file replaced while the window runs, as restoring a backup does: the save lists the file
// as it is then, keeps the chosen chord chosen where it now stands, and chooses nothing when it is
// gone. What the neck shows, and so what the strum plays, stays as it was.
TEST(CustomShare, ASaveListsTheFileAsItIsNow)
{
    const std::string alpha = test::cdataLine("Alpha", "x.3.2.0.1.0");
    const std::string beta = test::cdataLine("Beta", "3.2.0.0.0.3");
    const std::string bothGone = "Alpha and Beta are no longer in Cdata.dat; they were removed outside this window.";
    const std::string alphaGone = "Alpha is no longer in Cdata.dat; it was removed outside this window.";
    struct Case {
        const char* what;
        int chosen;             // the root-list entry chosen before the save
        V now;                  // the file's chord lines when Gamma is saved
        V entries;              // the root list from entry 74 on afterwards
        int current;            // the chosen entry afterwards
        std::string note;       // said after the save's own message
    };
    const std::vector<Case> cases = {
        {"nothing changed", 76, {alpha, beta}, {"-(custom)-", "Alpha", "Beta", "Gamma"}, 76, ""},
        {"an older copy holding only the separator", 76, {}, {"-(custom)-", "Gamma"}, -1, bothGone},
        {"the chosen chord moves up", 76, {beta}, {"-(custom)-", "Beta", "Gamma"}, 75, alphaGone},
        {"the chosen chord is removed", 75, {beta}, {"-(custom)-", "Beta", "Gamma"}, -1, alphaGone},
        {"the separator is chosen", 74, {}, {"-(custom)-", "Gamma"}, 74, bothGone},
        {"a dictionary chord is chosen", 9, {}, {"-(custom)-", "Gamma"}, 9, bothGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig(test::Rig::Options{.load = false});
        MainWindow& w = rig.window();
        test::writeCdata(rig, test::cdataBytes({alpha, beta}));
        test::startUp(rig);
        w.lists().selectRoot(c.chosen);
        rig.clock.advance(100);
        const auto strum = [&] {
            rig.audio.clearLog();
            w.sound().cmdStrum()->click();
            rig.clock.advance(600);
            return rig.audio.ops({"play"});
        };
        const std::vector<FakeAudio::Op> played = strum();
        const std::vector<std::string> tabs = test::values(w.neck().tabfret);
        const std::vector<std::string> markers = test::markers(w.neck());
        const QString shownName = w.chart().lblCustname()->text();

        test::writeCdata(rig, test::cdataBytes(c.now));
        rig.chartLog().clear();
        test::saveAs(rig, "Gamma");
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_EQ(rig.messages.shown[0].title, "Save Chord");
        EXPECT_EQ(rig.messages.shown[0].text.toStdString(), std::string(custom::kSavedText) + (c.note.empty() ? "" : "\n\n" + c.note));
        EXPECT_EQ(rig.messages.shown[0].icon, c.note.empty() ? MessageBoxes::Icon::None : MessageBoxes::Icon::Exclamation);
        V lines = c.now;
        lines.push_back(test::cdataLine("Gamma", custom::tabname(w.neck().tabfret)));
        EXPECT_EQ(test::readCdata(rig), test::cdataBytes(lines));
        EXPECT_EQ(test::rootEntries(rig, 74), c.entries);
        EXPECT_EQ(w.custom().cdatacount(), static_cast<int>(c.entries.size()));

        QListWidget* list = w.lists().lstRoot();
        EXPECT_EQ(list->currentRow(), c.current);
        EXPECT_EQ(list->selectedItems().size(), c.current < 0 ? 0 : 1);
        EXPECT_TRUE(rig.chartLog().entries().empty()) << "no lookup ran";
        EXPECT_EQ(test::values(w.neck().tabfret), tabs);
        EXPECT_EQ(test::markers(w.neck()), markers);
        EXPECT_EQ(w.chart().lblCustname()->text(), shownName);
        EXPECT_EQ(strum(), played) << "the strum plays the chord on the neck";
        if (c.current > 74) {
            int number = c.current;
            w.custom().showcustomchord(number);
            EXPECT_EQ(w.chart().lblCustname()->text(), shownName) << "the entry chosen shows the chord it names";
        }

        test::Rig again(test::Rig::Options{.load = false, .programDir = rig.programDir()});
        test::startUp(again);
        EXPECT_EQ(test::rootEntries(again, 74), c.entries);
    }
}

// Root reads every file, so as root the window runs in a child that has become nobody.
TEST(CustomStartUp, AFileThatCannotBeReadIsSaidOnceOverTheWindowAndKept)
{
    QTemporaryDir dir;
    const fs::path programDir = dir.path().toStdString();
    const fs::path cdata = programDir / "Cdata.dat";
    const std::string mine = test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0")});
    writeFile(cdata, mine);
    fs::permissions(cdata, fs::perms::none);
    // The folder stays root's; nobody may read it but not write there.
    fs::permissions(programDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    test::WindowProcess window(programDir, test::WindowProcess::User::Unprivileged);

    const test::WindowProcess::Reply started = window.startUp();
    ASSERT_TRUE(started.answered) << window.errors();
    EXPECT_EQ(started.entries, V{"-(custom)-"});
    EXPECT_TRUE(started.messages.empty()) << "nothing is said before the window is on screen";
    const test::WindowProcess::Reply shown = window.show();
    ASSERT_TRUE(shown.answered) << window.errors();
    const std::string cause = " could not be read (Permission denied)";
    // The missing sound sets are said first, by the load handler; then the file, by the loader.
    ASSERT_EQ(shown.messages.size(), 2u);
    EXPECT_EQ(shown.messages[1], (std::pair<std::string, std::string>{
                                     "Quorvel Guitar Chord Dictionary",
                                     cdata.string() + cause + std::string(custom::kStartupNotReadTail)}));

    const test::WindowProcess::Reply refused = window.saveAs("New");
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0].second, "Cdata.dat" + cause + ", so the file is not rewritten. Your custom chord was not saved.");
    EXPECT_EQ(window.show().messages.size(), 0u) << "said once";
    fs::permissions(cdata, fs::perms::owner_read);
    EXPECT_EQ(test::describeFolder(programDir), V{"Cdata.dat=file:" + mine});
}

// --- Showing a saved chord -------------------------------------------------------------------------

// A program folder whose file holds the rows below, started as the user finds it: C major shown,
// its sound in bank 1 and every string tagged "preset".
struct SavedChords {
    SavedChords()
    {
        // A hand-edited row: "", "21", "X" and "05" are no fret texts, so those strings stay as
        // they were on the neck and in the pairs; the TAB line shows the cells as read. "21" and
        // "05" are numbers all the same: handed to the neck, they load nothing but clear the
        // name choice and tell the chart.
        test::writeCdata(rig, test::cdataBytes({test::cdataLine("Muted", "x.x.x.x.x.x"),
                                                 test::cdataLine("Cmaj", "x.3.2.0.1.0"),
                                                 test::cdataLine("High", "15.13.20.14.17.20"),
                                                 test::cdataLine("Open", "0.0.0.0.0.0"),
                                                 test::cdataLine("Odd", ".21.X.x.05.3")}));
        test::startUp(rig);
        rig.audio.clearLog();
        rig.chartLog().clear();
    }
    // Shows list entry `index` the way the root list's click reaches it.
    int show(int index)
    {
        test::selectRoot(rig, index);
        int number = index;
        w.custom().showcustomchord(number);
        return number;
    }

    test::Rig rig{test::Rig::Options{.load = false}};
    MainWindow& w = rig.window();
    NeckView& neck = w.neck();
    SoundEngine& sound = w.sound();
};

class Recall : public ::testing::Test, protected SavedChords {};

TEST_F(Recall, PutsTheRowOnTheNeckAndIntoThePairsSilently)
{
    using V = std::vector<std::string>;
    const V cmajFiles = {"x.mp3", "2_3.mp3", "3_2.mp3", "4_0.mp3", "5_1.mp3", "6_0.mp3"};
    struct Case {
        std::string name;
        int index;
        V notefiles, markers, tokens, tabs;
        std::string line; // the TAB line a tick later
        Loads loads;
        std::vector<int> nextvoice;
        std::vector<std::string> stopTimers;
        int nineNines; // "99"s the chart receives, one per note change
    };
    const std::vector<Case> cases = {
        {"Muted", 75, V(6, "x.mp3"), V(6, "x"), V(6, "x"), V(6, "x"), " x   x   x   x   x   x",
         {{"MediaPlayer1", "x.mp3"}, {"MediaPlayer2", "x.mp3"}, {"MediaPlayer3", "x.mp3"},
          {"MediaPlayer4", "x.mp3"}, {"MediaPlayer5", "x.mp3"}, {"MediaPlayer6", "x.mp3"}},
         {2, 2, 2, 2, 2, 2},
         {"tmrStopstring1", "tmrStopstring2", "tmrStopstring3", "tmrStopstring4", "tmrStopstring5", "tmrStopstring6"},
         0},
        {"Cmaj", 76, cmajFiles, {"x", "3735", "3000", "o", "2235", "o"}, {"x", "a3", "d2", "g0", "b1", "ehigh0"},
         {"x", "3", "2", "0", "1", "0"}, " x   3   2   0   1   0",
         {{"MediaPlayer1", "x.mp3"}, {"MediaPlayer2", "2_3.mp3"}, {"MediaPlayer3", "3_2.mp3"},
          {"MediaPlayer4", "4_0.mp3"}, {"MediaPlayer5", "5_1.mp3"}, {"MediaPlayer6", "6_0.mp3"}},
         {2, 2, 2, 2, 2, 2}, {"tmrStopstring1"}, 5},
        // Shown at the stored frets, sounded by the high-fret rule.
        {"High", 77, {"1_15.mp3", "2_13.mp3", "3_20.mp3", "4_14.mp3", "5_17.mp3", "6_20.mp3"},
         {"9870", "9120", "11475", "9510", "10575", "11475"}, {"e15", "a13", "d20", "g14", "b17", "ehigh20"},
         {"15", "13", "20", "14", "17", "20"}, "15 13 20 14 17 20",
         {{"MediaPlayer1", "2_10.mp3"}, {"MediaPlayer2", "3_8.mp3"}, {"MediaPlayer3", "5_11.mp3"},
          {"MediaPlayer4", "5_10.mp3"}, {"MediaPlayer5", "6_12.mp3"}, {"MediaPlayer6", "6_20.mp3"}},
         {2, 2, 2, 2, 2, 2}, {}, 6},
        {"Open", 78, {"1_0.mp3", "2_0.mp3", "3_0.mp3", "4_0.mp3", "5_0.mp3", "6_0.mp3"}, V(6, "o"),
         {"e0", "a0", "d0", "g0", "b0", "ehigh0"}, V(6, "0"), " 0   0   0   0   0   0",
         {{"MediaPlayer1", "1_0.mp3"}, {"MediaPlayer2", "2_0.mp3"}, {"MediaPlayer3", "3_0.mp3"},
          {"MediaPlayer4", "4_0.mp3"}, {"MediaPlayer5", "5_0.mp3"}, {"MediaPlayer6", "6_0.mp3"}},
         {2, 2, 2, 2, 2, 2}, {}, 6},
        // Strings 1, 2, 3 and 5 keep C major's files and markers; nothing of them reaches a player.
        {"Odd", 79, {"x.mp3", "2_3.mp3", "3_2.mp3", "x.mp3", "5_1.mp3", "6_3.mp3"},
         {"x", "3735", "3000", "x", "2235", "3735"}, {"x", "a3", "d2", "x", "b1", "ehigh3"},
         {"", "21", "X", "x", "05", "3"}, " 21   X   x 05   3",
         {{"MediaPlayer4", "x.mp3"}, {"MediaPlayer6", "6_3.mp3"}},
         {1, 1, 1, 2, 1, 2}, {"tmrStopstring4"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedChords fresh;
        EXPECT_EQ(fresh.show(c.index), c.index - 73);
        EXPECT_EQ(test::values(fresh.w.lists().notefile), c.notefiles);
        EXPECT_EQ(test::markers(fresh.neck), c.markers);
        EXPECT_EQ(test::values(fresh.neck.lastnotefret), c.tokens);
        EXPECT_EQ(test::values(fresh.neck.tabfret), c.tabs);
        EXPECT_EQ(fresh.rig.audio.log(), test::loadOps(fresh.sound, c.loads));
        EXPECT_EQ(test::values(fresh.sound.nextvoice), c.nextvoice);
        EXPECT_EQ(test::values(fresh.sound.notesource), V(6, kCustom));
        std::vector<std::string> timers = {"tmrLoadchord"};
        timers.insert(timers.end(), c.stopTimers.begin(), c.stopTimers.end());
        EXPECT_EQ(test::soundTimersOn(fresh.rig), timers);
        EXPECT_EQ(fresh.rig.chartLog().entries(),
                  std::vector<test::ChartLog::Entry>(static_cast<size_t>(c.nineNines), {"varE", "99"}));
        QLabel* name = fresh.w.chart().lblCustname();
        EXPECT_EQ(name->text().toStdString(), c.name);
        EXPECT_FALSE(name->isHidden());

        // 150 ms later each muted string's older voice is halted; nothing has played.
        fresh.rig.audio.clearLog();
        fresh.rig.clock.advance(SoundEngine::kStopDelayMs);
        std::vector<FakeAudio::Op> halts;
        for (const std::string& timer : c.stopTimers)
            halts.push_back({"MediaPlayer1" + timer.substr(timer.size() - 1), "halt", ""});
        EXPECT_EQ(fresh.rig.audio.ops({"halt", "play"}), halts);
        EXPECT_TRUE(fresh.rig.clock.enabledTimers() == std::vector<std::string>{"tmrTab"});
        fresh.rig.clock.advance(100);
        EXPECT_EQ(fresh.neck.lblTab()->text().toStdString(), c.line);
    }
}

TEST_F(Recall, IndexesThatNameNoSavedChordShowNothing)
{
    for (int index : {-1, 0, 73, 74, 80, 273, 1000}) {
        SCOPED_TRACE(index);
        int number = index;
        w.custom().showcustomchord(number);
        EXPECT_EQ(number, index - 73);
    }
    EXPECT_TRUE(rig.audio.log().empty());
    EXPECT_TRUE(rig.chartLog().entries().empty());
    EXPECT_TRUE(w.chart().lblCustname()->isHidden());
    EXPECT_EQ(sound.nextvoice, PerString<int>(1));
    EXPECT_EQ(test::values(sound.notesource), std::vector<std::string>(6, kPreset));
}

TEST_F(Recall, ChoosingTheEntryShowsItAndTheStrumPlaysThePairs)
{
    w.lists().selectRoot(76); // "Cmaj"
    EXPECT_FALSE(w.lists().lstVar()->isEnabled());
    EXPECT_EQ(w.lists().varText(), "maj");
    EXPECT_TRUE(w.lists().listchord);
    EXPECT_EQ(w.chart().lblCustname()->text(), "Cmaj");
    EXPECT_EQ(test::values(neck.tabfret), (std::vector<std::string>{"x", "3", "2", "0", "1", "0"}));

    rig.clock.advance(100);
    rig.audio.clearLog();
    sound.cmdStrum()->click();
    const auto plays = test::playsWithin(rig, 600);
    std::vector<std::pair<int64_t, std::string>> expected;
    for (int s = 1; s <= kStrings; ++s)
        expected.emplace_back(200 + 60 * (s - 1), "MediaPlayer" + std::to_string(s));
    EXPECT_EQ(plays, expected) << "each string from the newest voice of its pair";
}

TEST_F(Recall, ProgressionEntriesShareTheRoutine)
{
    const PerString<std::string> cmaj = test::perString<std::string>({"x", "3", "2", "0", "1", "0"});
    // Twice in a row, as a progression's list click does: every note in both voices, toggles back.
    for (int call = 0; call < 2; ++call)
        w.custom().showstoredchord("Cmaj (4)", cmaj, StoredChordShow::ProgressionEntry);
    EXPECT_EQ(sound.nextvoice, PerString<int>(1));
    const std::vector<std::string> files = {"x.mp3", "2_3.mp3", "3_2.mp3", "4_0.mp3", "5_1.mp3", "6_0.mp3"};
    for (int s = 1; s <= kStrings; ++s) {
        EXPECT_EQ(sound.voicePlayer(s, 1)->loadpath(), sound.notePath(files[static_cast<size_t>(s - 1)])) << s;
        EXPECT_EQ(sound.voicePlayer(s, 2)->loadpath(), sound.notePath(files[static_cast<size_t>(s - 1)])) << s;
    }
    EXPECT_EQ(test::values(neck.tabfret), test::values(cmaj));
    EXPECT_EQ(w.chart().lblCustname()->text(), "Cmaj (4)");
    EXPECT_EQ(test::markers(neck), (std::vector<std::string>{"x", "3735", "3000", "o", "2235", "o"}));
}

TEST_F(Recall, WhileAProgressionPlaysOnlyMutedStringsAndMarkersChange)
{
    w.lists().selectRoot(2); // D major on the chart: x.x.0.2.3.2
    rig.clock.advance(100);
    rig.audio.clearLog();
    rig.chartLog().clear();
    const PerString<std::string> entry = test::perString<std::string>({"3", "x", "0", "5", "x", "15"});
    w.custom().showstoredchord("G-ish", entry, StoredChordShow::ProgressionPlaying);

    EXPECT_EQ(rig.audio.log(), test::loadOps(sound, {{"MediaPlayer2", "x.mp3"}, {"MediaPlayer5", "x.mp3"}}));
    EXPECT_EQ(test::values(sound.nextvoice), (std::vector<int>{1, 2, 1, 1, 2, 1}));
    EXPECT_EQ(test::markers(neck), (std::vector<std::string>{"3735", "x", "o", "5070", "x", "9870"}));
    EXPECT_EQ(test::values(neck.tabfret), test::values(entry)) << "the TAB line shows the entry, not the chart";
    EXPECT_TRUE(rig.chartLog().entries().empty());
    EXPECT_TRUE(w.chart().lblCustname()->isHidden());
    EXPECT_EQ(test::values(sound.notesource), std::vector<std::string>(6, kPreset));
    EXPECT_EQ(test::soundTimersOn(rig), (std::vector<std::string>{"tmrLoadchord", "tmrStopstring2", "tmrStopstring5"}));
}

// A saved cell that names no fret leaves its string's markers on the neck as they were, gets no
// mark in the chart, and is silent in the strum: the string's voices still hold the chord before.
TEST(CustomStrum, AStringWhoseCellNamesNoFretIsSilent)
{
    test::Rig rig(test::Rig::Options{.load = false});
    const custom::customchord sparse{"Sparse", test::perString<std::string>({"05", "21", "-1", "3.5", "12", "x"})};
    test::writeCdata(rig, test::cdataBytes({custom::formatRow(sparse)}));
    test::startUp(rig);
    MainWindow& w = rig.window();
    SoundEngine& sound = w.sound();
    ASSERT_EQ(test::rootEntries(rig, 74), (std::vector<std::string>{"-(custom)-", "Sparse"}));
    const std::vector<std::string> cmajMarkers = test::markers(w.neck());

    w.lists().selectRoot(75);
    rig.clock.advance(100);
    std::vector<std::string> markers = cmajMarkers;
    markers[4] = std::to_string(neck::fretleft(12));
    markers[5] = "x";
    EXPECT_EQ(test::markers(w.neck()), markers) << "strings 1 to 4 keep C major's markers";
    PerString<std::string> tabs = w.neck().tabfret;
    for (std::string& tab : tabs)
        std::erase(tab, ' ');
    EXPECT_EQ(tabs, sparse.frets);
    const ChartLayout chart = w.chart().flash()->layout();
    EXPECT_TRUE(chart.rings.empty());
    EXPECT_EQ(chart.crosses.size(), 1u) << "string 6";
    EXPECT_EQ(chart.dots.size() + chart.fretNumbers.size(), 1u) << "string 5";

    rig.audio.clearLog();
    const int64_t pressed = rig.clock.now();
    sound.cmdStrum()->click();
    EXPECT_EQ(test::playsWithin(rig, 600), (std::vector<std::pair<int64_t, std::string>>{{440, "MediaPlayer5"}, {500, "MediaPlayer6"}}));
    EXPECT_EQ(rig.audio.ops({"play"}), (std::vector<FakeAudio::Op>{{"MediaPlayer5", "play", sound.notePath("5_12.mp3")},
                                                                    {"MediaPlayer6", "play", sound.notePath("x.mp3")}}));
    // Both of the strum's chain, which string 1's tick began though it played nothing.
    const auto tick = [pressed](int64_t due) { return TickNote{ManualClock::at(pressed + due), ManualClock::at(pressed + 200)}; };
    EXPECT_EQ(rig.audio.starts(), (std::vector<FakeAudio::Start>{{"MediaPlayer5", tick(440)}, {"MediaPlayer6", tick(500)}}));

    // A click on the neck gives a string a fret again, and the strum plays it.
    w.fretboard().fretClick(1, 3);
    rig.clock.advance(1000);
    rig.audio.clearLog();
    sound.cmdStrum()->click();
    const auto played = test::playsWithin(rig, 600);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].first, 200) << "string 1";
}

// --- Saved, restarted, strummed ----------------------------------------------------------------------

TEST(CustomRestart, ASavedChordIsListedAfterARestartAndStrummed)
{
    test::Rig first(test::Rig::Options{.load = false});
    test::startUp(first);
    first.dialogs.queue([](QDialog& tab) {
        const std::vector<std::string> texts = {"3", "x", "0", "0", "15", "20"};
        const char* boxes[] = {"txtE", "txtA", "txtD", "txtG", "txtB", "txtEhigh"};
        for (int i = 0; i < 6; ++i)
            tab.findChild<QLineEdit*>(boxes[i])->setText(QString::fromStdString(texts[static_cast<size_t>(i)]));
        tab.findChild<QPushButton*>("cmdMakechord")->click();
    });
    first.window().custom().cmdTab()->click();
    first.clock.advance(100);
    first.dialogs.queue([](QDialog& save) {
        save.findChild<QRadioButton*>("optCust")->setChecked(true);
        save.findChild<QLineEdit*>("Text1")->setText("Night Song");
        save.findChild<QPushButton*>("cmdSave")->click();
    });
    first.window().custom().cmdSavechord()->click();
    EXPECT_EQ(test::rootEntries(first, 74), (std::vector<std::string>{"-(custom)-", "NightSong"}));

    test::Rig again(test::Rig::Options{.load = false, .programDir = first.programDir()});
    test::startUp(again);
    MainWindow& w = again.window();
    EXPECT_EQ(test::rootEntries(again, 74), (std::vector<std::string>{"-(custom)-", "NightSong"}));
    w.lists().selectRoot(75);
    EXPECT_EQ(w.chart().lblCustname()->text(), "NightSong");
    again.clock.advance(100);
    again.audio.clearLog();
    w.sound().cmdStrum()->click();
    again.clock.advance(600);
    const std::vector<std::string> files = {"1_3.mp3", "x.mp3", "3_0.mp3", "4_0.mp3", "6_10.mp3", "6_20.mp3"};
    std::vector<FakeAudio::Op> expected;
    for (int s = 1; s <= kStrings; ++s)
        expected.push_back({"MediaPlayer" + std::to_string(s), "play", w.sound().notePath(files[static_cast<size_t>(s - 1)])});
    EXPECT_EQ(again.audio.ops({"play"}), expected);
}

} // namespace
} // namespace quorvel
