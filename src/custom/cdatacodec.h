#pragma once
#include "chords/voicingtable.h"
#include "custom/cdatatext.h"
#include "platform/perstring.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The custom-chord table and the bytes of its file "Cdata.dat". No Qt here: the file store and
// the dialogs call in with plain UTF-8 texts.
//
// Text: rows this program makes are written as UTF-8 without a byte-order mark, their columns,
// name lengths and padding counted in characters (Unicode code points). Files written on Windows
// hold Windows-1252, a byte to a column. A line is read in the encoding under which its cells
// stand at their columns (see parseCdata), and every byte read is written back as it was, so a
// save never changes what another program wrote.
// A "blank" is the space U+0020; a tab or another control character in a line is read as one. A
// fret cell is read as it shows (asShown), and so is a line when telling whether it is blank.
namespace quorvel::custom {

inline constexpr int kMaxRows = 200;         // the separator row and at most 199 saved chords
inline constexpr int kNameColumns = 28;      // columns 1-28; also the longest name a row holds
inline constexpr int kFretColumns = 14;      // strings 1 to 5, one field each from column 29
inline constexpr int kSixthColumn = kNameColumns + 5 * kFretColumns + 1; // string 6 stands from column 99 on
inline constexpr std::size_t kShortestLine = kNameColumns + 4 * kFretColumns;    // strings 1 to 4 whole
inline constexpr std::size_t kLongestLine = kNameColumns + 5 * kFretColumns + 2; // string 6 at most "20"
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20; // 200 rows need a few dozen KB
inline constexpr std::string_view kCdataFileName = "Cdata.dat";

// One row of the table: the name and the fret texts of strings 1 (low E) to 6.
struct customchord {
    std::string name;              // UTF-8, no blanks, no control characters, at most 28 characters
    PerString<std::string> frets;  // "x", "0" to "20", "" (no fret), or a hand-edited cell kept as it shows
    // The row's text in the file as it was read: its line with its line end, after the blank
    // lines before it. A save writes it back as it is. Empty for a row this program made, which
    // is written from its name and cells.
    std::string line{};
    // The same chord: the same name and cells, whatever bytes its line holds.
    bool operator==(const customchord& other) const { return name == other.name && frets == other.frets; }
};

// The table `cdata`. Row 1 is always the separator "-(custom)-", root-list entry 74; row r is
// root-list entry 73 + r. Rows are only ever appended.
class CdataTable {
public:
    CdataTable(); // the separator row alone

    int cdatacount() const { return static_cast<int>(rows_.size()); }
    const customchord& row(int r) const; // 1 <= r <= cdatacount()
    const std::vector<customchord>& rows() const { return rows_; }

    static constexpr int listIndexOfRow(int r) { return 73 + r; }
    // The saved chord behind a root-list index, or nullptr for the separator, the built-in
    // entries and any index past the end.
    const customchord* savedChordAt(int listIndex) const;

    // What keeps a line from being read as a chord row.
    enum class LineFault {
        NotChordRow,    // longer than a row, its cells off their columns, or a row that would not be written back as read
        ShorterThanRow, // it ends before column 84, and is not the separator's name alone
        NulByte,        // it holds a NUL byte
        Utf16,          // the file is UTF-16 text; the fault is given as line 1
    };

    // Why the table holds less than its file, when a line is not the reason (see lineNotRow).
    enum class Shortfall {
        None,
        NotRead,        // the file has not been read yet
        Unreadable,     // opening or reading it failed; the detail is the system's reason
        NotRegularFile, // a FIFO, socket, device, folder or dangling link; the detail says which ("a FIFO")
        TooManyRows,    // more than kMaxRows rows
        TooLarge,       // more than kMaxFileBytes bytes
        NoFolder,       // the program's own folder was not found, so there is no file to read
        Changing,       // another program was writing it while a save read it
    };

    // False when the file held more than the table took in (more than 200 rows, more than
    // kMaxFileBytes, a line that is not a chord row, or a file that could not be read). Such a
    // table counts as full and is never written back, so nothing the file holds is lost.
    bool complete() const { return shortfall_ == Shortfall::None && !lineNotRow_; }
    void markIncomplete(Shortfall why = Shortfall::NotRead, std::string detail = {});
    Shortfall shortfall() const { return shortfall_; }
    const std::string& shortfallDetail() const { return shortfallDetail_; }
    bool full() const { return !complete() || cdatacount() >= kMaxRows; }
    // The first line of the file (counted from 1) that is not a chord row, if any; see parseCdata.
    std::optional<int> lineNotRow() const { return lineNotRow_; }
    LineFault lineFault() const { return lineFault_; } // of lineNotRow(), when there is one

