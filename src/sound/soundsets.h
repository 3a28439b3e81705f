#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// The note files a sound set holds: every file the neck's notes are played from (frets above 12
// on strings 1 to 5 borrow a higher string's file) and the muted-string file, each once; 87.
const std::vector<std::string>& setNoteFiles();

// What a set's note files come to, as the players would judge them.
struct SetNotes {
    int missing = 0; // missing, not a regular file, or unreadable
    int refused = 0; // there and readable, but no MP3 note of at most 30 s (see measureMp3)
    bool stopped = false; // the check was stopped before it got through
    int unplayable() const { return missing + refused; }
};

// Checks every note file of a set's folder from its tag and frame headers (checkNoteFile): nothing
// that is not a regular file is opened, no file is read whole, nothing is decoded. `stop`, when
// given, is asked before each file.
SetNotes checkSetNotes(const std::filesystem::path& setFolder, const std::function<bool()>& stop = {});

// How many of a set's note files cannot be played.
int unplayableNoteFiles(const std::filesystem::path& setFolder);

} // namespace quorvel
