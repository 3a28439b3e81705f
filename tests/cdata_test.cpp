/*
 * Tests the custom chord file Cdata.dat end to end. The codec maps a CdataTable to fixed-column
 * lines and back: the name fills columns 1–28, strings 1–5 take 14 columns each, and string 6
 * starts at column 99. It also covers the table's row limit and list lookups, and CdataFile, which
 * loads the file and saves under a folder lock through a temporary file that replaces Cdata.dat.
 * saveChord joins these: it rereads the file, adds the row, writes it, and updates the window's
 * table along with a rowAfter map of where each listed row went. A fault hook fails a chosen step,
 * and fork runs the cases that must limit or kill a process.
 */
#include "custom/cdatacodec.h"
#include "custom/cdatafile.h"
#include "support/customcheck.h"
#include "support/rig.h"
#include "support/windowprocess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>

namespace quorvel::custom {
namespace {

// A row as "name|f1|f2|f3|f4|f5|f6".
std::string describe(const customchord& row)
{
    // Row 1 of every table is the separator, which describes as kSep because its six cells are
    // empty.
    std::string out = row.name;
    for (const std::string& fret : row.frets)
        out += "|" + fret;
    return out;
}

// One string per table row in order, the separator included, so a whole table compares as one
// vector.
std::vector<std::string> describe(const CdataTable& cdata)
{
    std::vector<std::string> out;
    for (const customchord& row : cdata.rows())
        out.push_back(describe(row));
    return out;
}

// The array's element 0 goes to string 1: row.frets is indexed 1 to 6 here.
customchord chord(std::string name, std::array<std::string, 6> frets)
{
    customchord row{std::move(name), {}};
    for (int s = 1; s <= 6; ++s)
        row.frets[s] = frets[static_cast<std::size_t>(s - 1)];
    return row;
}

// Pads with blanks up to width but never shortens: resize to the larger of width and the current
// size.
std::string padded(std::string text, std::size_t width)
{
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// A line as an older release wrote it, built by hand from the column table (ASCII only).
std::string fixedLine(const std::string& name, const std::array<std::string, 6>& frets)
{
    // The name takes 28 columns and strings 1–5 take 14 each, so 98 columns stand before string 6.
    // A one-character string 6 gives a 99-character line and "20" gives 100.
    std::string line = padded(name, 28);
    for (std::size_t i = 0; i < 5; ++i)
        line += padded(frets[i], 14);
    return line + frets[5];
}

// The separator row with all six cells empty: the name padded to 98, so the line ends where string
// 6 would start.
const std::string kSeparatorLine = padded("-(custom)-", 98);
const std::string kSep = "-(custom)-||||||";

// An empty table encodes to the separator line alone with a CR LF end, and reading that back gives
// a complete table of one row.
TEST(CdataCodec, SeparatorRowIsThe98CharacterLine)
{
    EXPECT_EQ(formatRow(separatorRow()), kSeparatorLine);
    EXPECT_EQ(kSeparatorLine.size(), 98u);
    EXPECT_EQ(encodeCdata(CdataTable{}), kSeparatorLine + "\r\n");
    const CdataTable read = parseCdata(kSeparatorLine + "\r\n");
    EXPECT_EQ(describe(read), std::vector<std::string>{kSep});
    EXPECT_TRUE(read.complete());
}

TEST(CdataCodec, RowsAreWrittenInFixedColumnsAndReadBackExactly)
{
    // Counted in code points after decoding, not in bytes.
    struct Case {
        customchord row;
        std::size_t characters; // of the line
    };
    // "a" with cells x 3 2 0 1 0 gives 28 + 70 + 1 = 99 characters, all "20" gives 100, and
    // "short5" with string 6 empty gives 98. The non-ASCII names also give 99, because the padding
    // counts characters rather than bytes.
    const std::vector<Case> cases = {
        {chord("a", {"x", "3", "2", "0", "1", "0"}), 99},
        {chord("20.20.20.20.20.20", {"20", "20", "20", "20", "20", "20"}), 100},
        {chord("abcdefghijklmnopqrstuvwxyz12", {"0", "0", "0", "0", "0", "x"}), 99},
        {chord("Dür", {"x", "x", "0", "2", "3", "2"}), 99},
        {chord("ÄÖÜäöüßéèêëàâçñøåæœÀÉÈÊËÎÏÔÛ", {"1", "3", "3", "2", "1", "1"}), 99},
        {chord("和弦", {"x", "0", "2", "2", "1", "0"}), 99},
        {chord("🎸🎸", {"3", "2", "0", "0", "0", "3"}), 99},
        {chord("short5", {"x", "x", "x", "x", "12", ""}), 98},
        {chord("only6", {"", "", "", "", "", "7"}), 99},
    };
    CdataTable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.name);
        // decodeText turns the UTF-8 line into code points, so indexes below are columns, not byte
        // offsets.
        const std::u32string line = decodeText(formatRow(c.row));
        EXPECT_EQ(line.size(), c.characters);
        // The name fills columns 1-28 and string 1 starts at column 29, whatever the name's bytes.
        EXPECT_EQ(line.substr(0, 28).find_last_not_of(U' ') + 1, decodeText(c.row.name).size());
        // String 1's cell must begin at index 28, which is column 29.
        EXPECT_EQ(encodeUtf8(line.substr(28, c.row.frets[1].size())), c.row.frets[1]);
        // Each row also goes into one table, so the whole file can be round-tripped after the
        // loop.
        ASSERT_TRUE(table.add(c.row));
    }
    const std::string bytes = encodeCdata(table);
    const CdataTable read = parseCdata(bytes);
    // The parsed table must equal the built one, and encoding it again must reproduce the same
    // bytes.
    EXPECT_EQ(read, table);
    EXPECT_EQ(encodeCdata(read), bytes);
}

// For ASCII names the writer's output equals the hand-built column lines, with CR LF after each
// line and the separator first.
TEST(CdataCodec, AsciiRowsAreByteForByteTheOldLines)
{
    CdataTable table;
    ASSERT_TRUE(table.add(chord("x.3.2.0.1.0", {"x", "3", "2", "0", "1", "0"})));
    ASSERT_TRUE(table.add(chord("Bigstretch", {"20", "x", "0", "15", "20", "20"})));
    EXPECT_EQ(encodeCdata(table), kSeparatorLine + "\r\n" + fixedLine("x.3.2.0.1.0", {"x", "3", "2", "0", "1", "0"}) + "\r\n" +
                                      fixedLine("Bigstretch", {"20", "x", "0", "15", "20", "20"}) + "\r\n");
}

TEST(CdataCodec, ReadsFieldsByColumnsWithoutBlanks)
{
    // "Open G" spans the name field with a blank inside it. String 1 is "3", strings 2 to 5 are
    // blank, and string 6's "x" sits at column 99.
    const std::string twoWords = padded("Open G", 28) + padded("3", 14) + padded("", 14 * 4) + "x";
    const std::string line100 = fixedLine("Hi", {"1", "2", "3", "4", "5", "20"});
    const std::string line99 = fixedLine("Lo", {"1", "2", "3", "4", "5", "x"});
    ASSERT_EQ(line100.size(), 100u);
    ASSERT_EQ(line99.size(), 99u);
    // The blank inside "Open G" is dropped, and 100- and 99-character lines both read as rows.
    EXPECT_EQ(describe(parseCdata(kSeparatorLine + "\r\n" + twoWords + "\r\n" + line100 + "\r\n" + line99 + "\r\n")),
              (std::vector<std::string>{kSep, "OpenG|3|||||x", "Hi|1|2|3|4|5|20", "Lo|1|2|3|4|5|x"}));
    // An ASCII line reads one way only: each field is its cell, whatever blanks stand around it.
    const std::string edited = fixedLine("Apart", {" x", " 3 ", "2 0", "0", "  1", "0"});
    // The cells " 3 ", "2 0" and "  1" read as 3, 20 and 1, because an ASCII line's fields are
    // fixed and every blank in them is dropped.
    EXPECT_EQ(describe(parseCdata(kSeparatorLine + "\r\n" + edited + "\r\n")),
              (std::vector<std::string>{kSep, "Apart|x|3|20|0|1|0"}));
}

// Each damaged file must still read as complete, with the separator as row 1, and survive an
// encode-parse round trip unchanged. A missing separator is supplied, a later separator line stays
// as an ordinary row, and LF, CR and CR LF ends all split lines.
TEST(CdataCodec, DamagedFilesKeepEveryReadableRow)
{
    const std::string cmaj = fixedLine("Cmaj", {"x", "3", "2", "0", "1", "0"});
    const std::string g = fixedLine("G", {"3", "2", "0", "0", "0", "3"});
    const std::string sep = kSeparatorLine;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
    };
    // Cut at 84, the Cmaj line ends with string 4's field, so strings 5 and 6 are empty. Cut at
    // 86, columns 85–86 hold "1 ", so string 5 is 1. Cut at 98, only string 6 is lost.
    const std::vector<Case> cases = {
        {"empty file", "", {kSep}},
        {"only blank lines", "\r\n  \r\n\n", {kSep}},
        {"separator without line end", sep, {kSep}},
        {"byte-order mark", "\xEF\xBB\xBF" + sep + "\r\n" + cmaj + "\r\n", {kSep, "Cmaj|x|3|2|0|1|0"}},
        {"LF line ends", sep + "\n" + cmaj + "\n" + g + "\n", {kSep, "Cmaj|x|3|2|0|1|0", "G|3|2|0|0|0|3"}},
        {"CR line ends", sep + "\r" + cmaj + "\r", {kSep, "Cmaj|x|3|2|0|1|0"}},
        {"empty last line", sep + "\r\n" + cmaj + "\r\n\r\n", {kSep, "Cmaj|x|3|2|0|1|0"}},
        {"blank lines between", sep + "\r\n\r\n" + padded("", 40) + "\r\n\t\r\n" + cmaj, {kSep, "Cmaj|x|3|2|0|1|0"}},
        {"no separator", cmaj + "\r\n" + g + "\r\n", {kSep, "Cmaj|x|3|2|0|1|0", "G|3|2|0|0|0|3"}},
        {"separator not first", cmaj + "\r\n" + sep + "\r\n", {kSep, "Cmaj|x|3|2|0|1|0", kSep}},
        {"a separator with cells after row 1", cmaj + "\r\n" + fixedLine("-(custom)-", {"?", "", "", "", "", ""}),
         {kSep, "Cmaj|x|3|2|0|1|0", "-(custom)-|?|||||"}},
        {"line ends after string 4", sep + "\r\n" + cmaj.substr(0, 84), {kSep, "Cmaj|x|3|2|0||"}},
        {"line ends inside string 5", sep + "\r\n" + cmaj.substr(0, 86), {kSep, "Cmaj|x|3|2|0|1|"}},
        {"line ends before string 6", sep + "\r\n" + cmaj.substr(0, 98), {kSep, "Cmaj|x|3|2|0|1|"}},
        {"long line of blanks", sep + "\r\n" + padded("", 5000) + "\r\n" + cmaj, {kSep, "Cmaj|x|3|2|0|1|0"}},
        // Hand-edited cells are kept as read (blanks aside) and written back as they are; a
        // control character is read as a blank.
        {"cells that are no fret",
         sep + "\r\n" + fixedLine("Odd", {"X", "21", "05", "-1", "2.5", "1\x01"}) + "\r\n" + fixedLine("Odd2", {"+3", "x1", "0x", "", "1/2", "x"}),
         {kSep, "Odd|X|21|05|-1|2.5|1", "Odd2|+3|x1|0x||1/2|x"}},
        {"a tab and other control characters after cells",
         sep + "\r\n" + fixedLine("Ctl", {"3\t", "2\x1B", "0\x7F", "0\x0B", "0\x01\x02", "3\t"}),
         {kSep, "Ctl|3|2|0|0|0|3"}},
        {"a tab past a row", sep + "\r\n" + padded(cmaj, 100) + "\t\r\n" + g, {kSep, "Cmaj|x|3|2|0|1|0", "G|3|2|0|0|0|3"}},
        {"separator row with odd fret texts", fixedLine("-(custom)-", {"X", "21", "05", "", "?", "-1"}) + "\r\n" + cmaj,
         {"-(custom)-|X|21|05||?|-1", "Cmaj|x|3|2|0|1|0"}},
        {"control characters in a name", sep + "\r\n" + fixedLine("A\tb\x7F" "c", {"0", "0", "0", "0", "0", "0"}), {kSep, "Abc|0|0|0|0|0|0"}},
        {"blank name", sep + "\r\n" + fixedLine("", {"0", "2", "2", "1", "0", "0"}), {kSep, "|0|2|2|1|0|0"}},
        {"invalid UTF-8 in a name", sep + "\r\n" + fixedLine("\xC3\x28\xED\xA0\x80", {"0", "0", "0", "0", "0", "0"}),
         {kSep, "Ã(í\u00A0\u20AC|0|0|0|0|0|0"}},
    };
    // SCOPED_TRACE adds the case's name to any failure reported inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CdataTable read = parseCdata(c.bytes);
        EXPECT_EQ(describe(read), c.rows);
        EXPECT_TRUE(read.complete());
        // Whatever was read must come back equal after writing and reading again.
        EXPECT_EQ(parseCdata(encodeCdata(read)), read);
    }
}

