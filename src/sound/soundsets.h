#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {

// The note files a sound set holds: every file the neck's notes are played from (frets above 12
// on strings 1 to 5 borrow a higher string's file) and the muted-string file, each once; 87.
const std::vector<std::string>& setNoteFiles();

// How many of them in a set's folder cannot be played (missing, not a regular file, empty, too
// large, unreadable, not an MP3, or longer than a note or of a length that cannot be told), as
// readNoteFile judges them: nothing that is not a regular file is opened, and nothing is decoded.
int unplayableNoteFiles(const std::filesystem::path& setFolder);

} // namespace quorvel
