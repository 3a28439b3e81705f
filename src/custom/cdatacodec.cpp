#include "custom/cdatacodec.h"

#include "chords/vocabulary.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace quorvel::custom {
namespace {

constexpr char32_t kBlank = U' ';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlankOrControl(char32_t c)
{
    return c == kBlank || isControlCharacter(c);
}

// Characters from column `from` (counted from 1), at most `width` of them, as far as the line goes.
std::u32string_view columns(std::u32string_view line, std::size_t from, std::size_t width = std::u32string_view::npos)
{
    return from - 1 < line.size() ? line.substr(from - 1, width) : std::u32string_view{};
}

// String s's field, s from 1 to 5: 14 columns each from column 29 on.
std::u32string_view fretField(std::u32string_view line, int s)
{
    return columns(line, kNameColumns + 1 + static_cast<std::size_t>((s - 1) * kFretColumns), kFretColumns);
}

// Whether the line ends at column 100, or holds only blanks past it.
bool nothingPastARow(std::u32string_view line)
{
    return line.size() <= kLongestLine || line.find_first_not_of(kBlank, kLongestLine) == std::u32string_view::npos;
}

// Whether each of strings 1 to 5's fields is blank, or holds its cell first and blanks after it,
// as a writer leaves it. Read a column off, a field starts with a blank or holds the start of the
// next cell after its own.
bool cellsAtTheirColumns(std::u32string_view line)
{
    for (int s = 1; s <= 5; ++s) {
        const std::u32string_view field = fretField(line, s);
        const std::size_t blank = field.find(kBlank);
        if (blank != std::u32string_view::npos && field.find_first_not_of(kBlank, blank) != std::u32string_view::npos)
            return false;
    }
    return true;
}

customchord rowFromLine(std::u32string_view line)
{
    customchord row;
    row.name = withoutBlanks(encodeUtf8(columns(line, 1, kNameColumns)));
    // A fret cell is read as it shows on the TAB line, so that it names the fret it shows: a
    // no-break space after "1" or a full-width "３" would otherwise show a fret that the chart and
    // the strum leave out.
    const auto cell = [](std::u32string_view field) { return withoutBlanks(encodeUtf8(asShown(field))); };
    for (int s = 1; s <= 5; ++s)
        row.frets[s] = cell(fretField(line, s));
    row.frets[6] = cell(columns(line, kSixthColumn));
    return row;
}

// The separator row as an editor that trims trailing blanks leaves it: its name in the name field
// and nothing after it.
bool isTrimmedSeparator(std::u32string_view line)
{
    return withoutBlanks(encodeUtf8(columns(line, 1, kNameColumns))) == chords::kSeparator &&
           line.find_first_not_of(kBlank, kNameColumns) == std::u32string_view::npos;
}

// What one line of the file gives: a row, a blank line to skip, or neither (not a chord row).
struct LineRead {
    bool blank = false;
    std::optional<customchord> row;
    CdataTable::LineFault fault = CdataTable::LineFault::NotChordRow;
};

// One reading of a line, its control characters read as blanks. Where the line could be read in
// two ways, only a reading whose cells stand at their columns is a row.
LineRead readColumns(std::u32string line, bool atTheirColumns)
{
    using Fault = CdataTable::LineFault;
    std::replace_if(line.begin(), line.end(), isControlCharacter, kBlank);
    // A line that shows nothing holds nothing to lose, however long it is.
    if (std::all_of(line.begin(), line.end(), showsNothing))
        return {true, std::nullopt, Fault::NotChordRow};
    // A row is told by its shape and by where its cells stand, not by what they hold: a
    // hand-edited cell is kept as read.
    if (line.size() < kShortestLine) {
        if (isTrimmedSeparator(line))
            return {false, separatorRow(), Fault::NotChordRow};
        return {false, std::nullopt, Fault::ShorterThanRow};
    }
    // Blanks after a row, as an editor may leave them, hold nothing; string 6 is read from the
    // row's end, not theirs.
    if (!nothingPastARow(line) || (atTheirColumns && !cellsAtTheirColumns(line)))
        return {};
    return {false, rowFromLine(std::u32string_view(line).substr(0, kLongestLine)), Fault::NotChordRow};
}

// A line read at its columns. An ASCII line reads one way, each field its cell whatever blanks
// stand around it. Any other is read as UTF-8 where it is UTF-8 throughout and its cells stand at
// their columns so, else a byte to a column as Windows-1252 where they stand so. A name written on
// Windows may be UTF-8 by chance ("\xC3\xA9Am"), and a UTF-8 name as long in bytes as a field
// ("АБВГДЕЖЗИКЛМНО") shifts a byte-wise reading by whole fields: what is not UTF-8 is no UTF-8
// row, and a byte-wise reading is taken only where UTF-8 gives no row.
LineRead readAtColumns(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos)
        return {false, std::nullopt, CdataTable::LineFault::NulByte};
    std::u32string utf8 = decodeText(bytes);
    if (encodeUtf8(utf8) == bytes) {
        // A character for every byte: both readings are the same.
        const bool ascii = utf8.size() == bytes.size();
        LineRead read = readColumns(std::move(utf8), !ascii);
        if (read.row || read.blank || ascii)
            return read;
        if (LineRead bytewise = readColumns(byteReading(bytes), true); bytewise.row)
            return bytewise;
        return read;
    }
    return readColumns(byteReading(bytes), true);
}

