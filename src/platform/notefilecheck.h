#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvel {

// A note is a few seconds of MP3. Anything bigger is no note, and a device such as /dev/zero
// would otherwise be decoded without end.
inline constexpr std::uintmax_t kNoteFileLimit = 8u * 1024 * 1024;

enum class NoteFileFault { None, Missing, NotAFile, Empty, TooLarge, Unreadable };

// Whether a note file can be played, judged from the file system's data alone: nothing is opened,
// so a FIFO or a device can neither block nor flood. A symlink counts as what it points to.
NoteFileFault noteFileFault(const std::filesystem::path& path);

// Reads a whole note file that passes the check above. It is opened without blocking and checked
// again once open, as it may have been swapped in between; on a fault `bytes` stays empty.
NoteFileFault readNoteFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes);

// What a fault means, in a few plain words ("no such file").
const char* describe(NoteFileFault fault);

} // namespace quorvel
