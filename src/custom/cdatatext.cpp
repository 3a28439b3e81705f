/*
 * Turns the bytes of a line into code points and back, and says how each character shows on
 * screen. decodeText reads well-formed UTF-8 and falls back to Windows-1252 one byte at a time,
 * while byteReading reads every byte as Windows-1252. characterCount and hasControlCharacter both
 * work on what decodeText gives. asShown and showsNothing share shownAs, which sorts a character
 * into four cases using the two range tables and the full-width block.
 */
#include "custom/cdatatext.h"

#include <algorithm>
#include <array>

namespace quorvel::custom {
namespace {

// Windows-1252 at 0x80-0x9F; its five unassigned bytes stay the C1 controls of the same value.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t fromCp1252(unsigned char b)
{
    // Bytes below 0x80 and from 0xA0 up are already the same code point. Only 0x80-0x9F go through
    // the table, at index b - 0x80, so 0x85 reads index 5.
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
    // These lead ranges leave out 0xC0 and 0xC1, which could only start overlong two-byte forms,
    // and anything from 0xF5 up, whose sequences would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is not well formed, so the caller reads its lead
    // byte alone.
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 decodes to 0, below least 0x800), code points past
    // U+10FFFF and surrogates.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return length;
}

} // namespace

std::u32string byteReading(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    for (char b : bytes)
        text.push_back(fromCp1252(static_cast<unsigned char>(b)));
    return text;
}

std::u32string decodeText(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    // A bad byte costs only itself: for C3 28, 28 is no continuation byte, so C3 becomes U+00C3
    // and decoding resumes at 28, giving "(".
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
        // The byte count follows the code point's size: U+00E9 is below 0x800, so it gives C3
        // (0xC0 | 0xE9 >> 6) then A9 (0x80 | 0x29).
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
    // A multi-byte UTF-8 character counts once, and so does each stray byte.
    return decodeText(text).size();
}

std::string withoutBlanks(std::string_view text)
{
    std::string out(text);
    // Only the ASCII space is removed; no-break and other spaces stay.
    std::erase(out, ' ');
    return out;
}

bool isControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

namespace {

struct Range {
    char32_t first, last;
};

// Characters that a font draws as an empty space.
constexpr std::array<Range, 7> kShownAsBlank = {{
    {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x2800, 0x2800},
    {0x3000, 0x3000},
}};

// Characters that a font draws as nothing: format characters, fillers and variation selectors.
constexpr std::array<Range, 17> kShownAsNothing = {{
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},
    {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0x1BCA0, 0x1BCA3},
    {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
}};

template <std::size_t N>
bool within(const std::array<Range, N>& ranges, char32_t c)
{
    return std::any_of(ranges.begin(), ranges.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

constexpr char32_t kFullWidthFirst = 0xFF01; // "！", the full-width form of "!"
constexpr char32_t kFullWidthLast = 0xFF5E;  // "～"
constexpr char32_t kFullWidthOffset = kFullWidthFirst - U'!';

enum class Shown { AsItself, AsBlank, AsNothing, AsAscii };

Shown shownAs(char32_t c)
{
    // The first blank range starts at U+00A0, so anything below it skips both table searches.
    if (c < kShownAsBlank.front().first) // ASCII and the C1 controls, the most of every line
        return Shown::AsItself;
    if (within(kShownAsNothing, c))
        return Shown::AsNothing;
    if (within(kShownAsBlank, c))
        return Shown::AsBlank;
    // Full-width forms map by a fixed offset: U+FF13 minus (0xFF01 - 0x21) = 0xFEE0 gives 0x33,
    // "3".
    return c >= kFullWidthFirst && c <= kFullWidthLast ? Shown::AsAscii : Shown::AsItself;
}

} // namespace

std::u32string asShown(std::u32string_view text)
{
    std::u32string shown;
    shown.reserve(text.size());
    for (char32_t c : text) {
        switch (shownAs(c)) {
        case Shown::AsItself: shown.push_back(c); break;
        case Shown::AsBlank: shown.push_back(U' '); break;
        case Shown::AsNothing: break;
        case Shown::AsAscii: shown.push_back(c - kFullWidthOffset); break;
        }
    }
    return shown;
}

bool showsNothing(char32_t c)
{
    const Shown shown = shownAs(c);
    // The plain space is AsItself in shownAs, so it is tested on its own.
    return c == U' ' || shown == Shown::AsBlank || shown == Shown::AsNothing;
}

bool hasControlCharacter(std::string_view text)
{
    // Decoding first keeps multi-byte UTF-8 from being flagged byte by byte. A stray byte that the
    // table leaves as a C1 control still counts.
    const std::u32string chars = decodeText(text);
    return std::any_of(chars.begin(), chars.end(), isControlCharacter);
}

} // namespace quorvel::custom
