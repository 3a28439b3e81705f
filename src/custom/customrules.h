#pragma once
#include "custom/cdatacodec.h"
#include "custom/custommessages.h"
#include "platform/perstring.h"

#include <optional>
#include <string>
#include <string_view>

// What the save dialog and the TAB dialog decide, without their widgets.
namespace quorvel::custom {

inline constexpr int kNameBoxLength = 18; // the name box takes at most 18 characters

// The `tabname` of six fret texts: each without blanks, joined by "." ("x.0.0.2.3.2").
std::string tabname(const PerString<std::string>& tabfret);

// A typed name as the save compares, lists and stores it: every blank removed.
std::string normalisedName(std::string_view typed);

// Why "Save Chord" refuses a typed name under "Custom:", checked in this order: no characters
// once the blanks are gone; a control character; more than 18 characters as typed; a name equal
// to the name of a row of `cdata`, the separator included (exact and case-sensitive, both
// without blanks). Nothing when the name may be saved.
std::optional<Message> customNameRefusal(const CdataTable& cdata, std::string_view typed);

// Why `cdata` holds less than its file, as a sentence without its full stop that names the
// file as `file` ("Line 3 of Cdata.dat is not a chord row"); nothing when it was read whole.
std::optional<std::string> shortfallCause(const CdataTable& cdata, std::string_view file);
// What start-up says of a file it did not read whole, naming it by its full path `file`; nothing
// when there was no program folder to read it from, which start-up says of the whole folder.
std::optional<std::string> startupShortfallText(const CdataTable& cdata, std::string_view file);

// "Save Chord": the row it adds, or the message that refuses it. Under "Custom:" the name is
// the normalised typed name after customNameRefusal; otherwise the TAB name, neither tested
// nor compared. Then a table that was not read completely (saying why: the first line that is
// not a chord row, too many rows, ...) or is full (200 rows) refuses, and so does a row that would
// not read back as it is (a TAB name of hand-edited cells longer than 28 characters).
// The fret texts are `tabfret` without blanks, kept as they are.
struct SaveCheck {
    customchord row;
    std::optional<Message> refusal;
};
SaveCheck checkSave(const CdataTable& cdata, bool customChosen, std::string_view typed, const PerString<std::string>& tabfret);

// A TAB box is accepted when its whole text is exactly "x", "X" or "0" to "20". The fret it
// sets: chords::kMuted for "x" and "X", else 0 to 20; nothing for a box that is not accepted.
std::optional<int> tabEntryFret(std::string_view text);
// Whether all six boxes are accepted; otherwise "Ok" shows tabEntryMessage() once, whichever box.
bool tabEntriesAccepted(const PerString<std::string>& boxes);

} // namespace quorvel::custom
