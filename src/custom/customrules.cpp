/*
 * Turns the state of a read custom-chord table and the dialogs' inputs into decisions. checkSave
 * builds the row to add from the fret texts, names it from the typed text or the TAB name, then
 * refuses it in a fixed order. shortfallCause turns the table's read faults into one sentence that
 * both checkSave and startupShortfallText reuse.
 */
#include "custom/customrules.h"

#include <algorithm>

namespace quorvel::custom {

std::string tabname(const PerString<std::string>& tabfret)
{
    std::string name;
    // Strings are indexed 1 to kStrings, and the dot comes before every text but the first, so six
    // texts give five dots.
    for (int s = 1; s <= kStrings; ++s)
        name += (s > 1 ? "." : "") + withoutBlanks(tabfret[s]);
    return name;
}

std::string normalisedName(std::string_view typed)
{
    return encodeUtf8(decodeText(withoutBlanks(typed)));
}

std::optional<Message> customNameRefusal(const CdataTable& cdata, std::string_view typed)
{
    const std::string name = normalisedName(typed);
    if (name.empty())
        return saveChordMessage(kEnterNameText);
    if (hasControlCharacter(name))
        return saveChordMessage(kControlCharacterText);
    // The count is of the typed text, blanks included, so 19 characters of which one is a blank
    // are still refused.
    if (characterCount(typed) > kNameBoxLength)
        return saveChordMessage(kNameTooLongText);
    const auto& rows = cdata.rows();
    if (std::any_of(rows.begin(), rows.end(), [&](const customchord& row) { return row.name == name; }))
        return saveChordMessage(kNameExistsText);
    return std::nullopt;
}

std::optional<std::string> shortfallCause(const CdataTable& cdata, std::string_view file)
{
    using Shortfall = CdataTable::Shortfall;
    const std::string name(file);
    // A line that is not a chord row is reported ahead of whatever shortfall the table records.
    if (const auto line = cdata.lineNotRow())
        return lineNotRowCause(*line, cdata.lineFault(), file);
    switch (cdata.shortfall()) {
    case Shortfall::None: return std::nullopt;
    case Shortfall::NotRead: return name + " could not be read completely at start-up";
    case Shortfall::Unreadable: return name + " could not be read (" + cdata.shortfallDetail() + ")";
    case Shortfall::NotRegularFile: return name + " is " + cdata.shortfallDetail() + ", not a regular file";
    case Shortfall::TooManyRows:
        return name + " holds more rows than the list of custom chords takes (" + std::to_string(kMaxRows) +
               ", the separator row included)";
    case Shortfall::TooLarge:
        return name + " is larger than the " + std::to_string(kMaxFileBytes) + " bytes that are read of it";
    case Shortfall::NoFolder: return name + " could not be read, as the program's own folder was not found";
    case Shortfall::Changing: return name + " kept changing while it was read: another program is writing it";
    }
    // Reached only for a value outside the enumerators the switch lists.
    return std::nullopt;
}

std::optional<std::string> startupShortfallText(const CdataTable& cdata, std::string_view file)
{
    // Start-up has said so of the whole folder already.
    if (cdata.shortfall() == CdataTable::Shortfall::NoFolder)
        return std::nullopt;
    const auto cause = shortfallCause(cdata, file);
    return cause ? std::optional<std::string>(*cause + std::string(kStartupNotReadTail)) : std::nullopt;
}

SaveCheck checkSave(const CdataTable& cdata, bool customChosen, std::string_view typed, const PerString<std::string>& tabfret)
{
    SaveCheck check;
    // The frets are filled first, so a check refused for its name still carries them, with an
    // empty name.
    for (int s = 1; s <= kStrings; ++s)
        check.row.frets[s] = withoutBlanks(tabfret[s]);
    if (customChosen) {
        check.refusal = customNameRefusal(cdata, typed);
        if (check.refusal)
            return check;
        check.row.name = normalisedName(typed);
    } else {
        // Built from the frets already stripped of blanks, so the TAB name has none either.
        check.row.name = tabname(check.row.frets);
    }
    // A NotRead table without a bad line gets the fixed message; with one, shortfallCause names
    // the line. A full table refuses before the row's fit is tested.
    if (cdata.shortfall() == CdataTable::Shortfall::NotRead && !cdata.lineNotRow())
        check.refusal = saveChordMessage(kFileNotReadText);
    else if (const auto cause = shortfallCause(cdata, kCdataFileName))
        check.refusal = notReadWholeMessage(*cause);
    else if (cdata.full())
        check.refusal = saveChordMessage(kTableFullText);
    else if (!isWritableRow(check.row))
        check.refusal = saveChordMessage(kRowNotWritableText);
    return check;
}

std::optional<int> tabEntryFret(std::string_view text)
{
    // Only an uppercase "X" is mapped here; every other text, "x" included, goes to
    // chords::cellFret.
    return text == "X" ? std::optional<int>(chords::kMuted) : chords::cellFret(text);
}

bool tabEntriesAccepted(const PerString<std::string>& boxes)
{
    return std::all_of(boxes.begin(), boxes.end(), [](const std::string& box) { return tabEntryFret(box).has_value(); });
}

} // namespace quorvel::custom
