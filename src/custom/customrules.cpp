#include "custom/customrules.h"


#include <algorithm>

namespace quorvel::custom {

std::string tabname(const PerString<std::string>& tabfret)
{
    std::string name;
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
    if (characterCount(typed) > kNameBoxLength)
        return saveChordMessage(kNameTooLongText);
    const auto& rows = cdata.rows();
    if (std::any_of(rows.begin(), rows.end(), [&](const customchord& row) { return row.name == name; }))
        return saveChordMessage(kNameExistsText);
    return std::nullopt;
}

SaveCheck checkSave(const CdataTable& cdata, bool customChosen, std::string_view typed, const PerString<std::string>& tabfret)
{
    SaveCheck check;
    for (int s = 1; s <= kStrings; ++s)
        check.row.frets[s] = withoutBlanks(tabfret[s]);
    if (customChosen) {
        check.refusal = customNameRefusal(cdata, typed);
        if (check.refusal)
            return check;
        check.row.name = normalisedName(typed);
    } else {
        check.row.name = tabname(check.row.frets);
    }
    if (const auto line = cdata.lineNotRow())
        check.refusal = lineNotRowMessage(*line);
    else if (!cdata.complete())
        check.refusal = saveChordMessage(kFileNotReadText);
    else if (cdata.full())
        check.refusal = saveChordMessage(kTableFullText);
    else if (!isWritableRow(check.row))
        check.refusal = saveChordMessage(kRowNotWritableText);
    return check;
}

std::optional<int> tabEntryFret(std::string_view text)
{
    return text == "X" ? std::optional<int>(chords::kMuted) : cellFret(text);
}

bool tabEntryAccepted(std::string_view text)
{
    return tabEntryFret(text).has_value();
}

std::optional<int> firstRefusedTabEntry(const PerString<std::string>& boxes)
{
    for (int s = 1; s <= kStrings; ++s)
        if (!tabEntryAccepted(boxes[s]))
            return s;
    return std::nullopt;
}

} // namespace quorvel::custom
