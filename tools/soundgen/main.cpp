// soundgen: synthesises the note files of the sound sets and encodes them as MP3.
//   soundgen <notes_effects folder> [set ...]
// writes <folder>/<set>/<note file> for the named sets, or for every set.

#include "mp3.h"
#include "notes.h"
#include "pluck.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace soundgen;

namespace {

uint64_t seedOf(const std::string& text) // FNV-1a
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// Through a temporary name, so an interrupted run never leaves a truncated note behind.
void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    const fs::path part = path.parent_path() / ("." + path.filename().string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + part.string());
    }
    fs::rename(part, path);
}

void writeSet(const fs::path& folder, const Timbre& timbre)
{
    fs::create_directories(folder);
    std::set<std::string> names;
    for (const NoteFile& note : noteFiles()) {
        const uint64_t seed = seedOf(timbre.name + "/" + note.name);
        const Audio audio = note.string == 0 ? mutedThud(timbre, seed) : pluckedNote(timbre, note.frequency, seed);
        writeFile(folder / note.name, encodeMp3(audio));
        names.insert(note.name);
    }
    // The program lists what it finds, so the folder holds the set's files and nothing else.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (!names.contains(entry.path().filename().string()))
            fs::remove_all(entry.path());
}

const Timbre& timbreNamed(const std::string& name)
{
    for (const Timbre& timbre : timbres())
        if (timbre.name == name)
            return timbre;
    throw std::runtime_error("no sound set named " + name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: soundgen <notes_effects folder> [set ...]\n");
        return 2;
    }
    try {
        const fs::path root = argv[1];
        std::vector<const Timbre*> chosen;
        for (int i = 2; i < argc; ++i)
            chosen.push_back(&timbreNamed(argv[i]));
        if (chosen.empty())
            for (const Timbre& timbre : timbres())
                chosen.push_back(&timbre);
        for (const Timbre* timbre : chosen)
            writeSet(root / timbre->name, *timbre);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soundgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
