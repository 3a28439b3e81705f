#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace quorvel {

// The note files a sound set holds: every file the neck's notes are played from (frets above 12
// on strings 1 to 5 borrow a higher string's file) and the muted-string file, each once; 87.
const std::vector<std::string>& setNoteFiles();

// Why a note file that is there and readable is not played, as the set's message says it.
enum class Refusal { NotMp3, TooLarge, TooLong, Damaged };
inline constexpr std::array<Refusal, 4> kRefusals{Refusal::NotMp3, Refusal::TooLarge, Refusal::TooLong, Refusal::Damaged};
// A refusal in a few words ("not MP3").
const char* describe(Refusal refusal);

// What a set's note files come to, as the players would judge them.
struct SetNotes {
    int missing = 0;                  // missing, not a regular file, or unreadable
    std::array<int, kRefusals.size()> refusedFor{}; // there and readable, but refused (see measureMp3), by Refusal
    bool stopped = false;             // the check was stopped before it got through
    int refused(Refusal refusal) const { return refusedFor[static_cast<size_t>(refusal)]; }
    int refused() const { return std::accumulate(refusedFor.begin(), refusedFor.end(), 0); }
    int unplayable() const { return missing + refused(); }
};

// Checks every note file of a set's folder as the players would (checkNoteFile): nothing that is
// not a regular file is opened, nothing is decoded. `stop`, when given, is asked before each file.
// Without a decoder to judge them, notes that are there count as neither missing nor refused.
SetNotes checkSetNotes(const std::filesystem::path& setFolder, const std::function<bool()>& stop = {});

} // namespace quorvel