// Whether a row's own line reads back as the row: a cell longer than its field, or one holding a
// blank or a control character, would not.
bool writtenAsRead(const customchord& row)
{
    return readAtColumns(formatRow(row)).row == row;
}

LineRead readLine(std::string_view bytes)
{
    LineRead read = readAtColumns(bytes);
    // Every cell is read from its own columns, string 6 from column 99 on, so a row read from any
    // line also reads back from the line a writer makes of it.
    assert(!read.row || writtenAsRead(*read.row));
    return read;
}

// UTF-16 with a byte-order mark, or without one: a chord file is nearly all ASCII, which in
// UTF-16 puts a zero in every pair of bytes on the same side and almost none on the other.
bool isUtf16(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return true;
    constexpr std::size_t kProbePairs = 256;
    const std::size_t pairs = std::min(bytes.size() / 2, kProbePairs);
    if (pairs < 2)
        return false;
    std::array<std::size_t, 2> zeros{};
    for (std::size_t i = 0; i < 2 * pairs; ++i)
        zeros[i % 2] += bytes[i] == '\0' ? 1 : 0;
    const auto most = [pairs](std::size_t n) { return 4 * n >= 3 * pairs; };
    const auto few = [pairs](std::size_t n) { return 4 * n <= pairs; };
    return (most(zeros[0]) && few(zeros[1])) || (most(zeros[1]) && few(zeros[0]));
}

} // namespace

CdataTable::CdataTable() : rows_{separatorRow()} {}

const customchord& CdataTable::row(int r) const
{
    assert(r >= 1 && r <= cdatacount());
    return rows_[static_cast<std::size_t>(r - 1)];
}

const customchord* CdataTable::savedChordAt(int listIndex) const
{
    const int r = listIndex - listIndexOfRow(0);
    return r >= 2 && r <= cdatacount() ? &row(r) : nullptr;
}

bool CdataTable::add(customchord row)
{
    if (full() || !isWritableRow(row))
        return false;
    rows_.push_back(std::move(row));
    return true;
}

void CdataTable::markIncomplete(Shortfall why, std::string detail)
{
    shortfall_ = why;
    shortfallDetail_ = std::move(detail);
}

std::vector<customchord> CdataTable::rowsNotIn(const CdataTable& file) const
{
    const std::vector<int> held = file.rowsIn(*this);
    std::vector<customchord> missing;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i] == 0)
            missing.push_back(file.rows_[i]);
    return missing;
}

std::vector<int> CdataTable::rowsIn(const CdataTable& file) const
{
    std::vector<bool> taken(file.rows_.size(), false);
    std::vector<int> at(rows_.size(), 0);
    // Row 1 is the separator in every table, whatever its cells hold.
    if (!rows_.empty() && !taken.empty()) {
        at[0] = 1;
        taken[0] = true;
    }
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        std::size_t j = 1;
        while (j < file.rows_.size() && (taken[j] || file.rows_[j] != rows_[i]))
            ++j;
        if (j < file.rows_.size()) {
            taken[j] = true;
            at[i] = static_cast<int>(j) + 1;
        }
    }
    return at;
}

void CdataTable::appendRead(const std::vector<customchord>& rows)
{
    rows_.insert(rows_.end(), rows.begin(), rows.end());
}

