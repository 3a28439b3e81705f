#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Text as Cdata.dat and the name rules count it: in characters (Unicode code points), a line read
// as UTF-8 or as Windows-1252.
namespace quorvel::custom {

std::u32string decodeText(std::string_view bytes);  // UTF-8, Windows-1252 for stray bytes
std::u32string byteReading(std::string_view bytes); // Windows-1252, a byte to a character
std::string encodeUtf8(std::u32string_view text);
std::size_t characterCount(std::string_view text);  // in decoded characters
std::string withoutBlanks(std::string_view text);
bool isControlCharacter(char32_t c);                // C0, DEL and C1
// The text as it shows: every character that shows as an empty space (a no-break or ideographic
// space, U+3000 among them) a blank, every one that shows as nothing (a zero-width space, a soft
// hyphen, U+FEFF, a direction mark) left out, and full-width ASCII ("３", "ｘ") as ASCII.
std::u32string asShown(std::u32string_view text);
// A blank, or a character that asShown makes one or leaves out.
bool showsNothing(char32_t c);
bool hasControlCharacter(std::string_view text);

} // namespace quorvel::custom
