#include "custom/cdatacodec.h"

#include "chords/vocabulary.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace quorvel::custom {
namespace {

constexpr char32_t kBlank = U' ';

// Windows-1252 at 0x80-0x9F; its five unassigned bytes stay the C1 controls of the same value.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t fromCp1252(unsigned char b)
{
    return b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char32_t{b};
}

// The length of the well-formed UTF-8 sequence that starts `s`, with its code point; 0 if none.
std::size_t utf8Sequence(std::string_view s, char32_t& out)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return length;
}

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

customchord rowFromLine(std::u32string_view line)
{
    customchord row;
    std::u32string name(columns(line, 1, kNameColumns));
    std::erase_if(name, isBlankOrControl);
    row.name = encodeUtf8(name);
    const auto cell = [](std::u32string_view field) { return withoutBlanks(encodeUtf8(field)); };
    for (int s = 1; s <= 5; ++s)
        row.frets[s] = cell(fretField(line, s));
    const std::u32string_view tail = columns(line, kTailColumn);
    row.frets[6] = cell(tail.substr(tail.size() > kTailLength ? tail.size() - kTailLength : 0));
    return row;
}

// What one line of the file gives: a row, a blank line to skip, or neither (not a chord row).
struct LineRead {
    bool blank = false;
    std::optional<customchord> row;
    CdataTable::LineFault fault = CdataTable::LineFault::NotChordRow;
};

LineRead readLine(std::u32string_view line)
{
    using Fault = CdataTable::LineFault;
    if (line.find(U'\0') != std::u32string_view::npos)
        return {false, std::nullopt, Fault::NulByte};
    // A line of blanks holds nothing to lose, however long it is.
    if (std::all_of(line.begin(), line.end(), isBlankOrControl))
        return {true, std::nullopt, Fault::NotChordRow};
    // A row is told by its shape, not by its cells: a hand-edited cell is kept as read.
    if (line.size() < kShortestLine)
        return {false, std::nullopt, Fault::ShorterThanRow};
    // Blanks after a row, as an editor may leave them, hold nothing; string 6 is read from the
    // row's end, not theirs.
    if (!nothingPastARow(line))
        return {};
    line = line.substr(0, kLongestLine);
    customchord row = rowFromLine(line);
    // String 6 is taken from the end of the line, so a long cell of string 5 could leak into it:
    // the cells are taken only when they read back the same from their own row.
    const std::u32string written = decodeText(formatRow(row));
    if (written.size() > kLongestLine || rowFromLine(written) != row)
        return {};
    return {false, std::move(row), Fault::NotChordRow};
}

// Whether each of strings 1 to 5's fields is blank or starts with its cell, as a writer puts them.
bool cellsAtTheirColumns(std::u32string_view line)
{
    for (int s = 1; s <= 5; ++s) {
        const std::u32string_view field = fretField(line, s);
        if (!field.empty() && field.front() == kBlank && field.find_first_not_of(kBlank) != std::u32string_view::npos)
            return false;
    }
    return true;
}

// How well a reading of a line fits what a writer writes: 2 for a whole row (98 to 100 columns,
// blanks past them aside) with its cells at their columns, 1 for cells at their columns in a
// line of another length, 0 for cells off their columns.
int writerFit(std::u32string_view line)
{
    if (!cellsAtTheirColumns(line))
        return 0;
    return line.size() + 2 >= kLongestLine && nothingPastARow(line) ? 2 : 1;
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
    if (!isStorableName(row.name))
        return false;
    const std::string line = formatRow(row);
    if (line.find_first_of("\r\n") != std::string::npos || encodeUtf8(decodeText(line)) != line)
        return false;
    return readLine(decodeText(line)).row == row;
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
    std::string bytes;
    for (const customchord& row : cdata.rows()) {
        bytes += row.line.empty() ? formatRow(row) : row.line;
        if (!bytes.ends_with('\n') && !bytes.ends_with('\r'))
            bytes += "\r\n"; // also after a last line that the file left without its end
    }
    return bytes;
}

std::u32string lineColumns(std::string_view bytes)
{
    std::u32string text = decodeText(bytes);
    // A character for every byte: both readings are the same.
    if (text.size() == bytes.size())
        return text;
    std::u32string bytewise;
    bytewise.reserve(bytes.size());
    for (char b : bytes)
        bytewise.push_back(fromCp1252(static_cast<unsigned char>(b)));
    return writerFit(bytewise) > writerFit(text) ? bytewise : text;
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
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    } else if (isUtf16(bytes)) {
        // Its lines cut at byte level would be NUL-ridden halves of characters: none is a row.
        lineNotRow = 1;
        lineFault = CdataTable::LineFault::Utf16;
        bytes = {};
    }

    std::vector<customchord> rows;
    // Where the text of the next row starts: the blank lines before a row are written back with it.
    const char* text = bytes.data();
    for (int lineNumber = 1; !bytes.empty(); ++lineNumber) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
        LineRead read = readLine(lineColumns(bytes.substr(0, end)));
        bytes.remove_prefix(end);
        if (bytes.starts_with("\r\n"))
            bytes.remove_prefix(2);
        else if (!bytes.empty())
            bytes.remove_prefix(1);

        if (read.blank)
            continue;
        if (read.row)
            read.row->line.assign(text, bytes.data());
        text = bytes.data();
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
    cdata.shortfall_ = shortfall;
    cdata.lineNotRow_ = lineNotRow;
    cdata.lineFault_ = lineFault;
    return cdata;
}

std::u32string decodeText(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        std::size_t length = utf8Sequence(bytes, c);
        if (length == 0) {
            c = fromCp1252(static_cast<unsigned char>(bytes[0]));
            length = 1;
        }
        text.push_back(c);
        bytes.remove_prefix(length);
    }
    return text;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::size_t characterCount(std::string_view text)
{
    return decodeText(text).size();
}

std::string withoutBlanks(std::string_view text)
{
    std::string out(text);
    std::erase(out, ' ');
    return out;
}

bool isControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool hasControlCharacter(std::string_view text)
{
    const std::u32string chars = decodeText(text);
    return std::any_of(chars.begin(), chars.end(), isControlCharacter);
}

} // namespace quorvel::custom