customchord separatorRow()
{
    return {std::string(chords::kSeparator), {}};
}

bool isStorableName(std::string_view name)
{
    const std::u32string chars = decodeText(name);
    return encodeUtf8(chars) == name && chars.size() <= kNameColumns && std::none_of(chars.begin(), chars.end(), isBlankOrControl);
}

bool isWritableRow(const customchord& row)
{
    return isStorableName(row.name) && writtenAsRead(row);
}

std::string formatRow(const customchord& row)
{
    const auto padded = [](std::string text, std::size_t width) {
        const std::size_t length = characterCount(text);
        if (length < width)
            text.append(width - length, ' ');
        return text;
    };
    std::string line = padded(row.name, kNameColumns);
    for (int s = 1; s <= 5; ++s)
        line += padded(row.frets[s], kFretColumns);
    return line + row.frets[6];
}

std::string encodeCdata(const CdataTable& cdata)
{
    std::string bytes = cdata.head_;
    for (const customchord& row : cdata.rows()) {
        bytes += row.line.empty() ? formatRow(row) : row.line;
        if (!bytes.ends_with('\n') && !bytes.ends_with('\r'))
            bytes += "\r\n"; // also after a last line that the file left without its end
    }
    return bytes + cdata.tail_;
}

CdataTable parseCdata(std::string_view bytes)
{
    CdataTable::Shortfall shortfall = CdataTable::Shortfall::None;
    std::optional<int> lineNotRow;
    CdataTable::LineFault lineFault = CdataTable::LineFault::NotChordRow;
    if (bytes.size() > kMaxFileBytes) {
        // Only whole lines count; the rest stays in the file, which is then never rewritten.
        shortfall = CdataTable::Shortfall::TooLarge;
        bytes = bytes.substr(0, kMaxFileBytes);
        const std::size_t lastEnd = bytes.find_last_of("\r\n");
        bytes = bytes.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd);
    }
    std::string head;
    if (bytes.starts_with(kByteOrderMark)) {
        head = kByteOrderMark;
        bytes.remove_prefix(kByteOrderMark.size());
    } else if (isUtf16(bytes)) {
        // Its lines cut at byte level would be NUL-ridden halves of characters: none is a row.
        lineNotRow = 1;
        lineFault = CdataTable::LineFault::Utf16;
        bytes = {};
    }

    // A DOS end-of-file mark stays last, also where it follows the last row without a line end.
    const std::size_t marked = bytes.find_last_not_of('\x1A');
    const std::string_view endMark = bytes.substr(marked == std::string_view::npos ? 0 : marked + 1);
    bytes.remove_suffix(endMark.size());

    std::vector<customchord> rows;
    const std::string_view lines = bytes;
    const auto at = [&] { return lines.size() - bytes.size(); };
    // Where the text of the next row starts: the blank lines before a row are written back with it.
    std::size_t text = 0;
    for (int lineNumber = 1; !bytes.empty(); ++lineNumber) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
        LineRead read = readLine(bytes.substr(0, end));
        bytes.remove_prefix(end);
        // The line's end: LF, CR LF, the CR CR LF of a file passed through two converters, or CR.
        const std::size_t crs = std::min(bytes.find_first_not_of('\r'), bytes.size());
        bytes.remove_prefix(crs < bytes.size() && bytes[crs] == '\n' ? crs + 1 : std::min<std::size_t>(crs, 1));

        if (read.blank)
            continue;
        if (read.row)
            read.row->line = lines.substr(text, at() - text);
        text = at();
        if (!read.row) {
            if (!lineNotRow) {
                lineNotRow = lineNumber;
                lineFault = read.fault;
            }
            continue;
        }
        if (rows.empty() && read.row->name != chords::kSeparator)
            rows.push_back(separatorRow());
        if (rows.size() == kMaxRows) {
            shortfall = CdataTable::Shortfall::TooManyRows;
            break;
        }
        rows.push_back(*read.row);
    }
    if (rows.empty())
        rows.push_back(separatorRow());

    CdataTable cdata(std::move(rows));
    cdata.head_ = std::move(head);
    cdata.tail_ = std::string(lines.substr(text)) + std::string(endMark);
    cdata.shortfall_ = shortfall;
    cdata.lineNotRow_ = lineNotRow;
    cdata.lineFault_ = lineFault;
    return cdata;
}

} // namespace quorvel::custom
