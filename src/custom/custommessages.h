#pragma once
#include "custom/cdatacodec.h"

#include <string>
#include <string_view>
#include <vector>

// Every message of the save dialog and the TAB dialog, word for word, in one place.
namespace quorvel::custom {

struct Message {
    std::string title;
    std::string text;
    bool operator==(const Message&) const = default;
};

inline constexpr std::string_view kSaveChordTitle = "Save Chord";
inline constexpr std::string_view kApplicationTitle = "Quorvel Guitar Chord Dictionary";

// Save dialog, titled "Save Chord".
inline constexpr std::string_view kEnterNameText = "Please enter a chord name or select 'TAB name'";
inline constexpr std::string_view kNameExistsText = "Chord name already exists in database.  Please select another name.";
inline constexpr std::string_view kSavedText = "Your custom chord was saved successfully.";
inline constexpr std::string_view kControlCharacterText =
    "Please enter a chord name without tabs, line breaks or other control characters.";
inline constexpr std::string_view kNameTooLongText = "Please enter a chord name of at most 18 characters.";
inline constexpr std::string_view kTableFullText =
    "The list of custom chords is full (199 chords). Your custom chord was not saved.";
inline constexpr std::string_view kFileNotReadText =
    "Cdata.dat could not be read completely at start-up, so it is not rewritten. Your custom chord was not saved.";
inline constexpr std::string_view kNotSavedText = "Your custom chord could not be saved.";
inline constexpr std::string_view kNoFolderText =
    "The program's own folder was not found at start-up, so there is no Cdata.dat to save to.";
inline constexpr std::string_view kRowNotWritableText =
    "This chord's TAB name or fret texts do not fit a line of Cdata.dat. Please choose 'Custom:' and enter a name.";

// The program folder, held from start-up, was removed since: `folder` names where it was.
inline std::string folderRemovedText(std::string_view folder)
{
    return "The program's folder " + std::string(folder) + " was removed after the program started.";
}

// TAB dialog, titled with the application title.
inline constexpr std::string_view kTabEntryText = "Please enter only numbers 0-20 or x for each string.";

inline Message saveChordMessage(std::string_view text)
{
    return {std::string(kSaveChordTitle), std::string(text)};
}

// A failed write says why: the reason comes from the file store.
inline Message notSavedMessage(std::string_view reason)
{
    return saveChordMessage(std::string(kNotSavedText) + "\n\n" + std::string(reason));
}

// A file the save could not read whole is kept as it is: `cause` says why, naming the file.
inline Message notReadWholeMessage(std::string_view cause)
{
    return saveChordMessage(std::string(cause) + ", so the file is not rewritten. Your custom chord was not saved.");
}

// The cause when a line is not a chord row: `why` says what it is ("is not a chord row").
inline std::string lineCause(int line, std::string_view file, std::string_view why)
{
    return "Line " + std::to_string(line) + " of " + std::string(file) + " " + std::string(why);
}

inline std::string lineNotRowCause(int line, std::string_view file)
{
    return lineCause(line, file, "is not a chord row");
}

// The same, saying what the line or the file is when that is more than "not a chord row".
inline std::string lineNotRowCause(int line, CdataTable::LineFault fault, std::string_view file)
{
    switch (fault) {
    case CdataTable::LineFault::Utf16: return std::string(file) + " is UTF-16 text, not a chord file";
    case CdataTable::LineFault::NulByte:
        return std::string(file) + " holds a NUL byte at line " + std::to_string(line) + ", which no chord row holds";
    case CdataTable::LineFault::ShorterThanRow:
        return lineCause(line, file, "is shorter than a chord row (" + std::to_string(kShortestLine) + " characters at least)");
    case CdataTable::LineFault::NotChordRow: break;
    }
    return lineNotRowCause(line, file);
}

// Said once at start-up, over the window, when the file is there but was not read whole.
inline constexpr std::string_view kStartupNotReadTail =
    ". Only the chords read from it are listed, and no chord can be saved until the file is mended; "
    "it is kept as it is.";

// A save that wrote and renamed the file but could not make that last through a power cut.
inline Message unsyncedMessage(std::string_view reason)
{
    return saveChordMessage("Your custom chord was written to Cdata.dat, but it may be lost if the power fails soon.\n\n" +
                            std::string(reason));
}

// Said after a save's own message when the file no longer holds chords the window listed:
// "Alpha and Beta are no longer in Cdata.dat; they were removed outside this window." Many are
// named only in part, so that the message still fits on the screen.
inline std::string removedOutsideText(const std::vector<std::string>& names)
{
    constexpr std::size_t kNamed = 10;
    const auto shown = [](const std::string& name) { return name.empty() ? std::string("(no name)") : name; };
    const std::size_t named = names.size() > kNamed ? kNamed : names.size();
    std::string text;
    for (std::size_t i = 0; i < named; ++i) {
        const bool last = i + 1 == named && named == names.size();
        text += (i == 0 ? "" : last ? " and " : ", ") + shown(names[i]);
    }
    if (named < names.size())
        text += " and " + std::to_string(names.size() - named) + " more";
    const bool one = names.size() == 1;
    return text + (one ? " is" : " are") + " no longer in " + std::string(kCdataFileName) + "; " + (one ? "it was" : "they were") +
           " removed outside this window.";
}

inline Message tabEntryMessage()
{
    return {std::string(kApplicationTitle), std::string(kTabEntryText)};
}

} // namespace quorvel::custom