// Each case has a line that is no chord row. The table must name the first such line, counted from
// 1 with the separator line included, and its fault kind. It must be incomplete and full, so
// nothing can be added and the file is not rewritten. Rows before and after the faulty line are
// still listed.
TEST(CdataCodec, LinesThatAreNoChordRowAreNamedAndKeepTheFileAsItIs)
{
    using Fault = CdataTable::LineFault;
    const std::string cmaj = fixedLine("Cmaj", {"x", "3", "2", "0", "1", "0"});
    const std::string g = fixedLine("G", {"3", "2", "0", "0", "0", "3"});
    const std::string sep = kSeparatorLine + "\r\n";
    // Widens each byte to two, with the zero byte after it (little-endian) or before it
    // (big-endian), and optionally puts the byte-order mark first.
    const auto utf16 = [](std::string_view text, bool littleEndian, bool mark = true) {
        std::string out = !mark ? "" : littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : text)
            out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    // A UTF-8 name, "Äpart", of 6 bytes in its 28 columns.
    const auto utf8Line = [](const std::array<std::string, 6>& frets) {
        // fixedLine pads "part" to 28 bytes; erasing one blank and prefixing the 2-byte Ä leaves
        // 29 bytes but 28 characters, so read by bytes every cell falls one column right of its
        // field.
        std::string line = fixedLine("part", frets);
        return "\xC3\x84" + line.erase(27, 1);
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
        int line;
        Fault fault = Fault::NotChordRow;
    };
    const std::vector<Case> cases = {
        {"101 characters", sep + cmaj + "\r\n" + padded(g, 100) + "x\r\n", {kSep, "Cmaj|x|3|2|0|1|0"}, 3},
        {"blanks and more past a row", sep + padded(cmaj, 110) + "3\r\n" + g, {kSep, "G|3|2|0|0|0|3"}, 2},
        // A line that reads two ways is a row only where its cells stand first in their fields,
        // with blanks after them, as a writer leaves them: a blank before a cell, or a second cell
        // in a field, is what a row read a column off shows.
        {"a blank before a cell", sep + cmaj + "\r\n" + utf8Line({" x", "3", "2", "0", "1", "0"}), {kSep, "Cmaj|x|3|2|0|1|0"}, 3},
        {"a number between blanks", sep + utf8Line({"x", " 3 ", "2", "0", "1", "0"}) + "\r\n" + g, {kSep, "G|3|2|0|0|0|3"}, 2},
        {"two cells in a field", sep + utf8Line({"x", "3", "2 0", "0", "1", "0"}) + "\r\n" + g, {kSep, "G|3|2|0|0|0|3"}, 2},
        {"a cell in string 5's field after blanks", sep + utf8Line({"x", "3", "2", "0", "  1", "0"}), {kSep}, 2},
        {"5,000 characters", sep + padded(cmaj.substr(0, 98), 5000) + "x\r\n" + g, {kSep, "G|3|2|0|0|0|3"}, 2},
        {"NUL byte", sep + cmaj + "\r\n" + std::string("G\0", 2) + g.substr(2) + "\r\n" + g, {kSep, "Cmaj|x|3|2|0|1|0", "G|3|2|0|0|0|3"}, 3,
         Fault::NulByte},
        {"only a NUL byte", sep + std::string(1, '\0') + "\r\n" + cmaj, {kSep, "Cmaj|x|3|2|0|1|0"}, 2, Fault::NulByte},
        {"a program's bytes", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0", 20), {kSep}, 1, Fault::NulByte},
        {"UTF-16 little-endian", utf16(sep + cmaj + "\r\n", true), {kSep}, 1, Fault::Utf16},
        {"UTF-16 big-endian", utf16(sep + cmaj + "\r\n", false), {kSep}, 1, Fault::Utf16},
        {"UTF-16 little-endian without a mark", utf16(sep + cmaj + "\r\n", true, false), {kSep}, 1, Fault::Utf16},
        {"UTF-16 big-endian without a mark", utf16(cmaj + "\r\n", false, false), {kSep}, 1, Fault::Utf16},
        {"UTF-16 whose characters hold no zero byte", utf16(sep, true) + "\x2D\x4E\x2D\x4E", {kSep}, 1, Fault::Utf16},
        {"first of two", sep + padded(cmaj, 119) + "x\r\n" + std::string(1, '\0'), {kSep}, 2},
        // A line ending before string 5's field is told by its shape, whatever it holds.
        {"hello world between two rows", sep + cmaj + "\r\nhello world\r\n" + g, {kSep, "Cmaj|x|3|2|0|1|0", "G|3|2|0|0|0|3"}, 3,
         Fault::ShorterThanRow},
        {"a line of garbage", sep + "this is a line of garbage!! @#$%^&*()\r\n" + cmaj, {kSep, "Cmaj|x|3|2|0|1|0"}, 2,
         Fault::ShorterThanRow},
        {"83 characters", sep + cmaj.substr(0, 83) + "\r\n" + g, {kSep, "G|3|2|0|0|0|3"}, 2, Fault::ShorterThanRow},
        {"a name alone", sep + "Lonely\r\n", {kSep}, 2, Fault::ShorterThanRow},
        {"the separator's name and more", "-(custom)- and more\n" + cmaj, {kSep, "Cmaj|x|3|2|0|1|0"}, 1, Fault::ShorterThanRow},
        {"the separator's name past the name field", padded("", 28) + "-(custom)-\n" + cmaj, {kSep, "Cmaj|x|3|2|0|1|0"}, 1,
         Fault::ShorterThanRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CdataTable read = parseCdata(c.bytes);
        EXPECT_EQ(describe(read), c.rows);
        // lineNotRow gives the line number of the first faulty line; the cases compare it with a
        // plain int.
        EXPECT_EQ(read.lineNotRow(), c.line);
        EXPECT_EQ(read.lineFault(), c.fault);
        EXPECT_FALSE(read.complete());
        EXPECT_TRUE(read.full()) << "nothing is added to a table that is not written back";
    }
    // Text whose zero bytes fall on both sides, or on neither, is no UTF-16.
    for (const std::string& bytes : {std::string(64, '\0'), sep + cmaj + std::string("\0", 1)})
        EXPECT_NE(parseCdata(bytes).lineFault(), Fault::Utf16);
}

// Every row of fret texts and empty cells that a save writes reads back as written, and so does it
// once an editor has trimmed the blanks after its last cell, wherever its line then ends. Trimmed
// short of string 5's field (strings 5 and 6 empty), a line is no row, as any shorter than 84
// columns is.
TEST(CdataCodec, EveryRowReadsAsWrittenTrimmedOrNot)
{
    // 23 cell texts: empty, "x", and frets 0 to 20.
    std::vector<std::string> texts = {"", "x"};
    for (int fret = 0; fret <= 20; ++fret)
        texts.push_back(std::to_string(fret));
    std::vector<std::string> wrong;
    int rows = 0;
    for (const std::string& s4 : texts)
        for (const std::string& s5 : texts)
            for (const std::string& s6 : texts) {
                // Strings 1–3 stay fixed, so 23 × 23 × 23 rows cover every mix of strings 4, 5 and
                // 6.
                const customchord row = chord("n", {"x", "3", "2", s4, s5, s6});
                const std::string line = formatRow(row);
                std::string trimmed = line;
                // Strips the trailing blanks as an editor would; the line then ends after the last
                // non-empty cell.
                trimmed.erase(trimmed.find_last_not_of(' ') + 1);
                for (const std::string& text : {line, trimmed}) {
                    const CdataTable read = parseCdata(kSeparatorLine + "\r\n" + text + "\r\n");
                    // Column 84 is the end of string 4's field, so only lines reaching string 5's
                    // field or beyond count as rows.
                    const bool isRow = text.size() >= 84;
                    rows += isRow;
                    // A row must read back complete as exactly two rows, the separator and this
                    // one; a line too short must be reported as ShorterThanRow.
                    const bool right = isRow ? read.complete() && read.cdatacount() == 2 && read.row(2) == row
                                             : read.lineFault() == CdataTable::LineFault::ShorterThanRow;
                    if (!right)
                        wrong.push_back(std::to_string(text.size()) + " columns: " + describe(row) + " read as " +
                                        testing::PrintToString(describe(read)));
                }
            }
    // 2 × 12167 lines minus 23: the trimmed lines with strings 5 and 6 both empty, one for each
    // string 4 text, end before column 84. That gives 24311 rows.
    EXPECT_EQ(rows, 2 * 23 * 23 * 23 - 23) << "only a trimmed line with strings 5 and 6 empty ends before column 84";
    // The message is streamed only when the check fails, so front() is reached only when wrong has
    // entries.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " read wrong, the first: " << wrong.front();
}

// A fret cell is read as it shows: a character that shows as an empty space is a blank, one that
// shows as nothing is left out, and full-width ASCII is ASCII, so the cell names the fret its TAB
// text shows. The name keeps its characters, and the line is written back as it was.
TEST(CdataCodec, AFretCellIsReadAsItShows)
{
    struct Case {
        const char* what;
        std::array<std::string, 6> cells;
        std::string name = "Odd";
        std::string read; // describe() of the row
    };
    const std::vector<Case> cases = {
        {"a no-break space after a cell", {"x", "3\u00A0", "2", "0", "1", "0"}, "Odd", "Odd|x|3|2|0|1|0"},
        {"a zero-width space before a cell", {"x", "3", "\u200B2", "0", "1", "0"}, "Odd", "Odd|x|3|2|0|1|0"},
        {"an ideographic space (U+3000)", {"x", "3", "2", "\u30000", "1\u3000", "0"}, "Odd", "Odd|x|3|2|0|1|0"},
        {"a soft hyphen inside a cell", {"x", "3", "2", "0", "1\u00AD2", "0"}, "Odd", "Odd|x|3|2|0|12|0"},
        {"a byte-order mark before a cell", {"x", "3", "2", "0", "1", "\uFEFF0"}, "Odd", "Odd|x|3|2|0|1|0"},
        {"full-width digits and x", {"\uFF58", "\uFF13", "\uFF12", "\uFF10", "\uFF11", "\uFF11\uFF12"}, "Odd", "Odd|x|3|2|0|1|12"},
        {"direction marks around a cell", {"\u202E12\u202C", "\u200E3", "2", "0", "1", "0"}, "Odd", "Odd|12|3|2|0|1|0"},
        {"a full-width capital X stays no fret", {"\uFF38", "3", "2", "0", "1", "0"}, "Odd", "Odd|X|3|2|0|1|0"},
        {"a cell of invisible characters only", {"x", "\u200B\u00A0", "2", "0", "1", "0"}, "Odd", "Odd|x||2|0|1|0"},
        {"a name keeps its no-break space", {"x", "3", "2", "0", "1", "0"}, "No\u00A0Break", "No\u00A0Break|x|3|2|0|1|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // formatRow puts the odd characters into the cells, and the parse must name the frets they
        // show.
        const std::string bytes = kSeparatorLine + "\r\n" + formatRow(chord(c.name, c.cells)) + "\r\n";
        const CdataTable read = parseCdata(bytes);
        ASSERT_TRUE(read.complete());
        EXPECT_EQ(describe(read), (std::vector<std::string>{kSep, c.read}));
        // The row keeps the line it was read from, so encoding gives back the exact bytes, odd
        // characters and all.
        EXPECT_EQ(encodeCdata(read), bytes);
    }
    // A line that shows nothing is a blank line, kept with the row after it.
    const std::string cmaj = fixedLine("Cmaj", {"x", "3", "2", "0", "1", "0"});
    // 99 bytes of invisible characters and blanks: the reader treats the line as blank, not as a
    // row.
    const std::string invisible = padded("\u200B\u00A0\u3000\uFEFF", 99);
    const CdataTable read = parseCdata(kSeparatorLine + "\r\n" + invisible + "\r\n" + cmaj + "\r\n");
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(describe(read), (std::vector<std::string>{kSep, "Cmaj|x|3|2|0|1|0"}));
    // The blank line's bytes are kept in the following row's line field, so a save writes them
    // back in place.
    EXPECT_EQ(read.row(2).line, invisible + "\r\n" + cmaj + "\r\n");
}

// count lines named c1, c2, … with the same frets, each ending in CR LF.
std::string chordLines(int count)
{
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += fixedLine("c" + std::to_string(i), {"x", "3", "2", "0", "1", "0"}) + "\r\n";
    return bytes;
}

// cdatacount includes the separator, so 199 chords plus the separator fill the table and the read
// is complete. A 200th chord is left out, which marks the read incomplete. With no separator in
// the file, the one supplied still takes a slot, and full() is true either way.
TEST(CdataCodec, TableHoldsAtMost200RowsAndMarksWhatItLeftOut)
{
    struct Case {
        const char* what;
        std::string bytes;
        int rows;
        std::string last;
        bool complete;
    };
    const std::string sep = kSeparatorLine + "\r\n";
    const std::vector<Case> cases = {
        {"199 chords", sep + chordLines(199), 200, "c199", true},
        {"199 chords and blank lines", sep + chordLines(199) + "\r\n  \r\n", 200, "c199", true},
        {"200 chords", sep + chordLines(200), 200, "c199", false},
        {"250 chords", sep + chordLines(250), 200, "c199", false},
        {"200 chords, no separator", chordLines(200), 200, "c199", false},
        {"199 chords, no separator", chordLines(199), 200, "c199", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CdataTable read = parseCdata(c.bytes);
        EXPECT_EQ(read.cdatacount(), c.rows);
        EXPECT_EQ(read.row(1).name, "-(custom)-");
        EXPECT_EQ(read.rows().back().name, c.last);
        EXPECT_EQ(read.complete(), c.complete);
        EXPECT_TRUE(read.full());
    }
}

TEST(CdataCodec, HugeFileIsReadUpToItsLimit)
{
    // The separator line and three chords, all well inside the file limit.
    const std::string head = kSeparatorLine + "\r\n" + chordLines(3);
    const std::string blanks(2 * kMaxFileBytes, '\n');
    // The blanks run past kMaxFileBytes, so the chord after them is never reached: 4 rows,
    // incomplete, and full so nothing is added.
    const CdataTable withBlanks = parseCdata(head + blanks + chordLines(1));
    EXPECT_EQ(withBlanks.cdatacount(), 4);
    EXPECT_FALSE(withBlanks.complete());
    EXPECT_TRUE(withBlanks.full());

    // One line longer than the limit yields only the supplied separator.
    const CdataTable oneHugeLine = parseCdata(std::string(3 * kMaxFileBytes, 'a'));
    EXPECT_EQ(describe(oneHugeLine), std::vector<std::string>{kSep});
    EXPECT_FALSE(oneHugeLine.complete());
}

TEST(CdataTable, ListIndexesAreCheckedBeforeUse)
{
    CdataTable table;
    ASSERT_TRUE(table.add(chord("A", {"x", "0", "2", "2", "2", "0"})));
    ASSERT_TRUE(table.add(chord("B", {"x", "2", "4", "4", "4", "2"})));
    // Row n sits at list index 73 + n. Indexes 75 and 76 are the two saved chords, 74 is the
    // separator, which gives no chord, and 77 and above fall past the three rows.
    EXPECT_EQ(CdataTable::listIndexOfRow(1), 74);
    for (int index : {-1, 0, 73, 74, 78, 273, 1000})
        EXPECT_EQ(table.savedChordAt(index), nullptr) << index;
    ASSERT_NE(table.savedChordAt(75), nullptr);
    EXPECT_EQ(table.savedChordAt(75)->name, "A");
    ASSERT_NE(table.savedChordAt(76), nullptr);
    EXPECT_EQ(table.savedChordAt(76)->name, "B");
}

// add accepts a row only when its line would read back as the same row. A 29-character name, a
// blank or tab in the name, an invalid UTF-8 byte, a blank before a cell, a 15-character cell and
// a line end inside a cell are refused, and each refusal leaves only the separator. The all-blank
// row is refused because its line would read as a blank line.
TEST(CdataTable, AddKeepsEveryRowWritable)
{
    const std::string longest(28, 'n');
    const std::vector<std::pair<customchord, bool>> cases = {
        {chord(longest, {"x", "0", "2", "2", "2", "0"}), true},
        {chord("ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ", {"0", "0", "0", "0", "0", "0"}), true},
        {chord("", {"0", "0", "0", "0", "0", "0"}), true},
        {chord("C", {"", "", "x", "", "", ""}), true},
        // Cells that are no fret text fit the line as well.
        {chord("C", {"0", "0", "0", "0", "0", "21"}), true},
        {chord("C", {"X", "05", "0", "0", "0", "0"}), true},
        {chord("C", {"12345678901234", "0", "0", "0", "0", "12"}), true},
        // String 6 stands from column 99 on, whatever string 5's cell holds before it.
        {chord("C", {"0", "0", "0", "0", "12345678901234", "12"}), true},
        // A line of blanks is skipped by the reader, so this row would not come back.
        {chord("", {"", "", "", "", "", ""}), false},
        {chord(longest + "n", {"0", "0", "0", "0", "0", "0"}), false},
        {chord("two words", {"0", "0", "0", "0", "0", "0"}), false},
        {chord("tab\there", {"0", "0", "0", "0", "0", "0"}), false},
        {chord("bad\xE9", {"0", "0", "0", "0", "0", "0"}), false},
        {chord("C", {" 3", "0", "0", "0", "0", "0"}), false},
        {chord("C", {"123456789012345", "0", "0", "0", "0", "0"}), false},
        {chord("C", {"0", "0", "0", "0", "0", "1/2"}), false}, // the line would be 101 characters
        {chord("C", {"0", "1\n2", "0", "0", "0", "0"}), false},
    };
    for (const auto& [row, accepted] : cases) {
        CdataTable table;
        EXPECT_EQ(table.add(row), accepted) << describe(row);
        EXPECT_EQ(table.cdatacount(), accepted ? 2 : 1);
    }
    CdataTable table;
    // Row 1 is the separator, so rows 2 to kMaxRows fill the table exactly.
    for (int i = 2; i <= kMaxRows; ++i)
        ASSERT_TRUE(table.add(chord("c" + std::to_string(i), {"0", "0", "0", "0", "0", "0"})));
    EXPECT_TRUE(table.full());
    EXPECT_FALSE(table.add(chord("one more", {"0", "0", "0", "0", "0", "0"})));
    EXPECT_EQ(table.cdatacount(), kMaxRows);
}

// Files on disk.
class CdataFileTest : public ::testing::Test {
protected:
    // Each test gets a new temporary folder, removed when the fixture ends, and a CdataFile for
    // it.
    QTemporaryDir dir;
    std::filesystem::path folder{dir.path().toStdString()};
    CdataFile file{folder};

    void write(const std::string& bytes)
    {
        // Binary mode writes the bytes as given, with no line-end translation.
        std::ofstream(file.path(), std::ios::binary) << bytes;
    }
    std::string read() const
    {
        std::ifstream in(file.path(), std::ios::binary);
        // Reads the whole file as raw bytes.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A line as a writer leaves it: the name's bytes, blanks to column 28 as it counted the name's
// columns, then the fret cells.
std::string writtenLine(const std::string& name, std::size_t columns, const std::array<std::string, 6>& frets)
{
    // The blanks after the name make up 28 minus the columns the writer counted, so a multibyte
    // name is followed by fewer blank bytes than an ASCII one of as many bytes.
    return name + std::string(28 - columns, ' ') + fixedLine("", frets).substr(28);
}

std::string withoutTrailingBlanks(std::string line)
{
    // On an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// Whatever wrote a row, its cells are read at their columns, as they are in its ASCII twin (the
// same row under an ASCII name of as many columns), and a save that adds a row writes every other
// row back as the bytes it was read from.
TEST_F(CdataFileTest, EachRowIsReadAtItsColumnsAsItsAsciiTwinIs)
{
    const std::array<std::string, 6> cmaj = {"x", "3", "2", "0", "1", "0"};
    const std::array<std::string, 6> wide = {"20", "x", "0", "15", "20", "20"};
    const std::array<std::string, 6> barre = {"10", "12", "12", "11", "10", "10"};
    const std::array<std::string, 6> c5 = {"x", "3", "2", "0", "1", ""};
    const std::array<std::string, 6> g = {"3", "2", "0", "0", "0", "3"};
    struct Case {
        const char* what;
        std::string line;   // in the file, without its line end
        std::string twin;   // the same row under an ASCII name
        std::string listed; // the name as the list shows it
    };
    // Each line's bytes read at more than one width. The reader must choose the reading whose
    // cells stand at their columns, as in the twin, and list the name under that reading.
    const std::vector<Case> cases = {
        {"ASCII", writtenLine("Cafe", 4, cmaj), writtenLine("Cafe", 4, cmaj), "Cafe"},
        {"UTF-8", writtenLine("Caf\xC3\xA9", 4, cmaj), writtenLine("Cafe", 4, cmaj), "Café"},
        {"UTF-8 in all 28 columns", writtenLine(repeated("\xC3\x89", 28), 28, wide), writtenLine(repeated("E", 28), 28, wide),
         repeated("É", 28)},
        {"Windows-1252", writtenLine("Caf\xE9", 4, cmaj), writtenLine("Cafe", 4, cmaj), "Café"},
        {"Windows-1252 that is UTF-8 by chance", writtenLine("Caf\xE9\x80\x93", 6, cmaj), writtenLine("Cafe12", 6, cmaj),
         "Café€“"},
        // Read as UTF-8 the line is a column short, and each cell runs into the next field.
        {"Windows-1252 that is UTF-8 by chance, a column short", writtenLine("\xC3\xA9" "Am", 4, barre),
         writtenLine("AeAm", 4, barre), "Ã©Am"},
        // Read a byte to a column the line is a whole field longer, and every cell one string up.
        {"UTF-8 whose trailing blanks an editor stripped", withoutTrailingBlanks(writtenLine("АБВГДЕЖЗИКЛМНО", 14, c5)),
         withoutTrailingBlanks(writtenLine("ABCDEFGHIKLMNO", 14, c5)), "АБВГДЕЖЗИКЛМНО"},
        {"a tab after the last cell", writtenLine("G", 1, g) + "\t", writtenLine("G", 1, g), "G"},
        {"a tab inside a name", writtenLine("Big\tG", 5, g), writtenLine("Big G", 5, g), "BigG"},
    };
    // The row every save in the loop adds, written in ASCII columns with CR LF.
    const std::string added = fixedLine("New", cmaj) + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(kSeparatorLine + "\r\n" + c.twin + "\r\n");
        // The twin is loaded first to give the frets the real line must match.
        const CdataTable twin = file.load();
        ASSERT_TRUE(twin.complete());
        const std::string old = kSeparatorLine + "\r\n" + c.line + "\r\n";
        write(old);
        CdataTable cdata = file.load();
        // On failure the message names the line the reader rejected.
        ASSERT_TRUE(cdata.complete()) << (cdata.lineNotRow() ? "line " + std::to_string(*cdata.lineNotRow()) : "");
        ASSERT_EQ(cdata.cdatacount(), 2);
        EXPECT_EQ(cdata.row(2).name, c.listed);
        EXPECT_EQ(cdata.row(2).frets, twin.row(2).frets);

        // The save must keep the read line's bytes untouched and append the new row after it.
        ASSERT_TRUE(saveChord(cdata, file, file.tryLock(), true, "New", chord("", cmaj).frets).saved);
        EXPECT_EQ(read(), old + added) << "the row is written back byte for byte";
        EXPECT_EQ(file.load(), cdata);
    }

    // The one shape the columns cannot tell: Windows-1252 that is UTF-8 throughout and moves every
    // cell by a whole field reads as UTF-8, as a UTF-8 row stripped of its trailing blanks must.
    // Read so it ends at column 86, before string 6.
    write(kSeparatorLine + "\r\n" + writtenLine(repeated("\xC3\xA9", 14), 28, wide) + "\r\n");
    // Read as UTF-8, the 14 two-byte é count 14 columns, not 28, so everything after them moves 14
    // columns left. String 1's "20" joins the name, each cell moves one string up, and string 6 is
    // empty.
    EXPECT_EQ(describe(file.load()), (std::vector<std::string>{kSep, repeated("é", 14) + "20|x|0|15|20|20|"}));
}

// Blanks after a row are no part of it: the row is read as without them, and written back with them.
TEST_F(CdataFileTest, ARowWithBlanksAfterItIsARow)
{
    const std::string line99 = fixedLine("Lo", {"1", "2", "3", "4", "5", "x"});
    const std::string line100 = fixedLine("Hi", {"x", "2", "3", "4", "5", "20"});
    const std::string old1252 = padded("Caf\xE9\x80\x93", 28) + line100.substr(28);
    struct Case {
        const char* what;
        std::string bytes; // the whole file
        std::vector<std::string> rows;
    };
    const std::string sep = kSeparatorLine + "\r\n";
    // 99 + 3 blanks, 100 + 3, 99 + 40, 100 + 1, and a separator padded to 130 all read as the row
    // without its blanks.
    const std::vector<Case> cases = {
        {"99 characters and three blanks", sep + padded(line99, 102) + "\r\n", {kSep, "Lo|1|2|3|4|5|x"}},
        {"100 characters and three blanks", sep + padded(line100, 103) + "\r\n", {kSep, "Hi|x|2|3|4|5|20"}},
        {"99 characters and 40 blanks", sep + padded(line99, 139) + "\r\n", {kSep, "Lo|1|2|3|4|5|x"}},
        {"100 characters and one blank", sep + padded(line100, 101) + "\r\n", {kSep, "Hi|x|2|3|4|5|20"}},
        {"Windows-1252 that is UTF-8 by chance, and blanks", sep + padded(old1252, 110) + "\r\n", {kSep, "Café€“|x|2|3|4|5|20"}},
        {"the separator and blanks", padded(kSeparatorLine, 130) + "\r\n" + line99 + "\r\n", {kSep, "Lo|1|2|3|4|5|x"}},
    };
    const std::array<std::string, 6> cmaj = {"x", "3", "2", "0", "1", "0"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        CdataTable cdata = file.load();
        EXPECT_TRUE(cdata.complete());
        EXPECT_EQ(describe(cdata), c.rows);
        ASSERT_TRUE(saveChord(cdata, file, file.tryLock(), true, "New", chord("", cmaj).frets).saved);
        // The trailing blanks stay in the file, and the new row follows.
        EXPECT_EQ(read(), c.bytes + fixedLine("New", cmaj) + "\r\n");
    }
}

// An editor that trims the blanks at the ends of lines leaves a row whose string 6 is empty ending
// in string 5's cell, at column 85 to 97, and the separator row as its name alone. Each reads as its
// untrimmed twin, and a save keeps its bytes as they were, with the new row after them. Other lines
// shorter than a row, garbage among them, are still no row, and the file is kept as it is.
TEST_F(CdataFileTest, RowsAnEditorTrimmedReadAsTheirUntrimmedTwins)
{
    const std::array<std::string, 6> cmaj = {"x", "3", "2", "0", "1", "0"};
    const std::string added = fixedLine("New", cmaj) + "\r\n";
    struct Case {
        std::string what;
        std::string bytes; // the file
        std::string twin;  // the same file with its lines as a writer leaves them
    };
    std::vector<Case> cases;
    // Cells of 1 to 13 digits make trimmed lines that end at columns 85 to 97, inside string 5's
    // field.
    const std::string cells = "1234567890123";
    for (std::size_t length = 1; length <= cells.size(); ++length) {
        const std::string twin = fixedLine("C", {"x", "3", "2", "0", cells.substr(0, length), ""});
        const std::string trimmed = withoutTrailingBlanks(twin);
        ASSERT_EQ(trimmed.size(), 84 + length);
        cases.push_back({"string 5's cell ends at column " + std::to_string(trimmed.size()),
                         kSeparatorLine + "\r\n" + trimmed + "\r\n", kSeparatorLine + "\r\n" + twin + "\r\n"});
    }
    const std::string g = fixedLine("G", {"3", "2", "0", "0", "0", "3"}) + "\r\n";
    // A separator of 10 columns is its name alone; one of 50 is padded but still short of 98.
    for (const std::size_t columns : {10, 50})
        cases.push_back({"the separator trimmed to " + std::to_string(columns) + " columns",
                         padded("-(custom)-", columns) + "\r\n" + g, kSeparatorLine + "\r\n" + g});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.twin);
        // The twin gives the rows the trimmed file must read as.
        const CdataTable twin = file.load();
        ASSERT_TRUE(twin.complete());
        write(c.bytes);
        CdataTable cdata = file.load();
        ASSERT_TRUE(cdata.complete()) << (cdata.lineNotRow() ? "line " + std::to_string(*cdata.lineNotRow()) : "");
        EXPECT_EQ(describe(cdata), describe(twin));
        ASSERT_TRUE(saveChord(cdata, file, file.tryLock(), true, "New", chord("", cmaj).frets).saved);
        // The trimmed lines are not padded back out on save.
        EXPECT_EQ(read(), c.bytes + added) << "the trimmed bytes are kept as they were";
        EXPECT_EQ(file.load(), cdata);
    }
    // The issue's own row: x 3 2 0 1 with string 6 empty, trimmed, leaves high e silent.
    write(kSeparatorLine + "\r\n" + withoutTrailingBlanks(fixedLine("C", {"x", "3", "2", "0", "1", ""})) + "\r\n");
    // Cut after string 5's cell, the line still lands in its fields.
    EXPECT_EQ(describe(file.load()), (std::vector<std::string>{kSep, "C|x|3|2|0|1|"}));

    for (const std::string garbage : {"hello world", "                            -(custom)-"}) {
        SCOPED_TRACE(garbage);
        const std::string kept = kSeparatorLine + "\r\n" + fixedLine("G", {"3", "2", "0", "0", "0", "3"}) + "\r\n" + garbage + "\r\n";
        write(kept);
        CdataTable cdata = file.load();
        EXPECT_EQ(describe(cdata), (std::vector<std::string>{kSep, "G|3|2|0|0|0|3"}));
        EXPECT_EQ(cdata.lineNotRow(), 3);
        EXPECT_EQ(cdata.lineFault(), CdataTable::LineFault::ShorterThanRow);
        EXPECT_FALSE(saveChord(cdata, file, file.tryLock(), true, "New", chord("", cmaj).frets).saved);
        // The refused save leaves every byte as it was.
        EXPECT_EQ(read(), kept);
    }
}

// A save writes back every byte it found as it was, line ends, blank lines and a byte-order mark
// included, and puts its own row on a line of its own right after the last row.
TEST_F(CdataFileTest, TheFileIsWrittenBackAsItWasWithTheNewRowAfterTheLastRow)
{
    const std::string sep = kSeparatorLine;
    const std::string cmaj = fixedLine("Cmaj", {"x", "3", "2", "0", "1", "0"});
    const std::string added = fixedLine("New", {"x", "3", "2", "0", "1", "0"}) + "\r\n";
    struct Case {
        const char* what;
        std::string old;
        std::string saved; // the file after the save
    };
    // The new row always ends in CR LF, whatever the file's own line ends. It goes right after the
    // last row, before trailing blank lines or the Ctrl-Z mark. A last row without a line end gets
    // CR LF first, and a missing separator is inserted after any byte-order mark.
    const std::vector<Case> cases = {
        {"LF line ends", sep + "\n" + cmaj + "\n", sep + "\n" + cmaj + "\n" + added},
        {"CR line ends", sep + "\r" + cmaj + "\r", sep + "\r" + cmaj + "\r" + added},
        {"blank lines between rows", sep + "\r\n\r\n   \r\n\t\n" + cmaj + "\r\n", sep + "\r\n\r\n   \r\n\t\n" + cmaj + "\r\n" + added},
        {"no line end after the last row", sep + "\r\n" + cmaj, sep + "\r\n" + cmaj + "\r\n" + added},
        {"blank lines after the last row", sep + "\r\n" + cmaj + "\r\n\r\n  \r\n", sep + "\r\n" + cmaj + "\r\n" + added + "\r\n  \r\n"},
        {"a byte-order mark", "\xEF\xBB\xBF" + sep + "\r\n" + cmaj + "\r\n", "\xEF\xBB\xBF" + sep + "\r\n" + cmaj + "\r\n" + added},
        {"a byte-order mark and no separator", "\xEF\xBB\xBF" + cmaj + "\r\n", "\xEF\xBB\xBF" + sep + "\r\n" + cmaj + "\r\n" + added},
        {"no separator", cmaj + "\n", sep + "\r\n" + cmaj + "\n" + added},
        // A file passed through two converters: each line end is CR CR LF.
        {"CR CR LF line ends", sep + "\r\r\n" + cmaj + "\r\r\n", sep + "\r\r\n" + cmaj + "\r\r\n" + added},
        {"CR CR LF line ends and a blank line", sep + "\r\r\n" + cmaj + "\r\r\n\r\r\n", sep + "\r\r\n" + cmaj + "\r\r\n" + added + "\r\r\n"},
        // A DOS program's end-of-file mark stays the file's end.
        {"a last line holding Ctrl-Z", sep + "\r\n" + cmaj + "\r\n\x1A", sep + "\r\n" + cmaj + "\r\n" + added + "\x1A"},
        {"Ctrl-Z after the last row's line end and CR CR LF", sep + "\r\r\n" + cmaj + "\r\r\n\x1A",
         sep + "\r\r\n" + cmaj + "\r\r\n" + added + "\x1A"},
        {"Ctrl-Z right after the last row", sep + "\r\n" + cmaj + "\x1A", sep + "\r\n" + cmaj + "\r\n" + added + "\x1A"},
        {"Ctrl-Z and a line end", sep + "\r\n" + cmaj + "\r\n\x1A\r\n", sep + "\r\n" + cmaj + "\r\n" + added + "\x1A\r\n"},
        {"only blank lines", "\r\n\r\n", sep + "\r\n" + added + "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.old);
        CdataTable cdata = file.load();
        ASSERT_TRUE(saveChord(cdata, file, file.tryLock(), true, "New", chord("", {"x", "3", "2", "0", "1", "0"}).frets).saved);
        EXPECT_EQ(read(), c.saved);
        // The table the save left must equal the file read afresh.
        EXPECT_EQ(file.load(), cdata) << "and reads back as the list shows it";
    }
}

// A save reads the file as it is now, whatever happened to it since the window read it; after
// it the window lists exactly the file's rows, and says which of the chords it listed are gone.
TEST_F(CdataFileTest, AfterASaveTheListIsTheFile)
{
    const std::array<std::string, 6> cmaj = {"x", "3", "2", "0", "1", "0"};
    // A file of the separator and one Cmaj row per name, with optional raw text after them.
    const auto fileOf = [&](const std::vector<std::string>& names, const std::string& tail = {}) {
        std::string bytes = kSeparatorLine + "\r\n";
        for (const std::string& name : names)
            bytes += fixedLine(name, cmaj) + "\r\n";
        return bytes + tail;
    };
    const std::string saved(kSavedText);
    const std::string gone = "\n\nAlpha and Beta are no longer in Cdata.dat; they were removed outside this window.";
    const std::string tab = "x.3.2.0.1.0";
    struct Case {
        const char* what;
        std::vector<std::string> listed; // the chords in the file when the window read it
        std::string now;                 // the file when Gamma is saved
        std::string says;
        std::vector<std::string> after;  // what the window lists then
        std::vector<int> rowAfter;
        std::string kept;                // the file afterwards
        bool failWrite = false;
    };
    std::vector<std::string> twelve;
    // rowAfter maps each listed row, from row 1 on, to its row in the new list, or 0 when gone;
    // with all twelve removed only the separator keeps a place.
    std::vector<int> twelveGone(13, 0);
    twelveGone[0] = 1;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back("c" + std::to_string(i));
    // "reordered" gives {1, 3, 2}: Alpha is now row 3 and Beta row 2. An Alpha edited outside maps
    // to 0, yet is not called gone, because its name is still in the file. When the write fails,
    // the list still becomes the file's rows.
    const std::vector<Case> cases = {
        {"an older copy holding only the separator", {"Alpha", "Beta"}, fileOf({}), saved + gone,
         {"-(custom)-", "Gamma"}, {1, 0, 0}, fileOf({"Gamma"})},
        {"one removed and one added elsewhere", {"Alpha", "Beta"}, fileOf({"Alpha", "Delta"}),
         saved + "\n\nBeta is no longer in Cdata.dat; it was removed outside this window.",
         {"-(custom)-", "Alpha", "Delta", "Gamma"}, {1, 2, 0}, fileOf({"Alpha", "Delta", "Gamma"})},
        {"reordered", {"Alpha", "Beta"}, fileOf({"Beta", "Alpha"}), saved, {"-(custom)-", "Beta", "Alpha", "Gamma"}, {1, 3, 2},
         fileOf({"Beta", "Alpha", "Gamma"})},
        // A name the file still holds stays listed, so it is not said to be gone.
        {"one of a chord saved twice", {tab, tab}, fileOf({tab}), saved, {"-(custom)-", tab, "Gamma"}, {1, 2, 0},
         fileOf({tab, "Gamma"})},
        {"a chord edited outside under its name", {"Alpha", "Beta"},
         kSeparatorLine + "\r\n" + fixedLine("Alpha", {"x", "x", "0", "2", "3", "2"}) + "\r\n" + fixedLine("Beta", cmaj) + "\r\n",
         saved, {"-(custom)-", "Alpha", "Beta", "Gamma"}, {1, 0, 3},
         kSeparatorLine + "\r\n" + fixedLine("Alpha", {"x", "x", "0", "2", "3", "2"}) + "\r\n" + fixedLine("Beta", cmaj) +
             "\r\n" + fixedLine("Gamma", cmaj) + "\r\n"},
        {"twelve removed", twelve, fileOf({}),
         saved + "\n\nc1, c2, c3, c4, c5, c6, c7, c8, c9, c10 and 2 more are no longer in Cdata.dat; they were removed "
                 "outside this window.",
         {"-(custom)-", "Gamma"}, twelveGone, fileOf({"Gamma"})},
        {"the name is in the file now", {"Alpha", "Beta"}, fileOf({"Gamma"}), std::string(kNameExistsText) + gone,
         {"-(custom)-", "Gamma"}, {1, 0, 0}, fileOf({"Gamma"})},
        {"the write fails", {"Alpha", "Beta"}, fileOf({"Beta"}),
         std::string(kNotSavedText) + "\n\nCould not replace " + file.path().string() +
             ": Input/output error. Cdata.dat is unchanged.\n\nAlpha is no longer in Cdata.dat; it was removed outside this window.",
         {"-(custom)-", "Beta"}, {1, 0, 2}, fileOf({"Beta"}), true},
        // Read only in part, the file may still hold what was not read: nothing leaves the list.
        {"a line that is no chord row", {"Alpha", "Beta"}, fileOf({"Delta"}, "hello world\r\n"),
         "Line 3 of Cdata.dat is shorter than a chord row (84 characters at least), so the file is not rewritten. "
         "Your custom chord was not saved.",
         {"-(custom)-", "Alpha", "Beta", "Delta"}, {1, 2, 3}, fileOf({"Delta"}, "hello world\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(fileOf(c.listed));
        CdataTable listed = file.load();
        write(c.now);
        // The hook is consulted at each step of a save; returning text fails that step with it as
        // the reason, and nullopt lets the step proceed.
        file.setFaultHook([&](CdataFile::Step at) -> std::optional<std::string> {
            return c.failWrite && at == CdataFile::Step::Commit ? std::optional<std::string>("Input/output error") : std::nullopt;
        });
        const SaveOutcome outcome = saveChord(listed, file, file.tryLock(), true, "Gamma", chord("", cmaj).frets);
        EXPECT_EQ(outcome.message.text, c.says);
        std::vector<std::string> names;
        for (const customchord& row : listed.rows())
            names.push_back(row.name);
        EXPECT_EQ(names, c.after);
        EXPECT_EQ(outcome.rowAfter, c.rowAfter);
        EXPECT_EQ(read(), c.kept);
        // Compared only when the file reads whole; after the faulty-line case the list keeps
        // entries the file read cannot show.
        if (file.load().complete()) {
            EXPECT_EQ(listed, file.load()) << "the list is the file";
        }
    }
    // Clears the hook so it no longer refers to this test's cases.
    file.setFaultHook({});
}

TEST_F(CdataFileTest, MissingFileGivesTheSeparatorAndIsCreatedOnSave)
{
    // A missing file reads as the separator alone and counts as complete, so a save may create it.
    const CdataTable cdata = file.load();
    EXPECT_EQ(describe(cdata), std::vector<std::string>{kSep});
    EXPECT_TRUE(cdata.complete());
    const customchord first = chord("First", {"x", "3", "2", "0", "1", "0"});
    EXPECT_EQ(test::saveRow(file, first).written.failure, std::nullopt);
    // The created file holds the separator line and then the row, each ending in CR LF.
    EXPECT_EQ(read(), kSeparatorLine + "\r\n" + formatRow(first) + "\r\n");
}

TEST_F(CdataFileTest, SaveReplacesTheWholeFileAndLoadsBack)
{
    // LF line ends and a 200-blank line.
    write(kSeparatorLine + "\n" + fixedLine("Old", {"0", "0", "0", "0", "0", "0"}) + "\n" + padded("", 200) + "\n");
    const CdataFile::Update update = test::saveRow(file, chord("Neu·ü", {"x", "3", "2", "0", "1", "0"}));
    ASSERT_EQ(update.written.failure, std::nullopt);
    EXPECT_EQ(read(), encodeCdata(update.now));
    EXPECT_EQ(file.load(), update.now);
    EXPECT_EQ(describe(update.now), (std::vector<std::string>{kSep, "Old|0|0|0|0|0|0", "Neu·ü|x|3|2|0|1|0"}));
    // Only Cdata.dat remains, so no temporary file is left beside it.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Cdata.dat"});
}

// A file changed by hand: its rows are listed and come back byte for byte on every save, cells
// that are no fret text included; a line shorter than a row is none and is never rewritten as one.
TEST_F(CdataFileTest, HandEditedRowsAreWrittenBackAsReadAndShortLinesNever)
{
    const std::string edited = kSeparatorLine + "\r\n" + fixedLine("Edited", {"X", "21", "05", "", "x", "05"}) + "\r\n" +
                               fixedLine("Plain", {"x", "3", "2", "0", "1", "0"}) + "\r\n";
    write(edited);
    std::string expected = edited;
    // Two saves in turn: each must keep the edited row's odd cells and every earlier row byte for
    // byte.
    for (const std::string name : {"First", "Second"}) {
        SCOPED_TRACE(name);
        const CdataTable cdata = file.load();
        EXPECT_TRUE(cdata.complete());
        EXPECT_EQ(describe(cdata.row(2)), "Edited|X|21|05||x|05");
        ASSERT_EQ(test::saveRow(file, chord(name, {"x", "0", "2", "2", "1", "0"})).written.failure, std::nullopt);
        expected += fixedLine(name, {"x", "0", "2", "2", "1", "0"}) + "\r\n";
        EXPECT_EQ(read(), expected);
    }

    const std::string shortLine = kSeparatorLine + "\r\n" + fixedLine("Mine", {"x", "0", "2", "2", "1", "0"}) + "\r\nhello world\r\n" +
                                  fixedLine("Yours", {"3", "2", "0", "0", "0", "3"}) + "\r\n";
    write(shortLine);
    CdataTable cdata = file.load();
    EXPECT_EQ(describe(cdata), (std::vector<std::string>{kSep, "Mine|x|0|2|2|1|0", "Yours|3|2|0|0|0|3"}));
    EXPECT_EQ(cdata.lineNotRow(), 3);
    // A table read only in part refuses any add.
    EXPECT_FALSE(cdata.add(chord("More", {"0", "0", "0", "0", "0", "0"})));
    const SaveOutcome outcome = saveChord(cdata, file, file.tryLock(), true, "More", PerString<std::string>("0"));
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message.text, "Line 3 of Cdata.dat is shorter than a chord row (84 characters at least), so the file "
                                    "is not rewritten. Your custom chord was not saved.");
    EXPECT_EQ(test::saveRow(file, chord("More", {"0", "0", "0", "0", "0", "0"})).refusal, saveChordMessage(kTableFullText))
        << "the file store itself never writes a file it did not read whole";
    EXPECT_EQ(read(), shortLine);
}

TEST_F(CdataFileTest, FileThatCannotBeReadIsNeverReplaced)
{
    // A folder under the file's name cannot be read as the file.
    std::filesystem::create_directory(file.path());
    const CdataTable cdata = file.load();
    // Not complete and full, so no save may replace the folder.
    EXPECT_FALSE(cdata.complete());
    EXPECT_TRUE(cdata.full());
    CdataTable listed = cdata;
    const SaveOutcome outcome = saveChord(listed, file, file.tryLock(), true, "New", PerString<std::string>("0"));
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message.text, "Cdata.dat is a folder, not a regular file, so the file is not rewritten. Your custom "
                                    "chord was not saved.");
    EXPECT_NE(test::saveRow(file, chord("New", {"0", "0", "0", "0", "0", "0"})).refusal, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(file.path()));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Cdata.dat"});
}

TEST_F(CdataFileTest, HugeFileIsLoadedInPartAndLeftAlone)
{
    // The blank line runs past kMaxFileBytes, so the chord after it is not read.
    const std::string huge = kSeparatorLine + "\r\n" + chordLines(2) + std::string(kMaxFileBytes, ' ') + "\r\n" + chordLines(1);
    write(huge);
    CdataTable cdata = file.load();
    // The separator and the two chords before the long line.
    EXPECT_EQ(cdata.cdatacount(), 3);
    EXPECT_FALSE(cdata.complete());
    EXPECT_FALSE(cdata.add(chord("more", {"0", "0", "0", "0", "0", "0"})));
    EXPECT_FALSE(saveChord(cdata, file, file.tryLock(), true, "more", PerString<std::string>("0")).saved);
    EXPECT_NE(test::saveRow(file, chord("more", {"0", "0", "0", "0", "0", "0"})).refusal, std::nullopt);
    EXPECT_EQ(read(), huge);
}

TEST_F(CdataFileTest, WriterFailingAtEachStepKeepsTheOldFile)
{
    // The three hookable steps, each paired with the start of the message its failure must give.
    const std::string old = kSeparatorLine + "\r\n" + fixedLine("Kept", {"x", "0", "2", "2", "1", "0"}) + "\r\n";
    // No message names a temporary file, which is gone by then; each says the file is unchanged.
    const std::vector<std::pair<CdataFile::Step, std::string>> steps = {
        {CdataFile::Step::Open, "Could not create a new Cdata.dat in " + folder.string()},
        {CdataFile::Step::Write, "Could not write a new Cdata.dat in " + folder.string()},
        {CdataFile::Step::Commit, "Could not replace " + file.path().string()},
    };
    for (const auto& [step, what] : steps) {
        SCOPED_TRACE(what);
        write(old);
        // Fails only the chosen step, with a fixed reason.
        file.setFaultHook([step](CdataFile::Step at) -> std::optional<std::string> {
            return at == step ? std::optional<std::string>("No space left on device") : std::nullopt;
        });
        CdataTable cdata = file.load();
        const CdataTable before = cdata;
        // Empty frets: a named row whose six cells are empty, which add accepts.
        const SaveOutcome outcome = saveChord(cdata, file, file.tryLock(), true, "New", {});
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.message.title, "Save Chord");
        EXPECT_EQ(outcome.message.text, std::string(kNotSavedText) + "\n\n" + what +
                                            ": No space left on device. Cdata.dat is unchanged.");
        // Nothing moved: the two listed rows map to themselves.
        EXPECT_EQ(outcome.rowAfter, (std::vector<int>{1, 2}));
        EXPECT_EQ(cdata, before);
        EXPECT_EQ(read(), old);
        // The temporary file is removed after each failure.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"Cdata.dat"});
    }
    file.setFaultHook({});
    CdataTable cdata = file.load();
    EXPECT_TRUE(saveChord(cdata, file, file.tryLock(), true, "New", {}).saved);
    // With the hook cleared the same save succeeds; the empty-celled row describes as New||||||.
    EXPECT_EQ(describe(file.load()), (std::vector<std::string>{kSep, "Kept|x|0|2|2|1|0", "New||||||"}));
}

TEST_F(CdataFileTest, AFileSizeLimitIsReportedNotFatal)
{
    // SIGXFSZ keeps its default action, which ends a process that writes past the limit: the
    // save runs in a child, which must live to say that the save was refused.
    const std::string old = kSeparatorLine + "\r\n" + fixedLine("Kept", {"x", "0", "2", "2", "1", "0"}) + "\r\n";
    write(old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Resets SIGXFSZ to its default action in the child, so writing past the limit would end
        // it.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The new file needs 302 bytes (100 + 101 + 101), so writing it passes the 100-byte limit.
        limit.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The reason must say the write failed with EFBIG's text and that Cdata.dat is unchanged.
        const std::optional<std::string> reason = test::saveRow(file, chord("New", {"x", "3", "2", "0", "1", "0"})).written.failure;
        const std::string expected = "Could not write a new Cdata.dat in " + folder.string() + ": File too large. Cdata.dat is unchanged.";
        // _exit skips the test framework's exit handlers in the child; status 0 means the message
        // was the expected one.
        _exit(reason == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by the signal fails here, and the message shows which signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(), old);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Cdata.dat"});
}

TEST(CdataFileFolder, MissingProgramFolderIsReportedNotCrashed)
{
    QTemporaryDir dir;
    // The folder "gone" is never created, so both load and save meet a missing folder.
    const CdataFile file(std::filesystem::path(dir.path().toStdString()) / "gone");
    const CdataTable cdata = file.load();
    // A missing folder loads like a missing file: separator only, complete.
    EXPECT_TRUE(cdata.complete());
    const std::optional<std::string> reason = test::saveRow(file, chord("New", {"0", "0", "0", "0", "0", "0"})).written.failure;
    // The save reports that it could not open the folder, with errno's text.
    EXPECT_EQ(reason, "Could not open the program folder " + dir.path().toStdString() + "/gone: No such file or directory.");
}

TEST(CdataTable, RowsNotInAreCountedNotOnlyCompared)
{
    const customchord a = chord("A", {"x", "0", "2", "2", "2", "0"});
    const customchord b = chord("B", {"x", "2", "4", "4", "4", "2"});
    const customchord z = chord("Z", {"0", "0", "0", "0", "0", "0"});
    CdataTable listed;
    ASSERT_TRUE(listed.add(a));
    ASSERT_TRUE(listed.add(b));
    CdataTable file;
    // The file's table holds A twice plus Z and B.
    for (const customchord& row : {a, z, a, b})
        ASSERT_TRUE(file.add(row));
    std::vector<std::string> missing;
    for (const customchord& row : listed.rowsNotIn(file))
        missing.push_back(describe(row));
    // Each row of listed cancels one equal row of the argument, in the argument's order. The first
    // A and B are matched, which leaves Z and the second A.
    EXPECT_EQ(missing, (std::vector<std::string>{"Z|0|0|0|0|0|0", "A|x|0|2|2|2|0"}));
    EXPECT_TRUE(file.rowsNotIn(file).empty());

    // A window's list never loses an entry, so its table follows past the file's limit.
    for (int i = 0; i < kMaxRows; ++i)
        listed.appendRead({z});
    EXPECT_EQ(listed.cdatacount(), 3 + kMaxRows);
}

TEST_F(CdataFileTest, LeftoverTemporaryFilesNeverFailASave)
{
    const std::string old = kSeparatorLine + "\r\n" + fixedLine("Kept", {"x", "0", "2", "2", "1", "0"}) + "\r\n";
    QTemporaryDir elsewhereDir;
    const std::filesystem::path elsewhere = elsewhereDir.path().toStdString();
    const std::filesystem::path outside = elsewhere / "outside.txt";
    const std::string temporary = file.path().string() + ".new";
    const auto numbered = [&](long pid, int count) {
        for (int n = 0; n < count; ++n)
            std::ofstream(temporary + "-" + std::to_string(pid) + "-" + std::to_string(n)) << "half a file";
    };
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"100 numbered ones of this process", [&] { numbered(::getpid(), 100); }},
        {"numbered ones of other processes", [&] { numbered(1, 3), numbered(99999, 2); }},
        {"one under the fixed name", [&] { std::ofstream(temporary) << "half a file"; }},
        {"a link under the fixed name", [&] { std::filesystem::create_symlink(outside, temporary); }},
        {"a dangling link under the fixed name", [&] { std::filesystem::create_symlink(elsewhere / "gone", temporary); }},
        {"a save killed before its rename", [&] {
             const pid_t child = fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 // The child uses its own CdataFile, so the SIGKILL at Commit ends it before the
                 // rename and leaves its temporary file behind.
                 CdataFile killed(folder);
                 killed.setFaultHook([](CdataFile::Step at) -> std::optional<std::string> {
                     if (at == CdataFile::Step::Commit)
                         ::raise(SIGKILL);
                     return std::nullopt;
                 });
                 test::saveRow(killed, chord("Lost", {"0", "0", "0", "0", "0", "0"}));
                 _exit(0);
             }
             int status = 0;
             ASSERT_EQ(waitpid(child, &status, 0), child);
             ASSERT_TRUE(WIFSIGNALED(status));
             // More than one folder entry shows the killed save's temporary file is still present.
             ASSERT_GT(folderEntries().size(), 1u) << "the killed save left its temporary file";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(old);
        // Rewritten each time, so a save that followed a link would change it and fail the check
        // below.
        std::ofstream(outside) << "not ours";
        c.leave();
        const CdataFile::Update update = test::saveRow(file, chord("New", {"x", "3", "2", "0", "1", "0"}));
        EXPECT_EQ(update.written.failure, std::nullopt);
        EXPECT_EQ(read(), old + fixedLine("New", {"x", "3", "2", "0", "1", "0"}) + "\r\n");
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"Cdata.dat"}) << "no temporary file is left";
        // describeFolder shows each entry as name=kind:content; the link's target must stay as
        // written.
        EXPECT_EQ(test::describeFolder(elsewhere), std::vector<std::string>{"outside.txt=file:not ours"})
            << "a link is removed, never followed";
    }
}

// Opens the folder anew and tries its lock without waiting: EWOULDBLOCK when a save holds it.
int tryFolderLock(const std::filesystem::path& folder)
{
    // A new descriptor for each call: flock locks belong to the open file description, so one held
    // through another descriptor or process blocks this one.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // LOCK_NB returns EWOULDBLOCK at once instead of waiting.
    const int result = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

TEST_F(CdataFileTest, ASaveHoldsTheFolderLockAndNeverWaitsForAnotherOne)
{
    const std::string old = kSeparatorLine + "\r\n";
    write(old);
    // Each step of a save runs with the folder locked.
    std::vector<int> seen;
    // At every hooked step the folder must already be locked by the save.
    file.setFaultHook([&](CdataFile::Step) -> std::optional<std::string> {
        seen.push_back(tryFolderLock(folder));
        return std::nullopt;
    });
    const customchord mine = chord("Mine", {"0", "0", "0", "0", "0", "0"});
    ASSERT_EQ(test::saveRow(file, mine).written.failure, std::nullopt);
    // Five hook calls during one save, and every one saw the lock taken.
    EXPECT_EQ(seen, std::vector<int>(5, EWOULDBLOCK));
    EXPECT_EQ(tryFolderLock(folder), 0) << "and lets it go afterwards";
    file.setFaultHook({});

    // Another process holds the lock: the lock is busy at once, and a save writes nothing.
    write(old);
    // The holder keeps the folder lock until letGo.
    test::FolderLockHolder holder(folder);
    ASSERT_TRUE(holder.holds());
    EXPECT_TRUE(file.tryLock().busy());
    // The save fails at once with the busy message and writes nothing.
    const CdataFile::Written busy = test::saveRow(file, mine).written;
    ASSERT_NE(busy.failure, std::nullopt);
    EXPECT_EQ(*busy.failure, "Another window is still saving to " + file.path().string() + ". Please try again.");
    EXPECT_EQ(read(), old);

    holder.letGo();
    EXPECT_EQ(test::saveRow(file, mine).written.failure, std::nullopt);
    EXPECT_EQ(read(), old + formatRow(mine) + "\r\n");
    // A Lock keeps the folder locked for as long as the object lives.
    const CdataFile::Lock lock = file.tryLock();
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(tryFolderLock(folder), EWOULDBLOCK) << "held while the lock lives";
}

TEST_F(CdataFileTest, TwoWindowsSavingInTurnKeepEachOthersRows)
{
    write(kSeparatorLine + "\r\n");
    const PerString<std::string> cmaj = chord("", {"x", "3", "2", "0", "1", "0"}).frets;
    // Two windows read the same file before either saves.
    CdataTable a = file.load();
    CdataTable b = file.load();
    // What the save says, and the names the window then lists.
    const auto save = [&](CdataTable& window, const std::string& name) {
        SaveOutcome outcome = saveChord(window, file, file.tryLock(), true, name, cmaj);
        std::vector<std::string> names;
        for (const customchord& row : window.rows())
            names.push_back(row.name);
        return std::make_pair(outcome.message.text, names);
    };
    using Entries = std::vector<std::string>;
    const std::string saved(kSavedText), exists(kNameExistsText);
    // Each save rereads the file first, so b's list picks up A1 before adding B1, and a's picks up
    // B1.
    EXPECT_EQ(save(a, "A1"), std::make_pair(saved, Entries{"-(custom)-", "A1"}));
    EXPECT_EQ(save(b, "B1"), std::make_pair(saved, Entries{"-(custom)-", "A1", "B1"}));
    EXPECT_EQ(save(a, "A2"), std::make_pair(saved, Entries{"-(custom)-", "A1", "B1", "A2"}));
    // The name is checked against the file as it is now, and what it holds is listed.
    EXPECT_EQ(save(b, "A2"), std::make_pair(exists, Entries{"-(custom)-", "A1", "B1", "A2"}));
    EXPECT_EQ(describe(file.load()), (std::vector<std::string>{kSep, "A1|x|3|2|0|1|0", "B1|x|3|2|0|1|0", "A2|x|3|2|0|1|0"}));
    EXPECT_EQ(a, file.load());
    EXPECT_EQ(b, file.load());

    // The full list is the file's: filled up by another window, it refuses this one's save.
    CdataTable other = file.load();
    // Another window fills the file up to kMaxRows by itself.
    for (int i = other.cdatacount(); i < kMaxRows; ++i)
        ASSERT_TRUE(other.add(chord("o" + std::to_string(i), {"0", "0", "0", "0", "0", "0"})));
    // Written straight to the file, outside a save.
    write(encodeCdata(other));
    const auto [text, entries] = save(a, "A3");
    EXPECT_EQ(text, kTableFullText);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kMaxRows));
    // The refused save still replaces a's list with the file's full list.
    EXPECT_EQ(a, other);
}

TEST_F(CdataFileTest, AFolderThatCannotBeSyncedIsReportedAfterTheRename)
{
    write(kSeparatorLine + "\r\n");
    // Fails only the folder sync that follows the rename.
    file.setFaultHook([](CdataFile::Step at) -> std::optional<std::string> {
        return at == CdataFile::Step::SyncFolder ? std::optional<std::string>("Input/output error") : std::nullopt;
    });
    CdataTable cdata = file.load();
    const SaveOutcome outcome = saveChord(cdata, file, file.tryLock(), true, "Synced", PerString<std::string>("0"));
    // The row is already in the renamed file, so the save counts as done.
    EXPECT_TRUE(outcome.saved) << "the file holds the row";
    EXPECT_EQ(outcome.rowAfter, std::vector<int>{1});
    EXPECT_EQ(cdata.row(2).name, "Synced");
    EXPECT_EQ(outcome.message.title, "Save Chord");
    // The warning says the row may not survive a power loss and gives the sync error.
    EXPECT_EQ(outcome.message.text, "Your custom chord was written to Cdata.dat, but it may be lost if the power fails soon.\n\n"
                                    "The program folder " + folder.string() + " could not be synced: Input/output error.");
    EXPECT_EQ(file.load(), cdata);
}

// The build step that puts the file into the program folder.
int runEnsureCdata(const std::filesystem::path& target)
{
    // Runs the CMake script in script mode with CDATA_FILE set; QProcess::execute returns the exit
    // code, or a negative value if the process could not start or crashed.
    return QProcess::execute(QUORVEL_TEST_CMAKE, {"-DCDATA_FILE=" + QString::fromStdString(target.string()), "-P", QUORVEL_TEST_ENSURE_CDATA});
}

TEST_F(CdataFileTest, BuildStepCreatesTheFileOnlyWhenMissing)
{
    ASSERT_EQ(runEnsureCdata(file.path()), 0);
    // Created missing, the file is the empty table's encoding: the separator line alone.
    EXPECT_EQ(read(), encodeCdata(CdataTable{}));
    const std::string users = kSeparatorLine + "\r\n" + fixedLine("Mine", {"x", "0", "2", "2", "1", "0"}) + "\r\n";
    write(users);
    ASSERT_EQ(runEnsureCdata(file.path()), 0);
    // A second run leaves an existing file untouched.
    EXPECT_EQ(read(), users);
}

TEST(CdataBuild, ProgramFolderHoldsTheFile)
{
    // Loads the Cdata.dat the build put in the program folder; its first row must be the
    // separator.
    const CdataTable cdata = CdataFile(test::builtProgramDir()).load();
    EXPECT_TRUE(std::filesystem::is_regular_file(test::builtProgramDir() / "Cdata.dat"));
    EXPECT_TRUE(cdata.complete());
    EXPECT_EQ(cdata.row(1).name, "-(custom)-");
}

} // namespace
} // namespace quorvel::custom