    // Appends a row; false, changing nothing, when the table is full or the row is not writable.
    bool add(customchord row);

    // The rows of `file` that this table does not hold, in the file's order. Rows are counted,
    // not only compared: a chord saved twice under its TAB name is two rows.
    std::vector<customchord> rowsNotIn(const CdataTable& file) const;
    // Where each row of this table stands in `file`: the row number there, or 0 for a row `file`
    // does not hold, one entry per row from row 1. Counted as rowsNotIn counts, in order; the
    // separators, row 1 of both, are one another's.
    std::vector<int> rowsIn(const CdataTable& file) const;
    // Appends rows that were read from the file, whatever the limit: a window's list, which this
    // table mirrors, never loses an entry.
    void appendRead(const std::vector<customchord>& rows);

    bool operator==(const CdataTable&) const = default;

private:
    friend CdataTable parseCdata(std::string_view bytes);
    friend std::string encodeCdata(const CdataTable& cdata);
    explicit CdataTable(std::vector<customchord> rows) : rows_(std::move(rows)) {}

    std::vector<customchord> rows_;
    std::string head_; // a byte-order mark before the first line
    std::string tail_; // what follows the last row's line: blank lines, a DOS end-of-file mark
    Shortfall shortfall_ = Shortfall::None;
    std::string shortfallDetail_;
    std::optional<int> lineNotRow_;
    LineFault lineFault_ = LineFault::NotChordRow;
};

// The separator row "-(custom)-" with six empty fret texts.
customchord separatorRow();

// Names: no blanks, no control characters, valid UTF-8, at most 28 characters ("" included).
bool isStorableName(std::string_view name);
// A row whose line reads back as the same row: a storable name, and fret cells without blanks or
// control characters that fit their columns. A cell need not be a `frettext`: a hand-edited "X",
// "21" or "05" is kept as read and written back as it is; chords::cellFret keeps it off the neck
// and out of note paths.
bool isWritableRow(const customchord& row);

// One row's line, without its line end: the name left-justified in 28 columns, the fret texts
// of strings 1 to 5 left-justified in 14 columns each, then string 6's fret text unpadded.
// The separator row is "-(custom)-" and 88 blanks.
std::string formatRow(const customchord& row);
// The whole file: its byte-order mark, then each row read from the file as its text there was (a
// line end added where the file ended without one), each row made here as its line formatted in
// UTF-8 and CR LF, and then what followed the last row read, so a new row stands on a line of its
// own after the last one and every byte read is kept.
std::string encodeCdata(const CdataTable& cdata);

// Reads file bytes into a table; never fails. A leading UTF-8 byte-order mark is kept apart; lines
// end at LF, CR LF, CR, or CRs before an LF (CR CR LF, as two converters leave it); lines that show
// nothing (blanks, control characters, and what asShown makes blanks or leaves out) are skipped,
// and kept with the row after them, or after the last row. An ASCII line is read at its columns as
// it stands. Every other line is read in one of two ways: as UTF-8, when it is UTF-8 throughout, or
// a byte to a column as Windows-1252, and only the way under which its cells stand as a writer
// leaves them is taken: each of strings 1 to 5's fields blank, or its cell first and blanks after
// it. UTF-8 first. Read so, a line of 84 to 100 columns is a row, whatever its cells hold, and so
// is a longer one whose columns past 100 are all blanks, read as its first 100: name = columns
// 1-28, strings 1 to 5 = the 14-column fields from column 29, string 6 = columns 99 and 100 (none
// when the line ends before column 99, as an editor leaves a row whose string 6 is empty once it
// trims the blanks after string 5's cell); each name and fret cell loses its blanks, and a fret
// cell is taken as it shows (asShown), as the TAB line shows it and the chart and the strum read
// it. A shorter line that holds the separator's name in the name field and nothing after it is the
// separator row, as such an editor leaves that too. Every row read so reads back from the line
// formatRow makes of it. Each row keeps its text, blank lines before it and its line end included.
// When the first row is not the separator, the separator is put in front of it.
// A line that is not a chord row (shorter than 84 columns and not that separator, longer than 100
// with more than blanks past them, holding a NUL byte, or not ASCII with its cells off their
// columns either way) is not listed; it marks the table incomplete, and the first such line is
// lineNotRow(), with its lineFault(). UTF-16 text, with or without a byte-order mark, gives no row
// and marks line 1. Rows past the 200th (TooManyRows), and the bytes past kMaxFileBytes (TooLarge,
// unless the rows overflowed too), are left in the file and mark the table incomplete.
CdataTable parseCdata(std::string_view bytes);

} // namespace quorvel::custom
